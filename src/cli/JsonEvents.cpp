/*
 * Writes one JSON object per event through Console::outJson. The constructor connects CopyRun and
 * RunTally signals to lambdas that look up the entry or album by index at the moment of the
 * signal, so each object shows its state then. The photo events share photo(), which planned()
 * also uses for a dry run; end() is static and needs no run.
 */
#include "JsonEvents.h"

#include "AlbumChoice.h"
#include "Console.h"
#include "RunTally.h"

#include "run/CopyRun.h"

#include <QDir>
#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace {

// Unreadable and any value outside the listed cases fall through to the last return and become
// "unreadable".
QString skipName(SkipReason why)
{
    switch (why) {
    case SkipReason::NoPassword:
        return u"no-password"_s;
    case SkipReason::WrongPassword:
        return u"wrong-password"_s;
    case SkipReason::Unreadable:
        break;
    }
    return u"unreadable"_s;
}

} // namespace

JsonEvents::JsonEvents(const CopyRun &run, const RunTally &tally, const QString &targetFolder,
                       QObject *parent)
    : QObject(parent), m_run(run), m_tally(tally), m_targetFolder(targetFolder)
{
    connect(&run, &CopyRun::logLine, this, [](const QString &line) {
        Console::outJson({{u"event"_s, u"log"_s}, {u"message"_s, line}});
    });
    // album indexes the tally's album list, and count gives the photos; the middle argument, the
    // album's first entry index, is not used here.
    connect(&tally, &RunTally::albumRead, this, [this](int album, int, int count) {
        const RunTally::Album &read = m_tally.albums().at(album);
        Console::outJson({{u"event"_s, u"album"_s},
                          {u"number"_s, read.number},
                          {u"title"_s, AlbumChoice::unmarked(read.title)},
                          {u"photos"_s, count}});
    });
    connect(&tally, &RunTally::albumSkipped, this,
            [this](int album, SkipReason why, const QString &cause) {
                const RunTally::Album &skipped = m_tally.albums().at(album);
                QJsonObject object{{u"event"_s, u"album-skipped"_s},
                                   {u"number"_s, skipped.number},
                                   {u"title"_s, AlbumChoice::unmarked(skipped.title)},
                                   {u"reason"_s, skipName(why)}};
                // The cause member is present only when the run gave a cause.
                if (!cause.isEmpty())
                    object.insert(u"cause"_s, cause);
                Console::outJson(object);
            });
    connect(&run, &CopyRun::retryScheduled, this,
            [this](int index, int retry, int retries, int delayMs) {
                const CopyEntry &entry = m_run.entries().at(index);
                // The path is the planned one under the target folder. The wait goes out as
                // seconds with a fraction, so 2500 ms is written as 2.5.
                Console::outJson(
                    {{u"event"_s, u"retry"_s},
                     {u"address"_s, entry.address},
                     {u"path"_s, m_targetFolder + QDir::separator() + entry.targetPath},
                     {u"retry"_s, retry},
                     {u"retries"_s, retries},
                     {u"seconds"_s, double(delayMs) / 1000},
                     {u"reason"_s, entry.failure}});
            });
    connect(&tally, &RunTally::photoSaved, this, [this](int index) { photo("saved", index); });
    connect(&tally, &RunTally::photoKnown, this, [this](int index) { photo("known", index); });
    connect(&tally, &RunTally::photoGivenUp, this, [this](int index) { photo("given-up", index); });
}

void JsonEvents::planned(int index) const
{
    photo("planned", index);
}

void JsonEvents::photo(const char *event, int index) const
{
    const CopyEntry &entry = m_run.entries().at(index);
    QJsonObject object{{u"event"_s, QLatin1String(event)}, {u"address"_s, entry.address}};
    // An entry with no savedPath yet is told by the path it was to take under the target folder;
    // otherwise by the path it was saved under and its byte count.
    if (entry.savedPath.isEmpty()) {
        object.insert(u"path"_s, m_targetFolder + QDir::separator() + entry.targetPath);
    } else {
        object.insert(u"path"_s, entry.savedPath);
        object.insert(u"bytes"_s, entry.bytes);
    }
    // Only a given-up entry with a failure text gets a reason, so saved, known and planned events
    // never carry one.
    if (entry.state == CopyEntry::State::GivenUp && !entry.failure.isEmpty())
        object.insert(u"reason"_s, entry.failure);
    Console::outJson(object);
}

void JsonEvents::end(const QString &outcome, const RunTotals &totals, qint64 elapsedMs, int status)
{
    Console::outJson({{u"event"_s, u"end"_s},
                      {u"outcome"_s, outcome},
                      {u"photos"_s, totals.photos},
                      {u"saved"_s, totals.saved},
                      {u"known"_s, totals.known},
                      {u"found"_s, totals.found},
                      {u"givenUp"_s, totals.givenUp},
                      {u"retries"_s, totals.retries},
                      {u"bytes"_s, totals.bytes},
                      {u"seconds"_s, double(elapsedMs) / 1000},
                      {u"status"_s, status}});
}
