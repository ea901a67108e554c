#include "CopyCommand.h"

#include "AlbumChoice.h"
#include "AlbumIndex.h"
#include "AlbumPasswords.h"
#include "Console.h"
#include "ExitStatus.h"
#include "InterruptWatch.h"
#include "JsonEvents.h"
#include "ListingError.h"
#include "ProgressLine.h"

#include "base/AlbumFun.h"
#include "db/DBFun.h"
#include "settings/ProgramHome.h"

#include <QDir>
#include <QFileInfo>

CopyCommand::CopyCommand(const CliOptions &options) : m_options(options) {}

CopyCommand::~CopyCommand() = default;

void CopyCommand::start(const ExitStatus::Finish &finish)
{
    m_finish = finish;
    QString error;
    if (!m_given.read(m_options.passwordFile, m_options.passwords, &error)) {
        Console::Error(error);
        m_finish(ExitStatus::Usage);
        return;
    }
    // As the window's listing does, every listed album is registered, not only the ones
    // copied. A dry run leaves the history alone.
    const bool useHistory = !m_options.dryRun && !m_options.noHistory;
    if (useHistory)
        prepareHistory();
    m_reader = std::make_unique<AccountReader>();
    connect(m_reader.get(), &AccountReader::listed, this, &CopyCommand::onListed);
    m_reader->listAlbums(m_options.account, useHistory);
}

void CopyCommand::prepareHistory()
{
    if (!m_options.history.isEmpty()) {
        DBFun::SetDatabasePath(QFileInfo(m_options.history).absoluteFilePath());
        // A file named on purpose that is not there is most likely a slip of the hand.
        if (!AlbumFun::FileExists(DBFun::DatabasePath()))
            Console::Error(
                QStringLiteral("下載紀錄檔 %1 不存在：不查詢也不記錄").arg(m_options.history));
    } else if (!ProgramHome::PrepareHistory()) {
        // An installed copy's own history is made on its first start, by either program.
        Console::Error(QStringLiteral("無法建立下載紀錄資料庫：") + DBFun::DatabasePath());
    }
}

void CopyCommand::onListed(const AccountListing::Listing &listing)
{
    if (listing.albums.isEmpty()) {
        Console::Error(ListingError::Message(listing));
        m_finish(ExitStatus::NotListed);
        return;
    }
    if (listing.history == AccountListing::History::Failed)
        Console::Error(AccountListing::HistoryFailedMessage);
    QString error;
    QStringList passwords;
    const std::optional<QList<int>> chosen =
        AlbumChoice::Select(listing.albums, m_options.albums, &error);
    if (!chosen || !m_given.assign(listing.albums, &passwords, &error)) {
        Console::Error(error);
        m_finish(ExitStatus::Usage);
        return;
    }
    buildRun(listing, *chosen, passwords);
    startRun();
}

void CopyCommand::buildRun(const AccountListing::Listing &listing, const QList<int> &chosen,
                           const QStringList &passwords)
{
    m_copy.copyFrom(listing, chosen, passwords);
    m_copy.targetFolder = targetFolder();
    m_copy.useCaptions = !m_options.noCaptions;
    m_copy.findOriginals = m_options.originals;
    m_copy.jobs = m_options.jobs;
    for (int index : chosen) {
        m_albums.append({index + 1, listing.albums[index].title, !passwords[index].isEmpty(),
                         !m_options.albums.isEmpty()});
    }
}

QString CopyCommand::targetFolder() const
{
    const QString folder =
        m_options.output.isEmpty() ? QDir::currentPath() : QDir(m_options.output).absolutePath();
    return AlbumFun::StripTrailingBackslash(QDir::cleanPath(folder));
}

void CopyCommand::startRun()
{
    m_run = std::make_unique<CopyRun>(m_copy);
    m_tally = new RunTally(*m_run, m_albums, this);
    showRun();
    if (m_options.dryRun) {
        // Cancelled as soon as every album is read: no photo is fetched and the history
        // is not opened.
        connect(m_run.get(), &CopyRun::downloadStarted, this, [this] {
            m_planned = true;
            m_run->cancel();
        });
    }
    connect(m_run.get(), &CopyRun::finished, this, &CopyCommand::onFinished);
    m_interrupts = std::make_unique<InterruptWatch>();
    connect(m_interrupts.get(), &InterruptWatch::interrupted, this, &CopyCommand::onInterrupted);
    m_run->start();
}

void CopyCommand::showRun()
{
    if (m_options.json) {
        m_json = new JsonEvents(*m_run, *m_tally, m_copy.targetFolder, this);
        return;
    }
    if (!m_options.quiet && Console::OutIsTerminal())
        m_progress = new ProgressLine(*m_run, this);
    connect(m_run.get(), &CopyRun::logLine, this, &CopyCommand::print);
}

void CopyCommand::print(const QString &line)
{
    if (m_progress)
        m_progress->print(line);
    else
        Console::Out(line);
}

void CopyCommand::onInterrupted()
{
    if (!m_run->isRunning())
        return;
    m_interrupted = true;
    if (!m_json)
        print(QStringLiteral("正在停止…（再按一次 Ctrl+C 立即結束）"));
    m_run->cancel();
}

void CopyCommand::onFinished(CopyRun::Outcome outcome)
{
    if (m_progress)
        m_progress->stop();
    if (m_planned)
        listPlanned();
    m_status = m_tally->status(outcome, m_interrupted);
    QString error;
    if (m_options.writeIndex && !m_options.dryRun &&
        !AlbumIndex::Write(m_copy, m_run->entries(), &error)) {
        Console::Error(error);
        m_status = ExitStatus::CannotWrite;
    }
    if (m_json)
        m_json->end(outcomeName(outcome), m_status);
    else
        Console::Out(m_tally->summary(outcome, m_planned));
    m_interrupts.reset();
    m_finish(m_status);
}

void CopyCommand::listPlanned()
{
    const QList<CopyEntry> &entries = m_run->entries();
    for (int i = 0; i < entries.size(); ++i) {
        if (m_json)
            m_json->planned(i);
        else
            Console::Out(m_copy.targetFolder + QDir::separator() + entries[i].targetPath + u'\t' +
                         entries[i].address);
    }
}

QString CopyCommand::outcomeName(CopyRun::Outcome outcome) const
{
    if (m_planned)
        return QStringLiteral("planned");
    switch (outcome) {
    case CopyRun::Outcome::Finished:
        break;
    case CopyRun::Outcome::NothingToFetch:
        return QStringLiteral("nothing-to-fetch");
    case CopyRun::Outcome::WriteFailure:
        return QStringLiteral("write-failure");
    case CopyRun::Outcome::Cancelled:
        return QStringLiteral("cancelled");
    }
    return QStringLiteral("finished");
}
