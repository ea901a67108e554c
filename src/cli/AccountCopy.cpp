#include "AccountCopy.h"

#include "AlbumChoice.h"
#include "AlbumIndex.h"
#include "AlbumPasswords.h"
#include "Console.h"
#include "ExitStatus.h"
#include "JsonEvents.h"
#include "ProgressLine.h"

#include "db/DBFun.h"

#include <QDir>
#include <QTimer>

namespace {

// The run's own line for a photo given up; the command line says it with the reason.
const QString GivenUpPrefix = QStringLiteral("下載失敗-");

} // namespace

AccountCopy::AccountCopy(const CliOptions &options, InputFile::Line line, QString targetFolder,
                         bool useHistory, QObject *parent)
    : QObject(parent), m_options(options), m_line(std::move(line)), m_useHistory(useHistory)
{
    m_copy.targetFolder = std::move(targetFolder);
}

AccountCopy::~AccountCopy() = default;

void AccountCopy::start()
{
    if (const std::optional<int> status = prepare()) {
        end(*status);
        return;
    }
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
    connect(m_run.get(), &CopyRun::finished, this, &AccountCopy::onFinished);
    m_run->start();
}

void AccountCopy::cancel()
{
    m_cancelled = true;
    if (m_run && m_run->isRunning()) {
        if (!m_json && !m_options.quiet)
            print(QStringLiteral("正在停止…（再按一次 Ctrl+C 立即結束）"));
        m_run->cancel();
    }
}

std::optional<int> AccountCopy::prepare()
{
    QList<AccountListing::Album> listed;
    QList<int> chosen;
    QStringList passwords;
    if (const std::optional<int> status = readAlbums(listed, chosen, passwords))
        return status;
    if (m_cancelled)
        return ExitStatus::Interrupted;
    buildRun(listed, chosen, passwords, registerAlbums(listed));
    return std::nullopt;
}

std::optional<int> AccountCopy::readAlbums(QList<AccountListing::Album> &listed, QList<int> &chosen,
                                           QStringList &passwords)
{
    QString error;
    AlbumPasswords given;
    if (!given.read(m_options.passwordFile, m_options.passwords, &error)) {
        Console::Error(error);
        return ExitStatus::Usage;
    }
    listed = AccountListing::ReadAlbums(m_line.account);
    if (listed.isEmpty()) {
        Console::Error(QStringLiteral("找不到任何相簿：%1").arg(m_line.account));
        return ExitStatus::NotListed;
    }
    const std::optional<QList<int>> selection = AlbumChoice::Select(listed, m_line.albums, &error);
    if (!selection || !given.assign(listed, &passwords, &error)) {
        Console::Error(error);
        return ExitStatus::Usage;
    }
    chosen = *selection;
    return std::nullopt;
}

// As the window's listing does, every listed album is registered, not only the ones
// copied.
QStringList AccountCopy::registerAlbums(const QList<AccountListing::Album> &listed)
{
    if (!m_useHistory)
        return {};
    const AccountListing::Registration registration =
        AccountListing::Register(m_line.account, listed);
    if (registration.history == AccountListing::History::Failed)
        Console::Error(AccountListing::HistoryFailedMessage);
    if (registration.history != AccountListing::History::InUse)
        return {};
    m_copy.historyPath = DBFun::DatabasePath();
    return registration.keys;
}

void AccountCopy::buildRun(const QList<AccountListing::Album> &listed, const QList<int> &chosen,
                           const QStringList &passwords, const QStringList &keys)
{
    m_copy.account = m_line.account;
    m_copy.useCaptions = !m_options.noCaptions;
    m_copy.findOriginals = m_options.originals;
    m_copy.jobs = m_options.jobs;
    m_copy.retries = m_options.retries;
    m_copy.sleepMs = m_options.sleepMs;
    m_copy.limitRate = m_options.limitRate;
    m_copy.refetchMissing = m_options.refetchMissing;
    m_copy.skipExisting = m_options.skipExisting;
    for (int index : chosen) {
        const AccountListing::Album &album = listed[index];
        m_copy.albums.append({album.title, album.address, passwords[index], keys.value(index)});
        m_albums.append(
            {index + 1, album.title, !passwords[index].isEmpty(), !m_line.albums.isEmpty()});
    }
}

void AccountCopy::showRun()
{
    if (m_options.json) {
        m_json = new JsonEvents(*m_run, *m_tally, m_copy.targetFolder, this);
        return;
    }
    if (!m_options.quiet && Console::ErrIsTerminal())
        m_progress = new ProgressLine(*m_run, this);
    connect(m_run.get(), &CopyRun::logLine, this, &AccountCopy::onLogLine);
    connect(m_tally, &RunTally::albumSkipped, this, &AccountCopy::onAlbumSkipped);
    connect(m_tally, &RunTally::photoGivenUp, this, &AccountCopy::onGivenUp);
    if (m_options.verbose) {
        connect(m_tally, &RunTally::photoSaved, this, [this](int index) {
            print(QStringLiteral("已存：") + m_run->entries().at(index).savedPath);
        });
    }
}

void AccountCopy::print(const QString &line)
{
    if (m_progress)
        m_progress->print(line);
    else
        Console::Note(line);
}

void AccountCopy::onLogLine(const QString &line)
{
    if (!m_options.quiet && !line.startsWith(GivenUpPrefix))
        print(line);
}

// The hint that would open the album next time. With -q only an album that makes the
// status 1 (named, or given a password) is told of.
void AccountCopy::onAlbumSkipped(int album, RunTally::Skip why)
{
    const RunTally::Album &skipped = m_albums.at(album);
    if (m_options.quiet && !skipped.named && !skipped.password)
        return;
    const QString title = AlbumChoice::Unmarked(skipped.title);
    if (why == RunTally::Skip::NoPassword)
        print(QStringLiteral("相簿「%1」需要密碼，已略過：加上 -p %2=密碼 即可抓取")
                  .arg(title)
                  .arg(skipped.number));
    else
        print(QStringLiteral("相簿「%1」的密碼不對，已略過：請檢查 -p %2=… 的密碼")
                  .arg(title)
                  .arg(skipped.number));
}

void AccountCopy::onGivenUp(int index)
{
    const CopyEntry &entry = m_run->entries().at(index);
    QString line = GivenUpPrefix + entry.targetPath;
    if (!entry.failure.isEmpty())
        line += QStringLiteral("（%1）").arg(entry.failure);
    print(line);
}

void AccountCopy::onFinished(CopyRun::Outcome outcome)
{
    if (m_progress)
        m_progress->stop();
    m_outcome = outcome;
    if (m_planned)
        listPlanned();
    int status = m_tally->status(outcome);
    QString error;
    if (m_options.writeIndex && !m_options.dryRun &&
        !AlbumIndex::Write(m_copy, m_run->entries(), &error)) {
        Console::Error(error);
        status = ExitStatus::CannotWrite;
    }
    end(m_cancelled && !m_planned ? ExitStatus::Interrupted : status);
}

void AccountCopy::listPlanned()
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

// Always from the event loop, so that the listener may delete this object.
void AccountCopy::end(int status)
{
    QTimer::singleShot(0, this, [this, status] { Q_EMIT finished(status); });
}
