#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The history's Photo rows as a whole, for checking them against the disk: read with
// their accounts, and forgotten by address so that the next copy fetches those photos
// again.
namespace HistoryAudit {

struct Row {
    QString account;  // the account of the photo's album
    QString address;  // the photo's address
    QString fileName; // the file it was saved as
};

// Every Photo row of the history at `path`, of the accounts named (every row when none
// is; names match in any letter case), in the order they were added. nullopt when the
// file is not there or cannot be read as a history.
std::optional<QList<Row>> ReadRows(const QString &path, const QStringList &accounts);

// Deletes every Photo row of the addresses, in one transaction. False when the history
// cannot be written; nothing is deleted then.
bool Forget(const QString &path, const QStringList &addresses);

} // namespace HistoryAudit
