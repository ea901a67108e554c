/*
 * Counts how each photo and album of one CopyRun ends, and turns the counts into an exit status;
 * RunTotals then adds up the tallies of several runs and writes the closing summary. Entries are
 * followed through entryChanged, and m_ended marks each index already counted so that a photo is
 * counted once. Refused albums and albums with lost pages raise m_refused.
 */
#include "RunTally.h"

#include "ExitStatus.h"

#include "base/AlbumFun.h"

RunTally::RunTally(CopyRun &run, QList<Album> albums, QObject *parent)
    : QObject(parent), m_run(run), m_albums(std::move(albums))
{
    m_clock.start();
    // Photos may end before the last album is read.
    connect(&run, &CopyRun::albumCollected, this,
            [this](int, int first, int count) { m_ended.resize(first + count, false); });
    // Connected after the resize, so m_ended already covers the album when albumRead is heard:
    // first 40 and count 10 make it 50 long.
    connect(&run, &CopyRun::albumCollected, this, &RunTally::albumRead);
    connect(&run, &CopyRun::albumSkipped, this, &RunTally::onAlbumSkipped);
    // Photos of its lost pages are not saved.
    connect(&run, &CopyRun::albumIncomplete, this, [this] { ++m_refused; });
    connect(&run, &CopyRun::entryChanged, this, &RunTally::onEntryChanged);
}

// A locked album taken as one of all, without a password, is skipped as the window skips
// it; one named or given a password, or one that could not be read, leaves photos unsaved.
void RunTally::onAlbumSkipped(int album, SkipReason why, const QString &cause)
{
    const Album &skipped = m_albums.at(album);
    if (skipped.password || skipped.named || why == SkipReason::Unreadable)
        ++m_refused;
    Q_EMIT albumSkipped(album, why, cause);
}

void RunTally::onEntryChanged(int index)
{
    // Leaves alone an index that no collected album covers yet, and one already counted, so a
    // later change to a counted entry changes nothing.
    if (index >= m_ended.size() || m_ended[index])
        return;
    const CopyEntry &entry = m_run.entries().at(index);
    if (entry.state == CopyEntry::State::Done) {
        m_ended[index] = true;
        // A done entry with no saved path, or one found on the disk, counts as known; found counts
        // the on-disk part of known.
        if (entry.savedPath.isEmpty() || entry.onDisk) {
            ++m_known;
            m_found += entry.onDisk;
            Q_EMIT photoKnown(index);
        } else {
            ++m_saved;
            Q_EMIT photoSaved(index);
        }
    } else if (entry.state == CopyEntry::State::GivenUp) {
        m_ended[index] = true;
        ++m_givenUp;
        Q_EMIT photoGivenUp(index);
    }
}

int RunTally::status(CopyRun::Outcome outcome) const
{
    // The order sets precedence: a write failure or a busy folder outranks a lost connection,
    // which outranks photos left unsaved.
    if (outcome == CopyRun::Outcome::WriteFailure || outcome == CopyRun::Outcome::FolderBusy)
        return ExitStatus::CannotWrite;
    if (outcome == CopyRun::Outcome::ConnectionLost)
        return ExitStatus::NotListed;
    if (m_givenUp > 0 || m_refused > 0)
        return ExitStatus::NotAllSaved;
    return ExitStatus::Done;
}

void RunTotals::add(const CopyRun &run, const RunTally &tally)
{
    photos += run.entries().size();
    saved += tally.saved();
    known += tally.known();
    found += tally.found();
    history = history || run.hasHistory();
    givenUp += tally.givenUp();
    retries += run.progress().retries;
    bytes += run.bytesReceived();
}

QString RunTotals::summary(CopyRun::Outcome ending, bool planned, qint64 elapsedMs) const
{
    const QString time = AlbumFun::ClockDuration(elapsedMs);
    if (planned)
        return QStringLiteral("試行：共 %1 張相片，沒有抓取任何相片（%2）").arg(photos).arg(time);
    // Without a history nothing is counted as in it: files taken from the disk are told
    // apart.
    QString line = QStringLiteral("共 %1 張相片：新存 %2 張").arg(photos).arg(saved);
    // known - found is the number known through the history: 12 known with 3 on the disk shows 9.
    if (history)
        line += QStringLiteral("，已在下載紀錄 %1 張").arg(known - found);
    if (found > 0 || !history)
        line += QStringLiteral("，已在資料夾 %1 張").arg(found);
    line += QStringLiteral("，下載失敗 %1 張").arg(givenUp);
    // left is what the run never reached, as after a cancel: 100 photos with 60 saved, 20 known
    // and 5 given up leaves 15.
    const qsizetype left = photos - saved - known - givenUp;
    if (left > 0)
        line += QStringLiteral("，未處理 %1 張").arg(left);
    if (retries > 0)
        line += QStringLiteral("，重試 %1 次").arg(retries);
    line += QStringLiteral("（%1，%2）").arg(RunFigures::bytes(bytes), time);
    switch (ending) {
    case CopyRun::Outcome::Cancelled:
        return QStringLiteral("已中斷。") + line;
    case CopyRun::Outcome::WriteFailure:
    case CopyRun::Outcome::FolderBusy:
    case CopyRun::Outcome::ConnectionLost:
        return QStringLiteral("作業終止。") + line;
    case CopyRun::Outcome::Finished:
    case CopyRun::Outcome::NothingToFetch:
        break;
    }
    return line;
}

namespace RunFigures {

QString bytes(qint64 bytes)
{
    // Units step by 1024; KB is a whole number, MB has one decimal and GB two: 1536 gives "1 KB"
    // and 1572864 gives "1.5 MB".
    if (bytes < 1024)
        return QStringLiteral("%1 B").arg(bytes);
    if (bytes < 1024 * 1024)
        return QStringLiteral("%1 KB").arg(bytes / 1024);
    if (bytes < qint64(1024) * 1024 * 1024)
        return QStringLiteral("%1 MB").arg(double(bytes) / (1024 * 1024), 0, 'f', 1);
    return QStringLiteral("%1 GB").arg(double(bytes) / (1024 * 1024 * 1024), 0, 'f', 2);
}

} // namespace RunFigures
