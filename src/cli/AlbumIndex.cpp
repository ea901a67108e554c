/*
 * Writes, for each album of a finished copy, a JSON index and an HTML page into the album's
 * folder. write derives each folder from the album's first entry and asks the history for the
 * files of photos done without being saved now. writeAlbum then pairs each photo with its file in
 * that folder and writes both files. The first failure stops the whole write, with its message in
 * *error.
 */
#include "AlbumIndex.h"

#include "AlbumChoice.h"

#include "base/AlbumFun.h"
#include "db/DBFun.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QUrl>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace AlbumIndex {

namespace {

struct Photo {
    QString caption;
    QString address;
    QString file; // the file's name in the album folder; empty when there is none
    bool marked = false;
};

// The history's files for the photos that it knew, so that they are indexed too.
QHash<QString, QString> recordedFiles(const CopyOptions &options, const QList<CopyEntry> &entries)
{
    // Without a history path no file can have been recorded, and no database is opened.
    if (options.historyPath.isEmpty())
        return {};
    QStringList known;
    for (const CopyEntry &entry : entries) {
        // Only photos done without a saved path are looked up, because their file is whatever the
        // history recorded.
        if (entry.state == CopyEntry::State::Done && entry.savedPath.isEmpty())
            known.append(entry.address);
    }
    if (known.isEmpty())
        return {};
    // A history that cannot be read gives no recorded files rather than a failure, and those
    // photos are indexed without a file.
    return DBFun::RecordedFileNames(options.historyPath, known).value_or(QHash<QString, QString>());
}

// The photo's file in the album folder: the one saved now, or for a photo the history
// knew, the one recorded when it is in this folder and still there; empty when none.
QString fileInFolder(const CopyEntry &entry, const QHash<QString, QString> &recorded,
                     const QDir &folder)
{
    if (!entry.savedPath.isEmpty())
        return QFileInfo(entry.savedPath).fileName();
    const QFileInfo file(recorded.value(entry.address));
    // A recorded file counts only when it still exists as a file directly in this album's folder;
    // one recorded under another folder is left out.
    if (!file.fileName().isEmpty() && file.isFile() && file.dir() == folder)
        return file.fileName();
    return QString();
}

QList<Photo> albumPhotos(const QList<CopyEntry> &entries, int album,
                         const QHash<QString, QString> &recorded, const QDir &folder)
{
    QList<Photo> photos;
    for (const CopyEntry &entry : entries) {
        if (entry.album == album)
            photos.append({entry.caption, entry.address, fileInFolder(entry, recorded, folder),
                           entry.marked});
    }
    return photos;
}

QByteArray jsonText(const CopyAlbum &album, const QList<Photo> &photos)
{
    QJsonArray list;
    for (const Photo &photo : photos) {
        // A photo without a file still appears in the JSON, with file set to null.
        list.append(
            QJsonObject{{u"caption"_s, photo.caption},
                        {u"address"_s, photo.address},
                        {u"file"_s, photo.file.isEmpty() ? QJsonValue() : QJsonValue(photo.file)}});
    }
    return QJsonDocument(QJsonObject{{u"title"_s, AlbumChoice::unmarked(album.title)},
                                     {u"address"_s, album.address},
                                     {u"photos"_s, list}})
        .toJson(QJsonDocument::Indented);
}

// A photo's figure: the picture, or a link for a media file (saved without an extension).
QString figure(const Photo &photo)
{
    // The file name is percent-encoded whole, so spaces, '#' or '?' in it stay part of the
    // relative link.
    const QString source = QString::fromLatin1(QUrl::toPercentEncoding(photo.file));
    const QString caption = photo.caption.toHtmlEscaped();
    const QString shown =
        photo.marked
            ? u"<a href=\""_s + source + u"\">"_s + photo.file.toHtmlEscaped() + u"</a>"_s
            : u"<img src=\""_s + source + u"\" alt=\""_s + caption + u"\" loading=\"lazy\">"_s;
    return u"<figure>"_s + shown + u"<figcaption>"_s + caption + u"</figcaption></figure>\n"_s;
}

QByteArray htmlText(const CopyAlbum &album, const QList<Photo> &photos)
{
    const QString title = AlbumChoice::unmarked(album.title).toHtmlEscaped();
    QString html = u"<!DOCTYPE html>\n<html lang=\"zh-Hant\">\n<head>\n<meta charset=\"utf-8\">\n"
                   "<title>"_s +
                   title +
                   u"</title>\n<style>\nbody { background: #000; color: #fff; font-family: "
                   "sans-serif; margin: 2em; }\nfigure { margin: 0 0 2em; }\nimg { max-width: "
                   "100%; }\nfigcaption { margin-top: .5em; white-space: pre-wrap; }\na { color: "
                   "#6c6; }\n</style>\n</head>\n<body>\n<h1><a href=\""_s +
                   album.address.toHtmlEscaped() + u"\">"_s + title + u"</a></h1>\n"_s;
    for (const Photo &photo : photos) {
        // Unlike the JSON, the page shows only photos that have a file in the folder.
        if (!photo.file.isEmpty())
            html += figure(photo);
    }
    html += u"</body>\n</html>\n"_s;
    return html.toUtf8();
}

bool writeFile(const QString &path, const QByteArray &bytes, QString *error)
{
    QSaveFile file(path);
    // QSaveFile replaces the target only on commit, so a failed or short write leaves any earlier
    // index as it was.
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit())
        return true;
    *error = QStringLiteral("無法寫入 %1：%2").arg(path, file.errorString());
    return false;
}

bool writeAlbum(const CopyAlbum &album, const QString &folderPath, const QList<CopyEntry> &entries,
                int index, const QHash<QString, QString> &recorded, QString *error)
{
    if (!AlbumFun::MakePath(folderPath)) {
        *error = QStringLiteral("無法建立資料夾 %1").arg(folderPath);
        return false;
    }
    const QDir folder(folderPath);
    const QList<Photo> photos = albumPhotos(entries, index, recorded, folder);
    // When a photo was itself saved under an index's name, that index is not written, so it never
    // replaces the photo; the other index is still written.
    const auto takenByPhoto = [&photos](const QString &name) {
        return std::any_of(photos.cbegin(), photos.cend(),
                           [&name](const Photo &photo) { return photo.file == name; });
    };
    if (!takenByPhoto(JsonName) &&
        !writeFile(folder.filePath(JsonName), jsonText(album, photos), error))
        return false;
    return takenByPhoto(HtmlName) ||
           writeFile(folder.filePath(HtmlName), htmlText(album, photos), error);
}

} // namespace

bool write(const CopyOptions &options, const QList<CopyEntry> &entries, QString *error)
{
    QList<QString> folders(options.albums.size());
    for (const CopyEntry &entry : entries) {
        // An album's folder comes from its first entry. An album with no entries keeps an empty
        // folder and gets no index.
        if (folders[entry.album].isEmpty())
            folders[entry.album] =
                options.targetFolder + QDir::separator() + AlbumFun::ParentPath(entry.targetPath);
    }
    const QHash<QString, QString> recorded = recordedFiles(options, entries);
    for (int album = 0; album < options.albums.size(); ++album) {
        if (!folders[album].isEmpty() &&
            !writeAlbum(options.albums[album], folders[album], entries, album, recorded, error))
            return false;
    }
    return true;
}

} // namespace AlbumIndex
