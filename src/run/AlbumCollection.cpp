/*
 * Opens one AlbumReader per chosen album in list order while the shared RequestSlots have free
 * slots. Each reader stays in m_open, keyed by album index, until it is reported. A freed slot
 * triggers a queued fill, which first resumes open readers that are still reading, earliest first,
 * and then opens further albums. When a reader finishes, reportInOrder reports each finished album
 * from m_nextToReport onward until it meets one not yet read, and emits finished after the last
 * album. stop disconnects the readers and hands them over for later deletion.
 */
#include "AlbumCollection.h"

#include "AlbumReader.h"
#include "RequestSlots.h"
#include "site/AlbumListReader.h"
#include "site/PhotoNaming.h"

AlbumCollection::AlbumCollection(const CopyOptions &options, QObject *parent)
    : QObject(parent), m_options(options),
      m_slots(std::make_shared<RequestSlots>(options.pageSlots()))
{
    connect(m_slots.get(), &RequestSlots::freed, this, &AlbumCollection::scheduleFill);
}

AlbumCollection::~AlbumCollection() = default;

void AlbumCollection::start()
{
    // With an empty album list, reportInOrder emits finished at once.
    fill();
    reportInOrder();
}

void AlbumCollection::stop()
{
    // fill, scheduleFill, reportInOrder and report all check this flag.
    m_stopped = true;
    // A reader may be inside its own signal: it goes once control is back.
    for (auto &[album, open] : m_open) {
        // Disconnecting keeps a reader that is still alive until deleteLater runs from calling
        // lambdas that capture this.
        open.reader->disconnect(this);
        open.reader.release()->deleteLater();
    }
    m_open.clear();
}

// A reader gives its slot back from inside its own reply's handler: the slot is offered
// once control is back in the event loop.
void AlbumCollection::scheduleFill()
{
    // m_fillDue collapses several freed signals into one queued fill.
    if (m_fillDue || m_stopped)
        return;
    m_fillDue = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_fillDue = false;
            fill();
        },
        Qt::QueuedConnection);
}

// Free slots go to the albums being read, earliest first, then open further albums.
void AlbumCollection::fill()
{
    if (m_stopped)
        return;
    // The map is ordered by album index, so earlier albums are offered slots first. Readers
    // already read are skipped.
    for (auto &[album, open] : m_open) {
        if (m_slots->freeCount() == 0)
            return;
        if (!open.read)
            open.reader->resume();
    }
    // freeCount is checked again before each album is opened. A locked album with no password
    // takes no slot, so the loop goes on to the next album.
    while (m_slots->freeCount() > 0 && m_nextToOpen < m_options.albums.size())
        openAlbum(m_nextToOpen++);
}

void AlbumCollection::openAlbum(int album)
{
    const CopyAlbum &current = m_options.albums[album];
    Open &open = m_open[album];
    open.reader = std::make_unique<AlbumReader>(*m_options.site, current.address, current.password,
                                                AlbumFun::isLockedTitle(current.title), m_slots);
    AlbumReader *started = open.reader.get();
    started->setRetries(m_options.retries, m_options.retryDelayUnit);
    started->setStallTimeout(m_options.stallMs);
    connect(started, &AlbumReader::answered, this, &AlbumCollection::answered);
    // Refused addresses are held per album and emitted when the album is reported, so they come
    // out in list order.
    connect(started, &AlbumReader::refused, this,
            [this, album](const QString &address) { m_open[album].refused << address; });
    connect(started, &AlbumReader::finished, this, [this, album] {
        m_open[album].read = true;
        reportInOrder();
        // An album that asked for nothing (no password) frees no slot.
        scheduleFill();
    });
    started->start();
}

// Reports every album read whose predecessors are all reported; then the end.
void AlbumCollection::reportInOrder()
{
    while (!m_stopped) {
        if (m_nextToReport >= m_options.albums.size()) {
            Q_EMIT finished();
            return;
        }
        // The loop stops at the first album not opened or not yet read. Later albums that are
        // already done wait here.
        const auto found = m_open.find(m_nextToReport);
        if (found == m_open.end() || !found->second.read)
            return;
        // The entry is erased before any signal is emitted, so a handler that calls stop no longer
        // finds this reader in m_open.
        Open done = std::move(found->second);
        m_open.erase(found);
        // The reader may be inside its own signal: it goes once control is back.
        AlbumReader *reader = done.reader.release();
        reader->deleteLater();
        // The reader is still valid here because deleteLater defers its deletion until control
        // returns to the event loop.
        report(m_nextToReport++, done.refused, *reader);
    }
}

void AlbumCollection::report(int album, const QStringList &held, const AlbumReader &reader)
{
    for (const QString &address : held)
        Q_EMIT refused(address);
    // Held refusals are still emitted after a stop; the album's own signals are not.
    if (m_stopped)
        return;
    const QString &title = m_options.albums[album].title;
    switch (reader.outcome()) {
    case AlbumReader::Outcome::NoPassword:
        Q_EMIT logLine(QStringLiteral("未輸入密碼-") + AlbumFun::unmarkedTitle(title));
        Q_EMIT albumSkipped(album, SkipReason::NoPassword, QString());
        break;
    case AlbumReader::Outcome::WrongPassword:
        Q_EMIT logLine(QStringLiteral("密碼錯誤-") + AlbumFun::unmarkedTitle(title));
        Q_EMIT albumSkipped(album, SkipReason::WrongPassword, QString());
        break;
    case AlbumReader::Outcome::Unreadable:
        Q_EMIT logLine(QStringLiteral("無法讀取相簿-") + AlbumFun::unmarkedTitle(title) +
                       QStringLiteral("（") + reader.cause() + QStringLiteral("）"));
        Q_EMIT albumSkipped(album, SkipReason::Unreadable, reader.cause());
        break;
    case AlbumReader::Outcome::Read:
        Q_EMIT albumCollected(album, entriesOf(album, reader));
        for (const QString &caption : reader.withoutFile())
            Q_EMIT logLine(QStringLiteral("相片頁沒有檔案，已略過-") +
                           AlbumFun::unmarkedTitle(title) + u'/' + caption);
        reportLost(album, reader.lost());
        Q_EMIT logLine(u'(' + title + QStringLiteral(")清單抓取完成"));
        break;
    }
}

// The pages of an album that were given up: each said in the log, the album incomplete.
void AlbumCollection::reportLost(int album, const QList<AlbumReader::Lost> &lost)
{
    if (lost.isEmpty())
        return;
    QStringList pages;
    for (const AlbumReader::Lost &page : lost) {
        Q_EMIT logLine(QStringLiteral("無法讀取相簿-") +
                       AlbumFun::unmarkedTitle(m_options.albums[album].title) + u' ' + page.page +
                       QStringLiteral("（") + page.cause + QStringLiteral("）"));
        pages.append(page.page + QStringLiteral("（") + page.cause + QStringLiteral("）"));
    }
    Q_EMIT albumIncomplete(album, pages.join(QStringLiteral("、")));
}

QList<CopyEntry> AlbumCollection::entriesOf(int album, const AlbumReader &reader) const
{
    const CopyAlbum &source = m_options.albums[album];
    QList<CopyEntry> entries;
    for (const AlbumReader::Photo &photo : reader.photos()) {
        CopyEntry entry;
        entry.address = photo.address;
        // The first three characters of the caption are dropped, as for the log line of a photo
        // without a file. The name below uses the full caption.
        entry.caption = photo.caption.mid(3);
        entry.page = photo.page;
        entry.marked = photo.marked;
        entry.album = album;
        entry.albumKey = source.key;
        const QString name =
            PhotoNaming::photoName(photo.caption, photo.address, m_options.useCaptions);
        entry.targetPath =
            PhotoNaming::targetPath(m_options.account, source.title, name, photo.marked);
        entries.append(entry);
    }
    return entries;
}
