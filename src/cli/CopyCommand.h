#pragma once

#include "AlbumPasswords.h"
#include "CliOptions.h"
#include "ExitStatus.h"
#include "InterruptWatch.h"
#include "RunTally.h"

#include "run/AccountReader.h"
#include "run/CopyRun.h"

#include <QList>
#include <QObject>

#include <memory>

class JsonEvents;
class ProgressLine;

// `pixhaven-cli copy`: lists the account's albums as the window's "確定" does (the
// account and its albums registered in the history when it is there), takes the albums
// named with their passwords, and copies them with a copy run as the window's
// "開始抓取" does, shown as a live line on a terminal, as plain lines, or as JSON.
class CopyCommand : public QObject {
    Q_OBJECT
public:
    explicit CopyCommand(const CliOptions &options);
    ~CopyCommand() override;

    // Lists the account, then copies what was chosen; `finish` is called with the exit
    // status once the command has ended.
    void start(const ExitStatus::Finish &finish);

private:
    void prepareHistory();
    void onListed(const AccountListing::Listing &listing);
    void buildRun(const AccountListing::Listing &listing, const QList<int> &chosen,
                  const QStringList &passwords);
    QString targetFolder() const;

    void startRun();
    void showRun();
    void print(const QString &line);
    void onInterrupted();
    void onFinished(CopyRun::Outcome outcome);
    void listPlanned();
    QString outcomeName(CopyRun::Outcome outcome) const;

    const CliOptions &m_options;
    ExitStatus::Finish m_finish;
    AlbumPasswords m_given;
    std::unique_ptr<AccountReader> m_reader;
    std::unique_ptr<InterruptWatch> m_interrupts;
    CopyOptions m_copy;
    QList<RunTally::Album> m_albums;
    std::unique_ptr<CopyRun> m_run;
    RunTally *m_tally = nullptr;
    ProgressLine *m_progress = nullptr;
    JsonEvents *m_json = nullptr;
    bool m_interrupted = false;
    bool m_planned = false; // a dry run read every album
    int m_status = 0;
};
