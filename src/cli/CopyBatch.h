#pragma once

#include "AlbumPasswords.h"
#include "CliOptions.h"
#include "ExitStatus.h"
#include "InputFile.h"
#include "RunTally.h"

#include "run/CopyRun.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>

#include <optional>

class AccountCopy;
class InterruptWatch;

// The run of `pixhaven-cli copy`: the download folder and the history made ready once,
// before any page is read, then every account (one, or each line of --input-file) copied in turn
// by an AccountCopy, with one summary and one exit status at the end: the worst.
class CopyBatch : public QObject {
    Q_OBJECT
public:
    explicit CopyBatch(const CliOptions &options, QObject *parent = nullptr);
    ~CopyBatch() override;

    // Starts the command; `finish` is called with the exit status once it has ended,
    // from the event loop.
    void start(const ExitStatus::Finish &finish);

private:
    // Everything before the first account; the exit status when the command ends there.
    std::optional<int> prepare();
    std::optional<int> readLines();
    std::optional<int> checkOutput();
    std::optional<int> prepareHistory();
    void next();
    void onAccountFinished(int status);
    void onInterrupted();
    void end();
    QString outcomeName() const;

    const CliOptions &m_options;
    ExitStatus::Finish m_finish;
    QList<InputFile::Line> m_lines;
    AlbumPasswords m_passwords;
    qsizetype m_next = 0;
    QString m_targetFolder;
    QString m_historyPath; // empty: the run keeps no history
    QString m_keepHistory; // how to keep a history, when the run has none
    AccountCopy *m_current = nullptr;
    InterruptWatch *m_interrupts = nullptr;
    RunTotals m_totals;
    CopyRun::Outcome m_ending = CopyRun::Outcome::Finished;
    bool m_planned = false;
    bool m_ran = false; // some account got as far as its run
    bool m_interrupted = false;
    int m_status = 0;
    QElapsedTimer m_clock;
};
