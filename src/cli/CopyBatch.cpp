/*
 * Drives the copy command. start connects an interrupt watcher; prepare reads the input lines and
 * passwords, checks the download folder and readies the history; next then makes one AccountCopy
 * per line in turn. Each AccountCopy's queued finished signal returns to onAccountFinished, which
 * adds its totals, keeps the highest status and calls next again. end prints one summary or JSON
 * end event and calls finish. m_options is a reference, so the caller's options must outlive the
 * batch.
 */
#include "CopyBatch.h"

#include "AccountCopy.h"
#include "Console.h"
#include "ExitStatus.h"
#include "InterruptWatch.h"
#include "JsonEvents.h"
#include "OutputFolder.h"

#include "base/AlbumFun.h"
#include "db/DBFun.h"
#include "settings/ProgramFile.h"
#include "settings/ProgramHome.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

CopyBatch::CopyBatch(const CliOptions &options, QObject *parent)
    : QObject(parent), m_options(options)
{
    // The clock starts at construction, so the elapsed time in the summary includes preparation.
    m_clock.start();
}

CopyBatch::~CopyBatch() = default;

void CopyBatch::start(const ExitStatus::Finish &finish)
{
    m_finish = finish;
    m_interrupts = new InterruptWatch(this);
    connect(m_interrupts, &InterruptWatch::interrupted, this, &CopyBatch::onInterrupted);
    // A problem found in preparation ends the command here, with finish called directly from start
    // rather than from the event loop.
    if (const std::optional<int> status = prepare()) {
        m_finish(*status);
        return;
    }
    next();
}

// Every argument and file is read and checked before the folder and the history are
// made: a usage error leaves nothing behind.
std::optional<int> CopyBatch::prepare()
{
    if (const std::optional<int> status = readLines())
        return status;
    QString error;
    // A password file that cannot be read is a usage error (2), and it is reported before the
    // folder is checked.
    if (!m_passwords.read(m_options.passwordFile, m_options.passwords, &error)) {
        Console::error(error);
        return ExitStatus::Usage;
    }
    if (const std::optional<int> status = checkOutput())
        return status;
    return prepareHistory();
}

std::optional<int> CopyBatch::readLines()
{
    if (m_options.inputFile.isEmpty()) {
        // Without --input-file, the account and albums from the command line form the only line.
        m_lines = {{m_options.account, m_options.albums}};
        return std::nullopt;
    }
    QString error;
    const std::optional<QList<InputFile::Line>> lines =
        InputFile::read(m_options.inputFile, &error);
    if (!lines) {
        Console::error(error);
        return ExitStatus::Usage;
    }
    m_lines = *lines;
    return std::nullopt;
}

std::optional<int> CopyBatch::checkOutput()
{
    // A relative -o is made absolute against the current folder; for example "out/" run in /home/u
    // gives /home/u/out after cleanPath.
    const QString folder =
        m_options.output.isEmpty() ? QDir::currentPath() : QDir(m_options.output).absolutePath();
    m_targetFolder = AlbumFun::StripTrailingBackslash(QDir::cleanPath(folder));
    QString why;
    if (OutputFolder::check(m_targetFolder, !m_options.dryRun, &why))
        return std::nullopt;
    Console::error(QStringLiteral("無法寫入下載資料夾 %1：%2（請用 -o 指定可寫入的資料夾）")
                       .arg(m_targetFolder, why));
    return ExitStatus::CannotWrite;
}

// A dry run leaves the history alone. A history named with --history is made, with its
// folder, when it is not there yet.
std::optional<int> CopyBatch::prepareHistory()
{
    if (m_options.dryRun)
        return std::nullopt;
    if (m_options.noHistory) {
        // With --no-history, m_historyPath stays empty and the hint is kept for the note in end.
        m_keepHistory = QStringLiteral("不加 --no-history 即可保留紀錄");
        return std::nullopt;
    }
    if (m_options.history.isEmpty()) {
        // An installed copy's own history is made on its first start, by either program.
        const QString program = ProgramFile::programPath();
        m_historyPath = ProgramHome::databasePath(program);
        // A failure to prepare the default history is reported but does not stop the run, which
        // goes on with that path.
        if (!ProgramHome::prepareHistory(program))
            Console::error(QStringLiteral("無法建立下載紀錄資料庫：") + m_historyPath);
        else if (!AlbumFun::FileExists(m_historyPath))
            m_keepHistory =
                QStringLiteral("程式旁沒有 %1；用 --history FILE 保留紀錄").arg(m_historyPath);
        return std::nullopt;
    }
    const QString path = QFileInfo(m_options.history).absoluteFilePath();
    m_historyPath = path;
    // An existing history file is used as it is; no schema is created over it.
    if (QFileInfo::exists(path))
        return std::nullopt;
    // A new history needs both its folder and its schema, made in that order; either failing ends
    // the command with CannotWrite (4).
    if (!AlbumFun::MakePath(QFileInfo(path).absolutePath()) || !DBFun::CreateSchema(path)) {
        Console::error(QStringLiteral("無法建立下載紀錄檔 %1（資料夾無法寫入？）").arg(path));
        return ExitStatus::CannotWrite;
    }
    if (!m_options.quiet && !m_options.json)
        Console::note(QStringLiteral("已建立下載紀錄檔 %1").arg(path));
    return std::nullopt;
}

void CopyBatch::next()
{
    // A disk that cannot be written or a site that has gone would fail every account.
    const bool stopped =
        m_ending == CopyRun::Outcome::WriteFailure || m_ending == CopyRun::Outcome::ConnectionLost;
    // Stops when every line is done, after an interrupt, or once an account ended in a write
    // failure or a lost connection.
    if (m_next >= m_lines.size() || m_interrupted || stopped) {
        end();
        return;
    }
    const InputFile::Line &line = m_lines[m_next++];
    // The account header is printed only for a batch of more than one line.
    if (m_lines.size() > 1 && !m_options.quiet && !m_options.json)
        Console::note(QStringLiteral("== %1 ==").arg(line.account));
    m_current = new AccountCopy(m_options, line, m_passwords, m_targetFolder, m_historyPath, this);
    // Queued, so the next account starts from the event loop and not inside the finishing
    // AccountCopy's own emit.
    connect(m_current, &AccountCopy::finished, this, &CopyBatch::onAccountFinished,
            Qt::QueuedConnection);
    m_current->start();
}

void CopyBatch::onAccountFinished(int status)
{
    // An account that never reached its run (run() is null) adds nothing to the totals and leaves
    // m_ending and m_planned as earlier accounts set them.
    AccountCopy *done = std::exchange(m_current, nullptr);
    if (const CopyRun *run = done->run()) {
        m_totals.add(*run, *done->tally());
        m_ran = true;
        m_ending = done->outcome();
        m_planned = done->planned();
    }
    done->deleteLater();
    // Statuses combine by maximum: accounts ending 0, 3 and 1 leave 3.
    m_status = std::max(m_status, status);
    next();
}

void CopyBatch::onInterrupted()
{
    m_interrupted = true;
    // Only the running account is cancelled; next will not start another once m_interrupted is
    // set.
    if (m_current)
        m_current->cancel();
}

void CopyBatch::end()
{
    if (m_interrupted)
        m_status = InterruptWatch::status();
    const qint64 elapsed = m_clock.elapsed();
    // Said once, just before the summary, by a run that kept no history at all.
    if (m_ran && !m_planned && !m_totals.history && !m_options.quiet) {
        QString line = QStringLiteral("沒有使用下載紀錄：下次執行會再抓取同樣的相片");
        if (!m_keepHistory.isEmpty())
            line += QStringLiteral("（%1）").arg(m_keepHistory);
        Console::note(line);
    }
    // When no account reached its run, nothing more is printed, and finish gets the status from
    // the accounts.
    if (!m_ran)
        ; // nothing was copied: the errors said why
    else if (m_options.json)
        JsonEvents::end(outcomeName(), m_totals, elapsed, m_status);
    else if (!m_options.quiet)
        Console::note(m_totals.summary(m_ending, m_planned, elapsed));
    m_finish(m_status);
}

QString CopyBatch::outcomeName() const
{
    // A dry run reports "planned", whatever the last account's outcome was.
    if (m_planned)
        return QStringLiteral("planned");
    switch (m_ending) {
    // Finished leaves the switch and reaches the same "finished" that is returned after it.
    case CopyRun::Outcome::Finished:
        break;
    case CopyRun::Outcome::NothingToFetch:
        return QStringLiteral("nothing-to-fetch");
    case CopyRun::Outcome::WriteFailure:
        return QStringLiteral("write-failure");
    case CopyRun::Outcome::Cancelled:
        return QStringLiteral("cancelled");
    case CopyRun::Outcome::FolderBusy:
        return QStringLiteral("folder-busy");
    case CopyRun::Outcome::ConnectionLost:
        return QStringLiteral("connection-lost");
    }
    return QStringLiteral("finished");
}
