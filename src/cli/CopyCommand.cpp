#include "CopyCommand.h"

#include "AlbumChoice.h"
#include "AlbumIndex.h"
#include "AlbumPasswords.h"
#include "Console.h"
#include "ExitStatus.h"
#include "InterruptWatch.h"
#include "JsonEvents.h"
#include "ProgressLine.h"

#include "base/AlbumFun.h"
#include "db/DBFun.h"
#include "settings/ProgramHome.h"

#include <QDir>
#include <QFileInfo>

CopyCommand::CopyCommand(const CliOptions &options) : m_options(options) {}

CopyCommand::~CopyCommand() = default;

int CopyCommand::run()
{
    if (const std::optional<int> status = prepare())
        return *status;
    startRun();
    return m_status;
}

std::optional<int> CopyCommand::prepare()
{
    QList<AccountListing::Album> listed;
    QList<int> chosen;
    QStringList passwords;
    if (const std::optional<int> status = readAlbums(listed, chosen, passwords))
        return status;
    buildRun(listed, chosen, passwords, registerAlbums(listed));
    return std::nullopt;
}

std::optional<int> CopyCommand::readAlbums(QList<AccountListing::Album> &listed, QList<int> &chosen,
                                           QStringList &passwords)
{
    QString error;
    AlbumPasswords given;
    if (!given.read(m_options.passwordFile, m_options.passwords, &error)) {
        Console::Error(error);
        return ExitStatus::Usage;
    }
    listed = AccountListing::ReadAlbums(m_options.account);
    if (listed.isEmpty()) {
        Console::Error(QStringLiteral("找不到任何相簿：%1").arg(m_options.account));
        return ExitStatus::NotListed;
    }
    const std::optional<QList<int>> selection =
        AlbumChoice::Select(listed, m_options.albums, &error);
    if (!selection || !given.assign(listed, &passwords, &error)) {
        Console::Error(error);
        return ExitStatus::Usage;
    }
    chosen = *selection;
    return std::nullopt;
}

// As the window's listing does, every listed album is registered, not only the ones
// copied. A dry run leaves the history alone.
QStringList CopyCommand::registerAlbums(const QList<AccountListing::Album> &listed)
{
    if (m_options.dryRun || m_options.noHistory)
        return {};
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
    const AccountListing::Registration registration =
        AccountListing::Register(m_options.account, listed);
    if (registration.history == AccountListing::History::Failed)
        Console::Error(AccountListing::HistoryFailedMessage);
    if (registration.history != AccountListing::History::InUse)
        return {};
    m_copy.historyPath = DBFun::DatabasePath();
    return registration.keys;
}

void CopyCommand::buildRun(const QList<AccountListing::Album> &listed, const QList<int> &chosen,
                           const QStringList &passwords, const QStringList &keys)
{
    m_copy.account = m_options.account;
    m_copy.targetFolder = targetFolder();
    m_copy.useCaptions = !m_options.noCaptions;
    m_copy.findOriginals = m_options.originals;
    m_copy.jobs = m_options.jobs;
    for (int index : chosen) {
        const AccountListing::Album &album = listed[index];
        m_copy.albums.append({album.title, album.address, passwords[index], keys.value(index)});
        m_albums.append(
            {index + 1, album.title, !passwords[index].isEmpty(), !m_options.albums.isEmpty()});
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
    InterruptWatch interrupts;
    connect(&interrupts, &InterruptWatch::interrupted, this, &CopyCommand::onInterrupted);
    m_run->start();
    if (m_run->isRunning())
        m_loop.exec();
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
    m_loop.quit();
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
