#include "AlbumIndex.h"

#include "AlbumChoice.h"

#include "site/AlbumFun.h"

#include <QDir>
#include <QFile>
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

// The files that the folder's earlier index gave to addresses, where they still exist.
QHash<QString, QString> EarlierFiles(const QDir &folder)
{
    QFile file(folder.filePath(JsonName));
    QHash<QString, QString> files;
    if (!file.open(QIODevice::ReadOnly))
        return files;
    const QJsonArray photos = QJsonDocument::fromJson(file.readAll())[u"photos"_s].toArray();
    for (const QJsonValue &photo : photos) {
        const QString name = photo[u"file"_s].toString();
        if (!name.isEmpty() && QFileInfo(folder.filePath(name)).isFile())
            files.insert(photo[u"address"_s].toString(), name);
    }
    return files;
}

QList<Photo> AlbumPhotos(const QList<CopyEntry> &entries, int album, const QDir &folder)
{
    const QHash<QString, QString> earlier = EarlierFiles(folder);
    QList<Photo> photos;
    for (const CopyEntry &entry : entries) {
        if (entry.album != album)
            continue;
        QString file = QFileInfo(entry.savedPath).fileName();
        if (file.isEmpty() && entry.state == CopyEntry::State::Done)
            file = earlier.value(entry.address);
        photos.append({entry.caption, entry.address, file, entry.marked});
    }
    return photos;
}

QByteArray JsonText(const CopyAlbum &album, const QList<Photo> &photos)
{
    QJsonArray list;
    for (const Photo &photo : photos) {
        list.append(
            QJsonObject{{u"caption"_s, photo.caption},
                        {u"address"_s, photo.address},
                        {u"file"_s, photo.file.isEmpty() ? QJsonValue() : QJsonValue(photo.file)}});
    }
    return QJsonDocument(QJsonObject{{u"title"_s, AlbumChoice::Unmarked(album.title)},
                                     {u"address"_s, album.address},
                                     {u"photos"_s, list}})
        .toJson(QJsonDocument::Indented);
}

// A photo's figure: the picture, or a link for a media file (saved without an extension).
QString Figure(const Photo &photo)
{
    const QString source = QString::fromLatin1(QUrl::toPercentEncoding(photo.file));
    const QString caption = photo.caption.toHtmlEscaped();
    const QString shown =
        photo.marked
            ? u"<a href=\""_s + source + u"\">"_s + photo.file.toHtmlEscaped() + u"</a>"_s
            : u"<img src=\""_s + source + u"\" alt=\""_s + caption + u"\" loading=\"lazy\">"_s;
    return u"<figure>"_s + shown + u"<figcaption>"_s + caption + u"</figcaption></figure>\n"_s;
}

QByteArray HtmlText(const CopyAlbum &album, const QList<Photo> &photos)
{
    const QString title = AlbumChoice::Unmarked(album.title).toHtmlEscaped();
    QString html = u"<!DOCTYPE html>\n<html lang=\"zh-Hant\">\n<head>\n<meta charset=\"utf-8\">\n"
                   "<title>"_s +
                   title +
                   u"</title>\n<style>\nbody { background: #000; color: #fff; font-family: "
                   "sans-serif; margin: 2em; }\nfigure { margin: 0 0 2em; }\nimg { max-width: "
                   "100%; }\nfigcaption { margin-top: .5em; white-space: pre-wrap; }\na { color: "
                   "#6c6; }\n</style>\n</head>\n<body>\n<h1><a href=\""_s +
                   album.address.toHtmlEscaped() + u"\">"_s + title + u"</a></h1>\n"_s;
    for (const Photo &photo : photos) {
        if (!photo.file.isEmpty())
            html += Figure(photo);
    }
    html += u"</body>\n</html>\n"_s;
    return html.toUtf8();
}

bool WriteFile(const QString &path, const QByteArray &bytes, QString *error)
{
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit())
        return true;
    *error = QStringLiteral("無法寫入 %1：%2").arg(path, file.errorString());
    return false;
}

bool WriteAlbum(const CopyAlbum &album, const QString &folderPath, const QList<CopyEntry> &entries,
                int index, QString *error)
{
    if (!AlbumFun::MakePath(folderPath)) {
        *error = QStringLiteral("無法建立資料夾 %1").arg(folderPath);
        return false;
    }
    const QDir folder(folderPath);
    const QList<Photo> photos = AlbumPhotos(entries, index, folder);
    const auto takenByPhoto = [&photos](const QString &name) {
        return std::any_of(photos.cbegin(), photos.cend(),
                           [&name](const Photo &photo) { return photo.file == name; });
    };
    if (!takenByPhoto(JsonName) &&
        !WriteFile(folder.filePath(JsonName), JsonText(album, photos), error))
        return false;
    return takenByPhoto(HtmlName) ||
           WriteFile(folder.filePath(HtmlName), HtmlText(album, photos), error);
}

} // namespace

bool Write(const CopyOptions &options, const QList<CopyEntry> &entries, QString *error)
{
    QList<QString> folders(options.albums.size());
    for (const CopyEntry &entry : entries) {
        if (folders[entry.album].isEmpty())
            folders[entry.album] =
                options.targetFolder + QDir::separator() + AlbumFun::ParentPath(entry.targetPath);
    }
    for (int album = 0; album < options.albums.size(); ++album) {
        if (!folders[album].isEmpty() &&
            !WriteAlbum(options.albums[album], folders[album], entries, album, error))
            return false;
    }
    return true;
}

} // namespace AlbumIndex
