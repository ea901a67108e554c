/*
 * Reckons progress from ended photo counts and from the sizes announced by photos in flight.
 */
#include "RunProgress.h"

#include <algorithm>

void RunProgress::addInFlight(qint64 bytes, qint64 size)
{
    if (size <= 0)
        return;
    ++sized;
    announced += size;
    // Example: 300 of 1200 bytes adds 0.25; bytes past the announced size add at most 1.
    sizedShare += std::min(1.0, double(bytes) / double(size));
    sizedLeft += std::max<qint64>(0, size - bytes);
}

double RunProgress::fraction() const
{
    if (photos <= 0)
        return 0;
    return std::clamp((done + givenUp + sizedShare) / double(photos), 0.0, 1.0);
}

qint64 RunProgress::bytesLeft() const
{
    const qint64 notUnderWay = std::max<qint64>(0, photos - done - givenUp - sized);
    if (notUnderWay == 0)
        return sizedLeft;
    // The saved average wins; otherwise the mean of announced sizes is used.
    const qint64 average = savedAverage >= 0 ? savedAverage : sized > 0 ? announced / sized : -1;
    if (average < 0)
        return -1;
    return sizedLeft + notUnderWay * average;
}
