#pragma once

#include "run/CopyRun.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>

// Follows a copy run for the command line: tells which albums were skipped (and why), which photos
// ended saved, found in the history or given up (each once), counts them, and turns the end into
// the summary line and the exit status.
class RunTally : public QObject {
    Q_OBJECT
public:
    // An album of the run, in the run's order.
    struct Album {
        int number = 0;        // in the account's listing, from 1
        QString title;         // as listed
        bool password = false; // one was given
        bool named = false;    // named on the command line (not taken as one of all)
    };

    RunTally(CopyRun &run, QList<Album> albums, QObject *parent = nullptr);

    const QList<Album> &albums() const { return m_albums; }

    int saved() const { return m_saved; }
    // Found in the history, or (found()) taken from the disk as it was.
    int known() const { return m_known; }
    int found() const { return m_found; }
    int givenUp() const { return m_givenUp; }
    // Albums named or given a password that could not be opened, and albums that could
    // not be read, whole or in part.
    int refusedAlbums() const { return m_refused; }
    qint64 elapsedMs() const { return m_clock.elapsed(); }

    // The exit status of a run that ended so, unless a signal cancelled it (a dry run
    // cancels itself once every album is read).
    int status(CopyRun::Outcome outcome) const;

Q_SIGNALS:
    void albumRead(int album, int first, int count);
    void albumSkipped(int album, SkipReason why, const QString &cause);
    void photoSaved(int index);
    void photoKnown(int index);
    void photoGivenUp(int index);

private:
    void onAlbumSkipped(int album, SkipReason why, const QString &cause);
    void onEntryChanged(int index);

    const CopyRun &m_run;
    QList<Album> m_albums;
    QList<bool> m_ended; // per entry: reported as saved, known or given up
    int m_saved = 0;
    int m_known = 0;
    int m_found = 0;
    int m_givenUp = 0;
    int m_refused = 0;
    QElapsedTimer m_clock;
};

// What became of the photos of one or more runs (the accounts of an input file).
struct RunTotals {
    qsizetype photos = 0;
    int saved = 0;
    int known = 0; // found in a history, or on the disk (found of them)
    int found = 0;
    int givenUp = 0;
    int retries = 0; // retries scheduled
    qint64 bytes = 0;
    bool history = false; // a run of them had a history

    void add(const CopyRun &run, const RunTally &tally);
    // The last line of a command: what became of its photos, or with `planned` (a dry
    // run that read every album) how many there are; `ending` says how the last run
    // ended.
    QString summary(CopyRun::Outcome ending, bool planned, qint64 elapsedMs) const;
};

// Sizes and times as the command line writes them.
namespace RunFigures {
QString bytes(qint64 bytes); // "812 KB", "3.4 MB"
} // namespace RunFigures
