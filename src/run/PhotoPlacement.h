#pragma once

#include "CopyEntry.h"
#include "DuplicateLinks.h"
#include "PartialFiles.h"
#include "PhotoSidecars.h"
#include "base/HashWorker.h"
#include "http/Transfer.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <utility>

class SinkFile;
class RunHistory;

// Where a run's photos go and how they get there: the folders made once each (leftover
// temporary files of a killed run removed on the way), names given out in list order
// against the disk and the names already given out, every path kept inside the account
// folder, and a whole file moved into place together with its history row. A photo is
// hashed as it is written whenever the hash is of use: with a history, which records it,
// or when duplicates are linked.
class PhotoPlacement : public QObject {
    Q_OBJECT
public:
    explicit PhotoPlacement(const CopyOptions &options, QObject *parent = nullptr);
    ~PhotoPlacement() override;

    // Called with the addresses of the first entries, and again with those of every
    // entries added later. The first addresses open the history for the run and are
    // looked up at once, before the first photo, so that their lookups never wait for the
    // history's own commits; later ones are looked up as they come. Without a path, or
    // until there is an address to look up, the run copies without one. With
    // refetchMissing the files recorded for the addresses are read too.
    void lookUp(const QString &path, const QStringList &addresses);
    // Whether the history knows the address (a photo without an album key is never
    // recorded, so never known). With refetchMissing, a photo whose recorded file is
    // gone is not known: it is fetched again, into that name (reserveName).
    bool isKnown(const QString &address, const QString &albumKey);
    // Whether a photo of this album key is known once it is saved: the run has a
    // history that is still in use.
    bool remembers(const QString &albumKey) const;
    // Keeps every part still kept for a later run (giveUp), commits the rows not yet
    // written and closes the history; then the photos it knew get the sidecars they lack
    // (PhotoSidecars).
    void closeHistory();

    // Whether the path lies inside the run's account folder.
    bool isInside(const QString &path) const;

    // Makes the folder the first time the run needs it; false when it cannot be made
    // (writeFailure() then says why).
    bool makeFolder(const QString &folder);

    // The first name free both on the disk and among the names of this run, so that with
    // several requests in flight the photos get the names they would get one at a time.
    // A name the file system would not take gives way to "Noname.jpg" beside it. A photo
    // fetched again for its missing file gets the name the history recorded.
    QString reserveName(const QString &path, const QString &address = QString());

    // The temporary file of the photo that is to get the name: the part of its body kept
    // from an earlier try or run, to be continued (PartialFiles), or made anew (a link
    // left at its name is never written through), hashing what is written when that is of
    // use; null when it cannot be made.
    std::unique_ptr<SinkFile> openTemporary(const QString &name, const QString &address);
    // The request for the photo's body into its temporary file: the rest of a kept part,
    // or the whole body.
    Transfer *request(const QString &address, SinkFile &file) const
    {
        return m_parts.request(address, file);
    }
    // The entry's try ended without its photo (or was cancelled): what arrived is kept for
    // the next try when it may be continued, else the temporary file goes.
    void drop(const CopyEntry &entry, SinkFile &file, const Transfer::Result &result)
    {
        m_parts.keepOrRemove(entry, file, result);
    }
    // The photo that was to get the name is not tried again in this run: the part kept
    // of it waits for a later run (noted in the history's journal), or goes.
    void giveUp(const QString &name);

    // With skipExisting, a photo whose planned path (or one of its numbered names) is on
    // the disk already, at the length the reply announces, ends as soon as the headers
    // are in; keep() then takes that file for the photo, each file for one photo only.
    void watch(Transfer &transfer, const QString &path) const;

    // Keeps the entry's reply when it is its photo: a whole reply with a success status
    // whose body begins as a picture or a media file (ImageCheck::IsPictureOrMedia, the
    // rule verify checks saved files by; an error page sent with status 200 is not). The temporary
    // file is moved into its name and recorded under the entry's album key (none: not recorded);
    // the pending note comes first, so a run killed between the rename and the history's commit
    // still gets the row. The entry's savedPath is set; false when the reply is not kept, with the
    // entry's failure saying why. The temporary `file` is closed first; a photo is kept only when
    // every byte that arrived is on the disk (closeWhole).
    bool keep(CopyEntry &entry, const Transfer::Result &result, SinkFile &file);

    // The failure that ends the run, with the folder and the system's reason, once: a
    // folder that could not be made or vanished, or a photo's file that the disk (or
    // the quota) had no room for. Empty when the last step had none.
    QString takeWriteFailure() { return std::exchange(m_writeFailure, QString()); }

    // The entry is done, saved or known to the history: its XMP sidecar, when the run
    // writes them (PhotoSidecars).
    void photoDone(const CopyEntry &entry) { m_sidecars.photoDone(entry); }

Q_SIGNALS:
    // Said once when the history can no longer be written or used, for every sidecar that
    // could not be written, and for a photo whose recorded file lies outside the account
    // folder (refetchMissing).
    void logLine(const QString &line);

private:
    void onHistoryState(int state);
    bool closeWhole(SinkFile &file, const Transfer::Result &result);
    void takeFromDisk(CopyEntry &entry, const QString &file);
    QString moveIntoPlace(const QString &temporary, const QString &address, const QString &albumKey,
                          const ContentDigest &content);
    bool place(const QString &temporary, const QString &name, const ContentDigest &content);

    // The files at the path and its numbered names that no photo of the run took yet.
    QStringList unclaimedFiles(const QString &path) const;

    QString m_targetFolder;
    QString m_account;
    bool m_refetchMissing;
    bool m_skipExisting;
    bool m_hashing;
    // Hashes the photos' bytes past their first few, beside the thread that receives them.
    std::shared_ptr<HashWorker> m_hashWorker = std::make_shared<HashWorker>();
    QString m_writeFailure;
    QSet<QString> m_claimed; // skipExisting: files taken for photos
    QSet<QString> m_madeFolders;
    QSet<QString> m_reservedNames;
    std::unique_ptr<RunHistory> m_history;
    bool m_historyOpened = false;
    PhotoSidecars m_sidecars;
    PartialFiles m_parts;
    std::optional<DuplicateLinks> m_links; // only when duplicates are linked
    QHash<QString, QString> m_recorded;    // refetchMissing: address -> its recorded file
    QHash<QString, QString> m_refetched;   // address -> the missing file it goes back to
};
