/*
 * Writes XMP sidecars for a run's photos. photoDone writes one at once for a photo the run saved,
 * and queues a photo known only to the history. writeForKnown later looks every queued address up
 * in the history in a single query. It writes beside each recorded file that still exists and sits
 * in the entry's planned album folder. fieldsOf builds the sidecar's fields from the entry and its
 * album, and write reports a failed write through logLine.
 */
#include "PhotoSidecars.h"

#include "base/AlbumFun.h"
#include "db/DBFun.h"
#include "site/AlbumListReader.h"
#include "site/PhotoNaming.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

#include <utility>

namespace {

const QString JpgExtension = QStringLiteral(".jpg");

// Whether the file's name holds the whole caption: the caption itself, or the caption
// with the ".jpg" that follows it.
bool nameHoldsCaption(const CopyEntry &entry)
{
    const QString name = QFileInfo(entry.targetPath).fileName();
    // Example: target "A/Lake.jpg" with caption "Lake" gives the name "Lake.jpg", which equals
    // caption plus ".jpg", so it holds the caption unless the entry is marked; a marked entry
    // holds it only when the name is the bare caption.
    return name == entry.caption || (!entry.marked && name == entry.caption + JpgExtension);
}

} // namespace

PhotoSidecars::PhotoSidecars(const CopyOptions &options, QObject *parent)
    : QObject(parent), m_options(options)
{
}

void PhotoSidecars::photoDone(const CopyEntry &entry)
{
    // With writeXmp off nothing is queued either, so writeForKnown finds m_known empty.
    if (!m_options.writeXmp)
        return;
    // An unsaved entry is queued only when it has an album key and a history path, since
    // writeForKnown needs the history to find its file; any other unsaved entry gets no sidecar.
    if (!entry.savedPath.isEmpty())
        write(entry.savedPath, entry);
    else if (!entry.albumKey.isEmpty() && !m_options.historyPath.isEmpty())
        m_known.append(entry);
}

void PhotoSidecars::writeForKnown()
{
    if (m_known.isEmpty())
        return;
    // The list is taken out first, so m_known is empty even after the early return on a failed
    // read, and a later call does not look the same entries up again.
    const QList<CopyEntry> known = std::exchange(m_known, {});
    QStringList addresses;
    for (const CopyEntry &entry : known)
        addresses.append(entry.address);
    const auto recorded = DBFun::RecordedFileNames(m_options.historyPath, addresses);
    if (!recorded) {
        Q_EMIT logLine(QStringLiteral("無法讀取下載紀錄，已抓過的相片沒有補寫 XMP 檔"));
        return;
    }
    for (const CopyEntry &entry : known) {
        // An address with no recorded row gives an empty string, which isInAlbumFolder rejects.
        const QString file = recorded->value(entry.address);
        if (isInAlbumFolder(file, entry) && QFileInfo(file).isFile())
            write(file, entry);
    }
}

// A file recorded for a photo of another album (the same picture listed twice) is that
// album's: its sidecar is left to that album.
bool PhotoSidecars::isInAlbumFolder(const QString &file, const CopyEntry &entry) const
{
    const QString planned = m_options.targetFolder + QDir::separator() + entry.targetPath;
    // Only the parent folders are compared, so a recorded file with another name in the planned
    // album folder still counts.
    return !file.isEmpty() &&
           PhotoNaming::isInsideAccountFolder(m_options.targetFolder, m_options.account, file) &&
           AlbumFun::ParentPath(file) == AlbumFun::ParentPath(planned);
}

XmpSidecar::Fields PhotoSidecars::fieldsOf(const CopyEntry &entry) const
{
    // entry.album must be a valid index into m_options.albums.
    const CopyAlbum &album = m_options.albums[entry.album];
    XmpSidecar::Fields fields;
    fields.title = entry.caption;
    if (!nameHoldsCaption(entry))
        fields.description = entry.caption;
    fields.source = entry.page;
    fields.relation = album.address;
    fields.account = m_options.account;
    fields.album = AlbumFun::unmarkedTitle(album.title);
    fields.written = QDateTime::currentDateTimeUtc();
    return fields;
}

void PhotoSidecars::write(const QString &photoPath, const CopyEntry &entry)
{
    QString why;
    // Only Failed is logged; Outcome::Present, a sidecar already there, passes silently.
    if (XmpSidecar::write(photoPath, fieldsOf(entry), &why) == XmpSidecar::Outcome::Failed)
        Q_EMIT logLine(QStringLiteral("無法寫入 XMP 檔 %1：%2")
                           .arg(QDir::toNativeSeparators(XmpSidecar::pathFor(photoPath)), why));
}
