/*
 * Drives one account in two stages. An AccountReader lists the albums; then onListed checks the
 * names and passwords, fills CopyOptions from the command line, and starts a CopyRun shown by
 * JsonEvents or by RunLines. Every way out goes through end(), and m_cancelled and m_planned
 * decide between Interrupted and the tally's status.
 */
#include "AccountCopy.h"

#include "AlbumChoice.h"
#include "AlbumIndex.h"
#include "AlbumPasswords.h"
#include "Console.h"
#include "ExitStatus.h"
#include "JsonEvents.h"
#include "ListingError.h"
#include "ProgressLine.h"
#include "RunLines.h"
#include "SiteChoice.h"

#include <QDir>

AccountCopy::AccountCopy(const CliOptions &options, InputFile::Line line,
                         const AlbumPasswords &passwords, QString targetFolder, QString historyPath,
                         QObject *parent)
    : QObject(parent), m_options(options), m_line(std::move(line)),
      m_historyPath(std::move(historyPath)), m_given(passwords)
{
    m_copy.targetFolder = std::move(targetFolder);
}

AccountCopy::~AccountCopy() = default;

void AccountCopy::start()
{
    // As the window's listing does, every listed album is registered in the history, not
    // only the ones copied.
    m_reader = std::make_unique<AccountReader>(SiteChoice::site());
    connect(m_reader.get(), &AccountReader::listed, this, &AccountCopy::onListed);
    m_reader->setStallTimeout(m_options.stallMs());
    m_reader->listAlbums(m_line.account, m_historyPath);
}

void AccountCopy::cancel()
{
    m_cancelled = true;
    // While the listing is still being read, dropping the reader stops it and the account ends at
    // once as interrupted. Once a run is going, the run is only asked to cancel, and finished()
    // follows from its own finished signal.
    if (m_reader && m_reader->isReading()) {
        m_reader.reset();
        end(ExitStatus::Interrupted);
    } else if (m_run && m_run->isRunning()) {
        if (m_lines && !m_options.quiet)
            m_lines->print(QStringLiteral("正在停止…（再按一次 Ctrl+C 立即結束）"));
        m_run->cancel();
    }
}

void AccountCopy::onListed(const AccountListing::Listing &listing)
{
    if (listing.albums.isEmpty()) {
        Console::error(ListingError::message(listing));
        end(ExitStatus::NotListed);
        return;
    }
    // A note about the history does not stop the copy; it is printed and the listing is still
    // used.
    if (const QString said = AccountListing::historyMessage(listing.history); !said.isEmpty())
        Console::error(said);
    QString error;
    QStringList passwords;
    const std::optional<QList<int>> chosen =
        AlbumChoice::select(listing.albums, m_line.albums, &error);
    // Because select is checked first, an unknown name is reported before any password problem.
    // buildRun then reads passwords at listing positions.
    if (!chosen || !m_given.assign(listing.albums, &passwords, &error)) {
        Console::error(error);
        end(ExitStatus::Usage);
        return;
    }
    buildRun(listing, *chosen, passwords);
    startRun();
}

void AccountCopy::buildRun(const AccountListing::Listing &listing, const QList<int> &chosen,
                           const QStringList &passwords)
{
    m_copy.copyFrom(listing, chosen, passwords);
    m_copy.useCaptions = !m_options.noCaptions;
    m_copy.findOriginals = m_options.originals;
    m_copy.jobs = m_options.jobs;
    m_copy.maxJobs = m_options.maxJobs;
    m_copy.retries = m_options.retries;
    m_copy.stallMs = m_options.stallMs();
    m_copy.sleepMs = m_options.sleepMs;
    m_copy.limitRate = m_options.limitRate;
    m_copy.refetchMissing = m_options.refetchMissing;
    m_copy.skipExisting = m_options.skipExisting;
    m_copy.writeXmp = m_options.writeXmp;
    m_copy.linkDuplicates = m_options.linkDuplicates;
    m_copy.waitForFolder = !m_options.noWait;
    // The photos of an album start as soon as it is read; a dry run fetches none.
    m_copy.fetchWhileReading = !m_options.dryRun;
    for (int index : chosen) {
        // Albums are numbered from 1 here. The flags say whether a password was given for the
        // album and whether albums were named on the line.
        m_albums.append({index + 1, listing.albums[index].title, !passwords[index].isEmpty(),
                         !m_line.albums.isEmpty()});
    }
}

void AccountCopy::startRun()
{
    m_run = std::make_unique<CopyRun>(m_copy);
    m_tally = new RunTally(*m_run, m_albums, this);
    // showRun hands m_tally to the output objects, so the tally must exist first.
    showRun();
    if (m_options.dryRun) {
        // Cancelled as soon as every album is read: no photo is fetched and the history
        // is not opened.
        connect(m_run.get(), &CopyRun::downloadStarted, this, [this] {
            // m_planned makes onFinished list the planned files, and keeps a Ctrl+C pressed
            // meanwhile from turning the status into Interrupted.
            m_planned = true;
            m_run->cancel();
        });
    }
    connect(m_run.get(), &CopyRun::finished, this, &AccountCopy::onFinished);
    m_run->start();
}

void AccountCopy::showRun()
{
    if (m_options.json) {
        m_json = new JsonEvents(*m_run, *m_tally, m_copy.targetFolder, this);
        return;
    }
    if (!m_options.quiet && Console::errIsTerminal())
        m_progress = new ProgressLine(*m_run, this);
    m_lines = new RunLines(m_options, *m_run, *m_tally, m_progress, this);
}

void AccountCopy::onFinished(CopyRun::Outcome outcome)
{
    if (m_progress)
        m_progress->stop();
    m_outcome = outcome;
    if (m_planned)
        listPlanned();
    if (m_lines)
        m_lines->ended(outcome);
    // Only a failure to write the index overrides the tally's status, and a dry run writes no
    // index.
    int status = m_tally->status(outcome);
    QString error;
    if (m_options.writeIndex && !m_options.dryRun &&
        !AlbumIndex::write(m_copy, m_run->entries(), &error)) {
        Console::error(error);
        status = ExitStatus::CannotWrite;
    }
    // For example, Ctrl+C during a normal run ends as Interrupted whatever the tally said, while a
    // dry run that read every album keeps the tally's status.
    end(m_cancelled && !m_planned ? ExitStatus::Interrupted : status);
}

void AccountCopy::listPlanned()
{
    const QList<CopyEntry> &entries = m_run->entries();
    // JSON mode reports each planned entry by its position; otherwise each entry gets one line
    // with its full target path, a tab and its address.
    for (int i = 0; i < entries.size(); ++i) {
        if (m_json)
            m_json->planned(i);
        else
            Console::out(m_copy.targetFolder + QDir::separator() + entries[i].targetPath + u'\t' +
                         entries[i].address);
    }
}

// The listener takes it from the event loop, so that it may delete this object.
void AccountCopy::end(int status)
{
    Q_EMIT finished(status);
}
