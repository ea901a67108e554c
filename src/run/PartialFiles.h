#pragma once

#include "http/Transfer.h"

#include <QHash>
#include <QString>

#include <memory>

class RunHistory;
class SinkFile;
struct CopyEntry;

// The parts of photos' bodies that were cut off, kept so that only the rest is asked
// for again: for the photo's next try in the run, and, noted in the history's journal,
// for a later run once the photo is given up or the run stops. A part is kept only when
// every byte that arrived is in its file and the reply named a validator to ask with;
// anything else is removed as before. A part waits in its photo's temporary file
// during the run and under the kept name (PhotoNaming::KeptSuffix) after it, always in
// the photo's album folder: a noted file anywhere else is never opened or removed.
class PartialFiles {
public:
    PartialFiles();
    ~PartialFiles();
    PartialFiles(const PartialFiles &) = delete;
    PartialFiles &operator=(const PartialFiles &) = delete;

    // The temporary file (a photo's name with PhotoNaming::TemporarySuffix) opened to
    // continue the part kept for it, in this run or, through `history` (may be null), in
    // an earlier one; null when there is none to continue. A part of an earlier run that
    // cannot be continued (not where its note says, another length) is removed.
    std::unique_ptr<SinkFile> reopen(const QString &temporary, const QString &address,
                                     RunHistory *history);
    // The request for the photo's body into `file`: the rest of its part, or all of it.
    Transfer *request(const QString &address, SinkFile &file) const;
    // A try of the entry ended without its photo: the part that arrived stays in `file`
    // for the next try when it may be continued, or the file is removed.
    void keepOrRemove(const CopyEntry &entry, SinkFile &file, const Transfer::Result &result);
    // The photo of this temporary file is not tried again in this run: its part, if any,
    // is noted in `history` (may be null) for a later run, or removed.
    void keepForLater(const QString &temporary, RunHistory *history);
    // keepForLater for every part there still is.
    void keepAllForLater(RunHistory *history);

private:
    struct Part {
        QString address;
        QString albumKey;
        Transfer::Continuation rest;
    };

    bool adopt(const QString &temporary, const QString &address, RunHistory *history);

    QHash<QString, Part> m_parts; // temporary file -> its part
};
