#include "AlbumCollection.h"

#include "AlbumReader.h"
#include "base/AlbumFun.h"
#include "site/AlbumListReader.h"
#include "site/PhotoNaming.h"

namespace {

QString Unmarked(const QString &title)
{
    return AlbumFun::ReplaceText(title, AlbumFun::LockMark, QString());
}

} // namespace

AlbumCollection::AlbumCollection(const CopyOptions &options, QObject *parent)
    : QObject(parent), m_options(options)
{
}

AlbumCollection::~AlbumCollection() = default;

void AlbumCollection::start()
{
    readNextAlbum();
}

void AlbumCollection::stop()
{
    m_stopped = true;
    if (m_reader)
        m_reader.release()->deleteLater();
}

void AlbumCollection::readNextAlbum()
{
    if (m_stopped)
        return;
    if (++m_album >= m_options.albums.size()) {
        m_reader.reset();
        Q_EMIT finished();
        return;
    }
    const CopyAlbum &current = m_options.albums[m_album];
    m_reader = std::make_unique<AlbumReader>(
        current.address, current.password, AlbumFun::IsLockedTitle(current.title), m_options.jobs);
    AlbumReader *started = m_reader.get();
    connect(started, &AlbumReader::refused, this, &AlbumCollection::refused);
    connect(started, &AlbumReader::finished, this, [this, started] { onAlbumRead(started); });
    started->start();
}

void AlbumCollection::onAlbumRead(AlbumReader *finished)
{
    if (m_stopped)
        return;
    const QString &title = m_options.albums[m_album].title;
    switch (finished->outcome()) {
    case AlbumReader::Outcome::NoPassword:
        Q_EMIT logLine(QStringLiteral("未輸入密碼-") + Unmarked(title));
        Q_EMIT albumSkipped(m_album, SkipReason::NoPassword, QString());
        break;
    case AlbumReader::Outcome::WrongPassword:
        Q_EMIT logLine(QStringLiteral("密碼錯誤-") + Unmarked(title));
        Q_EMIT albumSkipped(m_album, SkipReason::WrongPassword, QString());
        break;
    case AlbumReader::Outcome::Unreadable:
        Q_EMIT logLine(QStringLiteral("無法讀取相簿-") + Unmarked(title) +
                       QStringLiteral("（") + finished->cause() + QStringLiteral("）"));
        Q_EMIT albumSkipped(m_album, SkipReason::Unreadable, finished->cause());
        break;
    case AlbumReader::Outcome::Read:
        Q_EMIT albumCollected(m_album, entriesOf(m_album, *finished));
        Q_EMIT logLine(u'(' + title + QStringLiteral(")清單抓取完成"));
        break;
    }
    // The reader is still inside its own signal: it goes once control is back. A
    // listener may have stopped the collection meanwhile.
    if (m_reader)
        m_reader.release()->deleteLater();
    QMetaObject::invokeMethod(
        this, [this] { readNextAlbum(); }, Qt::QueuedConnection);
}

QList<CopyEntry> AlbumCollection::entriesOf(int album, const AlbumReader &reader) const
{
    const CopyAlbum &source = m_options.albums[album];
    QList<CopyEntry> entries;
    for (const AlbumReader::Photo &photo : reader.photos()) {
        CopyEntry entry;
        entry.address = photo.address;
        entry.caption = photo.caption.mid(3);
        entry.marked = photo.marked;
        entry.album = album;
        entry.albumKey = source.key;
        const QString name =
            PhotoNaming::PhotoName(photo.caption, photo.address, m_options.useCaptions);
        entry.targetPath =
            PhotoNaming::TargetPath(m_options.account, source.title, name, photo.marked);
        entries.append(entry);
    }
    return entries;
}
