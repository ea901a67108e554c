#pragma once

#include "base/ContentHash.h"

#include <QByteArray>
#include <QMultiHash>
#include <QString>

class RunHistory;

// Photos stored once: a photo whose bytes equal those of a photo already saved in the
// account folder (by this run, or by an earlier one that the history recorded) becomes a
// further name of that file, a hard link, rather than a second copy.
class DuplicateLinks {
public:
    DuplicateLinks(const QString &targetFolder, const QString &account);

    // Makes the free name `name` a hard link to a file of the account folder that holds
    // exactly `content`. Each candidate is hashed again first: a file changed since it
    // was recorded is never linked to. False when there is none, or no link can be made
    // there (a file system without hard links): the photo then gets a file of its own.
    bool link(const ContentDigest &content, const QString &name, RunHistory *history);
    // The run saved a file of its own with this content.
    void saved(const ContentDigest &content, const QString &file);

private:
    bool holds(const QString &file, const ContentDigest &content) const;

    QString m_targetFolder;
    QString m_account;
    QMultiHash<QByteArray, QString> m_saved; // hash -> files this run saved
};
