#include "AlbumFun.h"

#include "TextSearch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace AlbumFun {

namespace {

const QChar Separator = QDir::separator();

// The characters that may not appear in a file name besides the controls.
const QString ForbiddenCharacters = QStringLiteral("/\\:*?\"<>|");

// Controls (C0, DEL, C1) and the marks that change the direction of what follows them:
// a name holding them shows as another name than it is.
bool isControlOrDirection(char16_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x200E || c == 0x200F ||
           (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

const QString Noname = QStringLiteral("Noname");

} // namespace

QByteArray ToAnsi(const QString &text)
{
    // ASCII stays as it is in the code page: most addresses need no converter at all.
    if (std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; }))
        return text.toLatin1();
    QStringEncoder encoder(AnsiCodePage);
    return encoder.encode(text);
}

QString FromAnsi(const QByteArray &bytes)
{
    QStringDecoder decoder(AnsiCodePage);
    return decoder.decode(bytes);
}

bool IsDoubleByte(QChar character)
{
    return character.unicode() > 0x7F;
}

QString Utf8ToText(const QByteArray &bytes)
{
    const qsizetype zero = bytes.indexOf('\0');
    // A byte-order mark at the start is part of the text, as any other character; the
    // decoder's default would drop it.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(zero < 0 ? bytes : bytes.left(zero));
}

QString MakeSafeFileName(const QString &text)
{
    QString name;
    name.reserve(text.size());
    for (const QChar character : text) {
        if (!ForbiddenCharacters.contains(character) && !isControlOrDirection(character.unicode()))
            name.append(character);
    }
    while (name.endsWith(u'.') || name.endsWith(u' '))
        name.chop(1);
    return name.isEmpty() ? Noname : name;
}

QString StripTrailingBackslash(const QString &path)
{
    return path.endsWith(Separator) ? path.chopped(1) : path;
}

bool MakePath(const QString &path, QString *reason)
{
    const QString full = path.endsWith(Separator) ? path : path + Separator;
    for (qsizetype at = full.indexOf(Separator); at >= 0; at = full.indexOf(Separator, at + 1)) {
        const QString prefix = full.left(at + 1);
        if (prefix == Separator || QFileInfo(prefix).isDir())
            continue;
        std::error_code error;
        std::filesystem::create_directory(QFile::encodeName(prefix).toStdString(), error);
        if (error) {
            if (reason)
                *reason = QString::fromLocal8Bit(error.message());
            return false;
        }
    }
    return true;
}

bool DirectoryExists(const QString &path)
{
    return !path.isEmpty() && QFileInfo::exists(path);
}

bool FileExists(const QString &path)
{
    // A name that begins with a dot counts as well: here that is no attribute the
    // user set, and a file that went unseen would be written over.
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    return info.isFile() || info.isSymLink();
}

bool MoveToFreeName(const QString &from, const QString &to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
#ifdef RENAME_NOREPLACE
    const int renamed =
        ::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE);
    if (renamed == 0)
        return true;
    // Only a file system that has no such rename is worth the second way.
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return false;
#endif
    // A hard link is never made over an existing name, nor through a link there.
    if (::link(source.constData(), target.constData()) != 0)
        return false;
    ::unlink(source.constData());
    return true;
}

bool LinkToFreeName(const QString &existing, const QString &to)
{
    return ::link(QFile::encodeName(existing).constData(), QFile::encodeName(to).constData()) == 0;
}

QString ParentPath(const QString &path)
{
    const qsizetype at = path.lastIndexOf(Separator);
    return at < 0 ? QString() : path.left(at);
}

QString FileNameFromURL(const QString &address)
{
    const qsizetype at = address.lastIndexOf(u'/');
    return at < 0 ? QString() : address.mid(at + 1);
}

QString ReplaceText(const QString &text, const QString &search, const QString &replacement)
{
    if (search.isEmpty())
        return text;
    // The occurrences are those of the text as given, left to right without overlap: what
    // resuming the search just after each inserted replacement finds, built in one pass.
    qsizetype at = findText(text, search);
    if (at < 0)
        return text;
    QString result;
    result.reserve(text.size() + qMax<qsizetype>(0, replacement.size() - search.size()));
    qsizetype from = 0;
    for (; at >= 0; at = findText(text, search, from)) {
        result.append(QStringView(text).sliced(from, at - from)).append(replacement);
        from = at + search.size();
    }
    return result.append(QStringView(text).sliced(from));
}

QString ClockDuration(qint64 milliseconds)
{
    const qint64 seconds = milliseconds / 1000;
    const QString tail = QStringLiteral(":%1").arg(seconds % 60, 2, 10, QLatin1Char('0'));
    if (seconds < 3600)
        return QString::number(seconds / 60) + tail;
    return QStringLiteral("%1:%2")
               .arg(seconds / 3600)
               .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0')) +
           tail;
}

} // namespace AlbumFun
