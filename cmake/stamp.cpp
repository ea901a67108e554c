// Appends the build identity to a freshly linked program file: the CRC-32 of the file
// written as uppercase hexadecimal without leading zeros. When that text would be
// shorter than 8 characters, padding bytes are appended to the image first, so every
// identity has exactly 8 characters and equals the file's last 8 bytes.
#include "settings/clsCRC.h"

#include <QByteArray>
#include <QFile>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: pixhaven-stamp PROGRAM\n");
        return 2;
    }
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadWrite)) {
        std::fprintf(stderr, "pixhaven-stamp: cannot open %s\n", argv[1]);
        return 1;
    }
    QByteArray image = file.readAll();
    clsCRC crc;
    QString identity = clsCRC::HexText(crc.CalculateBytes(image));
    QByteArray padding;
    while (identity.size() < 8) {
        padding.append('\0');
        identity = clsCRC::HexText(crc.CalculateBytes(image + padding));
    }
    file.seek(file.size());
    if (file.write(padding + identity.toLatin1()) != padding.size() + 8) {
        std::fprintf(stderr, "pixhaven-stamp: cannot write %s\n", argv[1]);
        return 1;
    }
    std::printf("pixhaven-stamp: identity %s\n", qPrintable(identity));
    return 0;
}
