#pragma once

#include "base/ContentHash.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The history's Photo rows as a whole, for checking them against the disk: read with
// their accounts and the contents recorded for them, forgotten by address so that the
// next copy fetches those photos again, and given the contents they lack.
namespace HistoryAudit {

struct Row {
    QString account;       // the account of the photo's album
    QString address;       // the photo's address
    QString fileName;      // the file it was saved as
    ContentDigest content; // what the file held when saved; none when not recorded
};

// Every Photo row of the history at `path`, of the accounts named (every row when none
// is; names match in any letter case), in the order they were added. nullopt when the
// file is not there or cannot be read as a history.
std::optional<QList<Row>> readRows(const QString &path, const QStringList &accounts);

// Deletes every Photo row of the addresses, and their contents, in one transaction.
// False when the history cannot be written; nothing is deleted then.
bool forget(const QString &path, const QStringList &addresses);

// Records the contents of the addresses' files (address -> content), making the hash
// table when the file has none, in one transaction. False when the history cannot be
// written; nothing is recorded then.
bool recordContents(const QString &path, const QHash<QString, ContentDigest> &contents);

} // namespace HistoryAudit
