// MakeSafeFileName on any text, and the paths made from it: an account, an album title
// and a caption from the fuzzer (split at zero characters) always give a path inside
// the account folder, with a file name the file system takes.
#include "FuzzSupport.h"
#include "base/AlbumFun.h"
#include "site/PhotoNaming.h"

#include <QDir>

using FuzzSupport::require;

namespace {

bool isSafe(const QString &name)
{
    static const QString Forbidden = QStringLiteral("/\\:*?\"<>|");
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        if (Forbidden.contains(c) || u < 0x20 || (u >= 0x7F && u <= 0x9F) || u == 0x200E ||
            u == 0x200F || (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069))
            return false;
    }
    return !name.isEmpty() && !name.endsWith(u'.') && !name.endsWith(u' ');
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString text = QString::fromUtf8(FuzzSupport::bytes(data, size));
    const QString safe = AlbumFun::MakeSafeFileName(text);
    require(isSafe(safe), "a safe name", safe);
    require(AlbumFun::MakeSafeFileName(safe) == safe, "safe names stay as they are", safe);

    const QStringList parts = text.split(QChar(0));
    const QString account = parts.value(0);
    const QString album = parts.value(1);
    const QString name =
        PhotoNaming::photoName(QStringLiteral("@m@") + parts.value(2), QString(), true);
    const QString download = QStringLiteral("/tmp/download");
    for (const bool marked : {false, true}) {
        const QString path =
            download + u'/' + PhotoNaming::targetPath(account, album, name, marked);
        require(PhotoNaming::isInsideAccountFolder(download, account, path),
                "the path lies inside the account folder", path);
        require(QDir::cleanPath(path) == path, "no empty, \".\" or \"..\" step", path);
        require(PhotoNaming::isAcceptableFileName(path.section(u'/', -1)),
                "a file name the file system takes", path);
    }
    return 0;
}
