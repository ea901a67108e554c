#pragma once

#include <QSqlDatabase>
#include <QString>

class QSqlError;

// One SQLite connection to a history file under a name of its own, closed and removed
// again when the object goes. The file is named by a URI whose mode says whether SQLite
// may create it, so a missing history is never made by accident. Closing a connection
// with a transaction still open rolls that transaction back.
//
// Queries made on the connection must be gone before the object is.
class HistoryConnection {
public:
    enum class Access {
        ReadWrite, // an existing file only
        ReadOnly,  // an existing file, never written
        Create,    // made when absent
    };

    // `busyTimeoutMs` is how long a statement waits for a lock held by another
    // connection before it fails as busy.
    HistoryConnection(const QString &path, Access access, int busyTimeoutMs);
    ~HistoryConnection();

    HistoryConnection(const HistoryConnection &) = delete;
    HistoryConnection &operator=(const HistoryConnection &) = delete;

    bool isOpen() const { return m_open; }
    QSqlDatabase database() const;

    // Whether the error says that another connection holds a lock on the file.
    static bool isBusy(const QSqlError &error);

private:
    QString m_name;
    bool m_open = false;
};
