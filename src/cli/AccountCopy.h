#pragma once

#include "AlbumPasswords.h"
#include "CliOptions.h"
#include "InputFile.h"
#include "RunTally.h"

#include "run/AccountReader.h"
#include "run/CopyRun.h"

#include <QList>
#include <QObject>

#include <memory>
#include <optional>

class JsonEvents;
class ProgressLine;
class RunLines;

// One account of `pixhaven-cli copy`: lists the account's albums as the window's "確定"
// does (the account and its albums registered in the history when it is in use), takes
// the albums named with their passwords, and copies them with a copy run as the window's
// "開始抓取" does, shown as a live line on a terminal, as plain lines, or as JSON.
class AccountCopy : public QObject {
    Q_OBJECT
public:
    // `passwords` were read and checked before, and outlive the copy.
    AccountCopy(const CliOptions &options, InputFile::Line line, const AlbumPasswords &passwords,
                QString targetFolder, QString historyPath, QObject *parent = nullptr);
    ~AccountCopy() override;

    // Lists the albums and starts the run; finished() follows.
    void start();
    // Winds the run down as Ctrl+C asks: finished() follows.
    void cancel();

    // Set once finished() is emitted: there was a run, and how it ended.
    const CopyRun *run() const { return m_run.get(); }
    const RunTally *tally() const { return m_tally; }
    CopyRun::Outcome outcome() const { return m_outcome; }
    // A dry run that read every album.
    bool planned() const { return m_planned; }

Q_SIGNALS:
    // The account's exit status, as if it had been copied alone.
    void finished(int status);

private:
    void onListed(const AccountListing::Listing &listing);
    void buildRun(const AccountListing::Listing &listing, const QList<int> &chosen,
                  const QStringList &passwords);
    void startRun();
    void showRun();
    void onFinished(CopyRun::Outcome outcome);
    void listPlanned();
    void end(int status);

    const CliOptions &m_options;
    InputFile::Line m_line;
    QString m_historyPath; // empty: the copy keeps no history
    const AlbumPasswords &m_given;
    std::unique_ptr<AccountReader> m_reader;
    CopyOptions m_copy;
    QList<RunTally::Album> m_albums;
    std::unique_ptr<CopyRun> m_run;
    RunTally *m_tally = nullptr;
    ProgressLine *m_progress = nullptr;
    RunLines *m_lines = nullptr;
    JsonEvents *m_json = nullptr;
    CopyRun::Outcome m_outcome = CopyRun::Outcome::Cancelled;
    bool m_planned = false;
    bool m_cancelled = false;
};
