#pragma once

#include "CliOptions.h"
#include "RunTally.h"

#include "run/AccountListing.h"
#include "run/CopyRun.h"

#include <QEventLoop>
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

    // Runs the command to its end; the exit status.
    int run();

private:
    // Everything before the run: passwords, the listing, the choice, the history. The
    // exit status when the command ends there.
    std::optional<int> prepare();
    std::optional<int> readAlbums(QList<AccountListing::Album> &listed, QList<int> &chosen,
                                  QStringList &passwords);
    QStringList registerAlbums(const QList<AccountListing::Album> &listed);
    void buildRun(const QList<AccountListing::Album> &listed, const QList<int> &chosen,
                  const QStringList &passwords, const QStringList &keys);
    QString targetFolder() const;

    void startRun();
    void showRun();
    void print(const QString &line);
    void onInterrupted();
    void onFinished(CopyRun::Outcome outcome);
    void listPlanned();
    QString outcomeName(CopyRun::Outcome outcome) const;

    const CliOptions &m_options;
    CopyOptions m_copy;
    QList<RunTally::Album> m_albums;
    std::unique_ptr<CopyRun> m_run;
    RunTally *m_tally = nullptr;
    ProgressLine *m_progress = nullptr;
    JsonEvents *m_json = nullptr;
    bool m_interrupted = false;
    bool m_planned = false; // a dry run read every album
    int m_status = 0;
    QEventLoop m_loop;
};
