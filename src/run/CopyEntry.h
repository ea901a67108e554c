#pragma once

#include "AdaptiveWindow.h"

#include <QList>
#include <QString>

// What a copy run is given and what it keeps of each photo.

namespace AccountListing {
struct Listing;
}

// An album to copy, as the listing gave it.
struct CopyAlbum {
    QString title;    // as listed: a locked album's title begins with the lock mark
    QString address;  // the album's page address
    QString password; // typed for a locked album; empty when none was typed
    QString key;      // the album's key in the history; empty when it has none
};

// Why an album gives no photos to the run.
enum class SkipReason {
    NoPassword,    // locked, and no password was typed for it
    WrongPassword, // the site refused the password
    Unreadable,    // its first page did not arrive
};

struct CopyOptions {
    QString account;         // names the account folder
    QString targetFolder;    // the folder the account folder goes in, no trailing separator
    QList<CopyAlbum> albums; // in list order
    bool useCaptions = true; // name files after the photos' captions
    bool findOriginals = false;
    int jobs = 0; // requests in flight, pages and photos together; 1 fetches in exactly
                  // the list's order; 0: as many as the site bears, found by measurement
    int maxJobs = AdaptiveWindow::DefaultCeiling; // the most in flight when jobs is 0
    QString historyPath;                          // the history database; empty copies without one
    int retryDelayUnit = 1000;      // the wait before the k-th retry is k times this, and the
                                    // first wait after a busy answer (429, 503) (ms)
    int retries = 4;                // failed tries after the first before a photo is given up
    int sleepMs = 0;                // the pause before each photo's request
    qint64 limitRate = 0;           // bytes a second over the whole run; 0: no limit
    bool refetchMissing = false;    // a photo in the history whose file is gone is fetched again
    bool skipExisting = false;      // without a history: a file there at the size the site
                                    // reports is taken as the photo
    bool fetchWhileReading = false; // an album's photos start as soon as it is read, while
                                    // later albums are read (not with findOriginals)
    bool waitForFolder = true;      // another run copying into the account folder is waited
                                    // for; false ends the run (FolderBusy)
    bool writeXmp = false;          // an XMP sidecar beside every photo (PhotoSidecars)
    bool linkDuplicates = false;    // a photo whose bytes equal those of one already in the
                                    // account folder becomes a hard link to it (DuplicateLinks)

    // The albums `chosen` (indexes into the listing, in list order) with the passwords
    // typed for them (one per listed album, by index), and the history the listing
    // registered them in, if any.
    void copyFrom(const AccountListing::Listing &listing, const QList<int> &chosen,
                  const QList<QString> &passwords);
    // Album pages that may be in flight at once: half the run's requests when they are
    // fixed (at least one), else the size the measured pace starts at.
    int pageSlots() const;
};

// One photo of the run.
struct CopyEntry {
    enum class State {
        Waiting,  // not yet fetched, or waiting for its next try
        Fetching, // a request is in flight
        Done,     // saved, or found in the history
        GivenUp,  // failed on every try
    };
    QString address;     // what is fetched
    QString targetPath;  // below the target folder: account/album/file
    QString albumKey;    // empty when the photo is not recorded
    QString caption;     // the photo's whole caption, as the site has it
    QString page;        // the photo page's address
    int album = 0;       // index into CopyOptions::albums
    bool marked = false; // a media file named by its photo page, kept as it comes
    State state = State::Waiting;
    int tries = 0;       // failed tries so far
    qint64 bytes = 0;    // bytes received for it
    qint64 size = -1;    // the size its last reply announced; -1 when none did
    QString failure;     // why its last try failed ("HTTP 503", the network's reason)
    QString savedPath;   // the file written (full path); empty until saved
    bool onDisk = false; // skipExisting: done with the file already there (full path in
                         // savedPath), not fetched
};
