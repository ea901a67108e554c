#pragma once

#include "CopyEntry.h"

#include <QList>
#include <QObject>
#include <QString>

#include <memory>

class AlbumReader;

// The first phase of a copy run: the chosen albums read one after the other, in list
// order, each photo named and given its path below the target folder. Albums that
// cannot be read are said in the log and left out.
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
    // An album gives no photos: why, and (Unreadable) the cause.
    void albumSkipped(int album, SkipReason reason, const QString &cause);
    // An album was read; its photos in order.
    void albumCollected(int album, const QList<CopyEntry> &photos);
    // Every album is read.
    void finished();

private:
    void readNextAlbum();
    void onAlbumRead(AlbumReader *reader);
    QList<CopyEntry> entriesOf(int album, const AlbumReader &reader) const;

    const CopyOptions &m_options;
    int m_album = -1;
    bool m_stopped = false;
    std::unique_ptr<AlbumReader> m_reader;
};
