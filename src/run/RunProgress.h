#pragma once

#include <QtGlobal>

// How far a copy run has come, as its front ends show it (CopyRun::progressed).
struct RunProgress {
    int albums = 0;        // albums to read
    int albumsRead = 0;    // read, or skipped, so far
    bool allFound = false; // every album is read: `photos` is final
    qsizetype photos = 0;  // photos found so far
    int done = 0;          // saved, or found in the history
    int givenUp = 0;       // failed on every try
    int retrying = 0;      // waiting for their next try
    int retries = 0;       // retries scheduled over the run
    qint64 received = 0;   // bytes received over the run
    int inFlightLimit = 0; // photos that may be in flight at once now; 0 before the first
    // The photos in flight whose replies announced their size: how many, the sizes
    // announced, the share of its size each has received (summed), the bytes still to
    // come for them.
    int sized = 0;
    qint64 announced = 0;
    double sizedShare = 0;
    qint64 sizedLeft = 0;
    qint64 savedAverage = -1; // the average size of the photos saved; -1 before the first

    // Counts a photo in flight that has received `bytes` of the `size` its reply
    // announced (-1 when it announced none).
    void addInFlight(qint64 bytes, qint64 size);
    // The share of the photos ended (done or given up), each photo in flight counted by
    // the part of its announced size received: 0 to 1.
    double fraction() const;
    // The bytes still to come: the rest of the sizes announced, and for each photo not
    // yet under way the average size (of the photos saved, else of the sizes announced);
    // -1 while no size is known to reckon with.
    qint64 bytesLeft() const;
};
