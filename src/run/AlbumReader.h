#pragma once

#include "http/Transfer.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class AlbumSite;
class RequestSlots;

// Reads one album of a copy run, as its site (AlbumSite) tells, without waiting on any
// request: opens a locked album with its password (also one that the listing did not
// mark, whose first page turns out to be the password form), fetches its pages with as
// many requests in flight as it gets slots (shared with the readers of other albums), and
// fetches the photo page of every marked photo for the address of its file (a photo whose
// page names none is left out: there is nothing to fetch). The pages are the ones a
// reading of one page after the other would fetch: the number of pages is taken from the
// links of page 1, and again before pages 10, 20, 30 and so on over the pages before
// them, so a page is asked for only once the count that decides it is known. A page
// (album page or photo page) that is cut off, times out, or answers an error status is
// asked for again as a photo is (setRetries); one that still fails is lost, and the album
// is read from the pages that arrived (lost() says which did not).
class AlbumReader : public QObject {
    Q_OBJECT
public:
    // One photo as the album's pages show it.
    struct Photo {
        QString address; // the picture, or for a marked photo the file its page names
        QString caption; // the caption entry: "@", kind letter, "@", caption
        QString page;    // the photo page's address
        bool marked = false;
    };

    enum class Outcome {
        Read,
        NoPassword,    // a locked album for which no password was typed
        WrongPassword, // the site refused the password
        Unreadable,    // its first page did not arrive: `cause` says why
    };

    // A page given up: "第 N 頁" for an album page, the address of a photo page; why.
    struct Lost {
        QString page;
        QString cause;
    };

    // `slots` may be shared with other readers; the reader keeps it while it lives. The
    // site outlives the reader.
    AlbumReader(const AlbumSite &site, const QString &address, const QString &password, bool locked,
                std::shared_ptr<RequestSlots> slots, QObject *parent = nullptr);

    // A page that failed is asked for again `retries` times, the k-th time k times
    // `delayUnitMs` later. None by default.
    void setRetries(int retries, int delayUnitMs);
    // The stall time-out of its requests (Transfer::setStallTimeout).
    void setStallTimeout(int milliseconds) { m_stallMs = milliseconds; }

    void start();
    // Sends what is due and waited for a slot, as many as there are slots free.
    void resume();

    Outcome outcome() const { return m_outcome; }
    const QString &cause() const { return m_cause; }
    const QList<Photo> &photos() const { return m_photos; }
    // Read: the pages lost, in the order they were given up; their photos are missing.
    const QList<Lost> &lost() const { return m_lost; }
    // Read: the captions of marked photos whose page names no file (the site removed
    // it); they are left out of photos().
    const QStringList &withoutFile() const { return m_withoutFile; }

Q_SIGNALS:
    // A page was not asked for: the address, or a redirect, is one the program refuses.
    void refused(const QString &address);
    // A request for the address ended so.
    void answered(const QString &address, const Transfer::Result &result);
    void finished();

private:
    void onPasswordReply(Transfer *post);
    void requestPages();
    void requestPage(int page);
    void sendOpeningRequest();
    bool takeSlot();
    void giveSlot();
    void onPage(int page, Transfer *transfer);
    bool retryLater(int tries, const std::function<void()> &due);
    bool pagesSettled() const;
    void recountWhenDue();
    QString textOfPagesBefore(int page) const;
    void readPhotos();
    void requestFilePages();
    void onFilePage(qsizetype photo, Transfer *transfer);
    void finishWhenDone();
    void leaveOut();
    void end(Outcome outcome);
    QString textOf(const Transfer &transfer);

    const AlbumSite &m_site;
    QString m_address;
    QString m_password;
    bool m_locked;
    std::shared_ptr<RequestSlots> m_slots;
    // The request that opens the album, while it waits for a slot.
    enum class Opening { Done, Password, FirstPage };
    Opening m_opening = Opening::Done;
    Outcome m_outcome = Outcome::Read;
    QString m_cause;
    int m_retries = 0;
    int m_retryDelayUnit = 0;
    int m_stallMs = Transfer::DefaultStallMs;
    int m_retriesWaiting = 0; // pages that failed, waiting for their next try
    QList<Lost> m_lost;

    QMap<int, QString> m_pages;
    QMap<int, int> m_pageTries; // failed tries so far
    QList<int> m_pagesDue;      // pages to ask for again, now
    int m_lastPage = 1;
    int m_nextPage = 2;
    int m_countedBefore = 0; // pages up to this one are decided; 0 until page 1 is in
    int m_inFlight = 0;

    QList<Photo> m_photos;
    QList<qsizetype> m_markedLeft; // marked photos whose file page is still to be fetched
    QMap<qsizetype, int> m_filePageTries;
    QList<qsizetype> m_leftOut; // marked photos without a file: page lost, or names none
    QStringList m_withoutFile;  // captions of marked photos whose page names no file
};
