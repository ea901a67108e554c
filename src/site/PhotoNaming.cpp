#include "PhotoNaming.h"

#include "base/AlbumFun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace PhotoNaming {

namespace {

const QChar Separator = QDir::separator();
const QString JpgExtension = QStringLiteral(".jpg");
const QString Noname = QStringLiteral("Noname");
constexpr qsizetype ShortestName = 5;

qsizetype nameBytes(const QString &name)
{
    return QFile::encodeName(name).size();
}

// The bytes that one character (a unit, or a surrogate pair) takes in a file name: the
// file system's names are UTF-8.
qsizetype characterBytes(QStringView character)
{
    const char16_t unit = character.front().unicode();
    if (character.size() == 2)
        return 4;
    if (unit < 0x80)
        return 1;
    if (unit < 0x800)
        return 2;
    return QChar::isSurrogate(unit) ? nameBytes(character.toString()) : 3;
}

// One component of a path: safe as a file name, cut to fit, and without the trailing
// dots or blanks that a cut may have laid bare.
QString safeComponent(const QString &text, int reservedBytes)
{
    return AlbumFun::MakeSafeFileName(fitName(AlbumFun::MakeSafeFileName(text), reservedBytes));
}

// The value of the leading decimal digits; 0 when there are none.
int leadingNumber(const QString &text)
{
    int value = 0;
    for (const QChar character : text) {
        if (character < u'0' || character > u'9')
            break;
        value = value * 10 + (character.unicode() - u'0');
    }
    return value;
}

} // namespace

bool isMarked(const QString &captionEntry)
{
    const QString kind = captionEntry.mid(1, 1);
    return kind == u"m" || kind == u"v";
}

QString photoName(const QString &captionEntry, const QString &pictureAddress, bool useCaption)
{
    QString name = captionEntry.mid(3);
    if (name.size() < ShortestName || !useCaption)
        name = AlbumFun::FileNameFromURL(pictureAddress);
    if (name.size() < ShortestName)
        name = Noname;
    if (name.right(4).toLower() == JpgExtension)
        name.chop(4);
    return name;
}

QString targetPath(const QString &account, const QString &albumTitle, const QString &name,
                   bool marked)
{
    return accountFolderName(account) + Separator + safeComponent(albumTitle, 0) + Separator +
           safeComponent(name, FileNameReserveBytes) + (marked ? QString() : JpgExtension);
}

QString accountFolderName(const QString &account)
{
    return safeComponent(account, 0);
}

bool isInsideAccountFolder(const QString &downloadFolder, const QString &account,
                           const QString &filePath)
{
    const QString folder = AlbumFun::StripTrailingBackslash(downloadFolder) + Separator;
    if (!filePath.startsWith(folder))
        return false;
    const QStringList steps = filePath.sliced(folder.size()).split(Separator);
    const auto isName = [](const QString &step) {
        return !step.isEmpty() && step != u"." && step != u".." && !step.contains(QChar(0));
    };
    return steps.size() >= 2 && steps.first() == accountFolderName(account) &&
           std::all_of(steps.cbegin(), steps.cend(), isName);
}

bool isRecordedInAccountFolder(const QString &account, const QString &filePath)
{
    if (!QDir::isAbsolutePath(filePath) || QDir::cleanPath(filePath) != filePath)
        return false;
    const QString album = AlbumFun::ParentPath(filePath);
    const QString accountFolder = AlbumFun::ParentPath(album);
    if (!isInsideAccountFolder(AlbumFun::ParentPath(accountFolder), account, filePath))
        return false;
    // What is on the disk: the album folder and the file must be what they seem, inside.
    const QString root = QFileInfo(accountFolder).canonicalFilePath();
    for (const QString &step : {album, filePath}) {
        const QFileInfo there(step);
        if (!there.exists() && !there.isSymLink())
            break;
        if (root.isEmpty() || !there.canonicalFilePath().startsWith(root + Separator))
            return false;
    }
    return true;
}

QString fitName(const QString &name, int reservedBytes)
{
    // Whole characters come off the end, each taking its own bytes with it, so that a
    // caption of any length is cut in one pass.
    qsizetype bytes = nameBytes(name);
    qsizetype end = name.size();
    while (end > 0 && bytes + reservedBytes > MaxNameBytes) {
        const bool pair =
            end >= 2 && name[end - 1].isLowSurrogate() && name[end - 2].isHighSurrogate();
        const qsizetype start = end - (pair ? 2 : 1);
        bytes -= characterBytes(QStringView(name).sliced(start, end - start));
        end = start;
    }
    return name.left(end);
}

QString numberedName(const QString &path)
{
    const qsizetype nameStart = path.lastIndexOf(Separator) + 1;
    const QString folder = path.left(nameStart);
    const QString name = path.mid(nameStart);
    const QString stem = name.chopped(qMin<qsizetype>(4, name.size()));
    // The count looks only inside the file name, so a "_" in a folder name is never
    // taken for one.
    if (stem.size() >= 4 && stem.at(stem.size() - 4) == u'_') {
        const int next = leadingNumber(stem.right(3)) + 1;
        return folder + stem.chopped(3) + QStringLiteral("%1").arg(next, 3, 10, QLatin1Char('0')) +
               JpgExtension;
    }
    return folder + stem + QStringLiteral("_000") + JpgExtension;
}

QString freeFilePath(const QString &path)
{
    return freeFilePath(path, [](const QString &) { return false; });
}

QString freeFilePath(const QString &path, const std::function<bool(const QString &)> &taken)
{
    QString free = path;
    while (AlbumFun::FileExists(free) || taken(free))
        free = numberedName(free);
    return free;
}

bool isAcceptableFileName(const QString &fileName)
{
    return !fileName.isEmpty() && fileName != u"." && fileName != u".." &&
           !fileName.contains(Separator) && !fileName.contains(QChar(0)) &&
           nameBytes(fileName) + TempSuffixBytes <= MaxNameBytes;
}

QString fallbackPath(const QString &path)
{
    return AlbumFun::ParentPath(path) + Separator + Noname + JpgExtension;
}

} // namespace PhotoNaming
