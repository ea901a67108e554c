#pragma once

#include "CopyEntry.h"
#include "XmpSidecar.h"

#include <QList>
#include <QObject>
#include <QString>

// The XMP sidecars of a run's photos, when the run writes them (CopyOptions::writeXmp):
// the whole caption as the title (and as the description too when the file's name does
// not hold it whole: cut to fit, or cleaned of characters a name cannot hold), the photo
// page's address as the source, the album's address as the relation, and the account and
// album. A photo saved by the run gets its sidecar as soon as it is in place; a photo the
// history knew gets one beside the file the history recorded for it, when that file is
// in the photo's album folder and has no sidecar yet. A sidecar that is there is never
// replaced, and the photos' own files are never opened.
class PhotoSidecars : public QObject {
    Q_OBJECT
public:
    // `options` are the run's own and outlive the sidecars.
    explicit PhotoSidecars(const CopyOptions &options, QObject *parent = nullptr);

    // The entry is done: saved now (its savedPath set), or known to the history.
    void photoDone(const CopyEntry &entry);
    // Writes the sidecars of the known photos noted so far, looking their recorded files
    // up in the history in one go. Called once the run's history rows are committed.
    void writeForKnown();

Q_SIGNALS:
    // A sidecar could not be written (the photo stays saved).
    void logLine(const QString &line);

private:
    XmpSidecar::Fields fieldsOf(const CopyEntry &entry) const;
    void write(const QString &photoPath, const CopyEntry &entry);
    bool isInAlbumFolder(const QString &file, const CopyEntry &entry) const;

    const CopyOptions &m_options;
    QList<CopyEntry> m_known; // done without a request, waiting for writeForKnown()
};
