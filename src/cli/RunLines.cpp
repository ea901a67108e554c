/*
 * Turns run and tally signals into lines on standard error. Each line goes through print(), which
 * puts it above the ProgressLine when one was given and otherwise hands it to Console::note.
 * Problems are always connected; only verbose adds albums read, retries, changes in concurrency
 * and saved files. ended() is called once the run has stopped, and reports only failures, using
 * the reason kept from connectionLost.
 */
#include "RunLines.h"

#include "AlbumChoice.h"
#include "Console.h"
#include "ListingError.h"
#include "ProgressLine.h"

#include "run/CopyRun.h"

RunLines::RunLines(const CliOptions &options, const CopyRun &run, const RunTally &tally,
                   ProgressLine *progress, QObject *parent)
    : QObject(parent), m_options(options), m_run(run), m_tally(tally), m_progress(progress)
{
    connect(&tally, &RunTally::albumSkipped, this, &RunLines::onAlbumSkipped);
    connect(&run, &CopyRun::albumIncomplete, this, &RunLines::onAlbumIncomplete);
    connect(&run, &CopyRun::photoGivenUp, this, &RunLines::onGivenUp);
    connect(&run, &CopyRun::warning, this, [this](const QString &line) { print(line); });
    // Only the last reason is kept; ended() shows it with -v when the run ends by a lost
    // connection.
    connect(&run, &CopyRun::connectionLost, this,
            [this](const QString &, const QString &reason) { m_lostReason = reason; });
    if (!options.verbose)
        return;
    connect(&tally, &RunTally::albumRead, this, &RunLines::onAlbumRead);
    connect(&run, &CopyRun::retryScheduled, this, &RunLines::onRetry);
    connect(&run, &CopyRun::inFlightLimitChanged, this,
            [this](int limit) { print(QStringLiteral("同時請求數：%1").arg(limit)); });
    connect(&tally, &RunTally::photoSaved, this, [this](int index) {
        print(QStringLiteral("已存：") + m_run.entries().at(index).savedPath);
    });
}

void RunLines::print(const QString &line) const
{
    if (m_progress)
        m_progress->print(line);
    else
        Console::note(line);
}

void RunLines::ended(CopyRun::Outcome outcome) const
{
    switch (outcome) {
    case CopyRun::Outcome::Finished:
    case CopyRun::Outcome::NothingToFetch:
    // A finished, empty or cancelled run is not a failure, so nothing is printed for it.
    case CopyRun::Outcome::Cancelled:
        return;
    case CopyRun::Outcome::WriteFailure:
    case CopyRun::Outcome::FolderBusy:
        Console::error(m_run.failure());
        return;
    case CopyRun::Outcome::ConnectionLost:
        // Reuses the listing's unreachable text, proxy included, and adds that the saved photos
        // are recorded, so running again picks up where this run stopped.
        Console::error(ListingError::unreachable(m_run.failure()) +
                       QStringLiteral("；已存的相片都已記錄，再執行一次即可接續"));
        if (m_options.verbose && !m_lostReason.isEmpty())
            Console::note(QStringLiteral("連線錯誤：") + m_lostReason);
        return;
    }
}

void RunLines::onAlbumRead(int album, int, int count) const
{
    const RunTally::Album &read = m_tally.albums().at(album);
    print(QStringLiteral("相簿 %1「%2」：%3 張相片")
              .arg(read.number)
              .arg(AlbumChoice::unmarked(read.title))
              .arg(count));
}

// One line, with the hint that would open the album next time. With -q only an album
// that makes the status 1 (named, given a password, or unreadable) is told of.
void RunLines::onAlbumSkipped(int album, SkipReason why, const QString &cause) const
{
    const RunTally::Album &skipped = m_tally.albums().at(album);
    // The test mirrors RunTally::onAlbumSkipped, so what -q hides is exactly what leaves the exit
    // status unchanged.
    if (m_options.quiet && !skipped.named && !skipped.password && why != SkipReason::Unreadable)
        return;
    const QString title = AlbumChoice::unmarked(skipped.title);
    switch (why) {
    case SkipReason::NoPassword:
        // The hint uses the album's number as -p takes it: album 3 gives "-p 3=密碼".
        print(QStringLiteral("相簿「%1」需要密碼，已略過：加上 -p %2=密碼 即可抓取")
                  .arg(title)
                  .arg(skipped.number));
        return;
    case SkipReason::WrongPassword:
        print(QStringLiteral("相簿「%1」的密碼不對，已略過：請檢查 -p %2=… 的密碼")
                  .arg(title)
                  .arg(skipped.number));
        return;
    case SkipReason::Unreadable:
        print(QStringLiteral("無法讀取相簿「%1」：%2").arg(title, cause));
        return;
    }
}

// Pages of an album were lost: its photos on them are not saved (status 1).
void RunLines::onAlbumIncomplete(int album, const QString &pages) const
{
    print(QStringLiteral("無法讀取相簿「%1」的%2，其他頁的相片照常抓取")
              .arg(AlbumChoice::unmarked(m_tally.albums().at(album).title), pages));
}

void RunLines::onGivenUp(int index, const QString &reason) const
{
    // targetPath is relative to the target folder; the reason is added in brackets only when there
    // is one.
    QString line = QStringLiteral("下載失敗-") + m_run.entries().at(index).targetPath;
    if (!reason.isEmpty())
        line += QStringLiteral("（%1）").arg(reason);
    print(line);
}

void RunLines::onRetry(int index, int retry, int retries, int delayMs) const
{
    const CopyEntry &entry = m_run.entries().at(index);
    // Rounds the wait up to whole seconds, so a short wait never shows as 0: 1 ms gives 1, 2000 ms
    // gives 2 and 2001 ms gives 3.
    const int seconds = (delayMs + 999) / 1000;
    // An empty failure text is shown as no reply.
    print(QStringLiteral("重試 %1/%2：%3，%4 秒後（%5）")
              .arg(retry)
              .arg(retries)
              .arg(entry.failure.isEmpty() ? QStringLiteral("沒有回應") : entry.failure)
              .arg(seconds)
              .arg(entry.targetPath));
}
