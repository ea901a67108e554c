#pragma once

#include "AlbumReader.h"
#include "CopyEntry.h"
#include "http/Transfer.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>

class RequestSlots;

// The first phase of a copy run: the chosen albums read side by side, within the run's
// limit of requests in flight, each photo named and given its path below the target
// folder. A slot that comes free goes to the earliest album still reading that has a
// request to send, and only then to the next album to open. Albums are reported in list
// order, whatever order they were read in: one read early waits until every album before
// it is reported. Albums that cannot be read are said in the log and left out; an album
// some of whose pages were lost is reported with the photos of the others, and said
// incomplete.
class AlbumCollection : public QObject {
    Q_OBJECT
public:
    // `options` is the run's own and outlives the collection; its caption setting is
    // read anew for every photo named.
    explicit AlbumCollection(const CopyOptions &options, QObject *parent = nullptr);
    ~AlbumCollection() override;

    void start();
    // Reads nothing more and reports nothing more; safe from inside its own signals.
    void stop();

Q_SIGNALS:
    void logLine(const QString &line);
    // A page was not asked for: the address, or a redirect, is one the program refuses.
    void refused(const QString &address);
    // A request for the address ended so.
    void answered(const QString &address, const Transfer::Result &result);
    // An album gives no photos: why, and (Unreadable) the cause.
    void albumSkipped(int album, SkipReason reason, const QString &cause);
    // An album was read; its photos in order.
    void albumCollected(int album, const QList<CopyEntry> &photos);
    // Pages of an album read were given up (after albumCollected): `pages` names them,
    // each with why.
    void albumIncomplete(int album, const QString &pages);
    // Every album is read.
    void finished();

private:
    // An album opened and not yet reported.
    struct Open {
        std::unique_ptr<AlbumReader> reader;
        QStringList refused; // held until the album is reported
        bool read = false;
    };

    void scheduleFill();
    void fill();
    void openAlbum(int album);
    void reportInOrder();
    void report(int album, const QStringList &held, const AlbumReader &reader);
    void reportLost(int album, const QList<AlbumReader::Lost> &lost);
    QList<CopyEntry> entriesOf(int album, const AlbumReader &reader) const;

    const CopyOptions &m_options;
    // Shared with the readers: one stopped may still be answered before it is deleted.
    std::shared_ptr<RequestSlots> m_slots;
    std::map<int, Open> m_open;
    int m_nextToOpen = 0;
    int m_nextToReport = 0;
    bool m_fillDue = false;
    bool m_stopped = false;
};
