#include "HistorySwap.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <sqlite3.h>

#include <functional>
#include <memory>

namespace HistorySwap {

namespace {

struct CloseConnection {
    void operator()(sqlite3 *db) const { sqlite3_close_v2(db); }
};
using Connection = std::unique_ptr<sqlite3, CloseConnection>;

// A connection to the file, waiting at most `lockWaitMs` for another one's lock; null
// when the file cannot be opened (*why then says why).
Connection open(const QString &path, int flags, int lockWaitMs, QString *why)
{
    sqlite3 *db = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, flags, nullptr);
    Connection connection(db);
    if (rc != SQLITE_OK) {
        *why = QStringLiteral("無法開啟資料庫檔案：%1").arg(QString::fromUtf8(sqlite3_errstr(rc)));
        return nullptr;
    }
    sqlite3_busy_timeout(db, lockWaitMs);
    return connection;
}

bool isBusy(int rc)
{
    const int primary = rc & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

// What a failed backup step comes to.
Outcome failure(int rc, QString *why)
{
    if (isBusy(rc)) {
        *why = QStringLiteral("資料庫正在使用中，請稍後再試");
        return Outcome::Busy;
    }
    if (rc == SQLITE_NOTADB || (rc & 0xff) == SQLITE_CORRUPT) {
        *why = QStringLiteral("資料庫檔案已損壞");
        return Outcome::Unreadable;
    }
    *why = QStringLiteral("無法寫入資料庫檔案：%1").arg(QString::fromUtf8(sqlite3_errstr(rc)));
    return Outcome::Failed;
}

struct FinishBackup {
    void operator()(sqlite3_backup *backup) const { sqlite3_backup_finish(backup); }
};
using Backup = std::unique_ptr<sqlite3_backup, FinishBackup>;

// The old content, byte for byte, in a temporary file beside `kept`, to take its name
// once the swap is done; the temporary file goes with the object otherwise. Read while
// the swap holds the file's exclusive lock: no other connection is in the middle of a
// write, and none can commit until the fresh content is in.
bool copyAside(const QString &live, const QString &kept, QTemporaryFile &aside, QString *why)
{
    aside.setFileTemplate(kept + QStringLiteral(".XXXXXX"));
    QFile old(live);
    bool copied = aside.open() && old.open(QIODevice::ReadOnly);
    while (copied && !old.atEnd()) {
        const QByteArray chunk = old.read(1 << 20);
        copied = !chunk.isEmpty() && aside.write(chunk) == chunk.size();
    }
    if (!copied || !aside.flush()) {
        *why = QStringLiteral("無法建立備份檔：%1").arg(aside.errorString());
        return false;
    }
    aside.close();
    return true;
}

} // namespace

Outcome swap(const QString &source, const QString &live, const QString &kept, int lockWaitMs,
             QString *why, const std::function<void()> &whileLocked)
{
    const bool existed = QFileInfo::exists(live);
    const Connection from = open(source, SQLITE_OPEN_READONLY, lockWaitMs, why);
    const Connection to =
        from ? open(live, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, lockWaitMs, why) : nullptr;
    if (!to)
        return Outcome::Failed;
    const Backup backup(sqlite3_backup_init(to.get(), "main", from.get(), "main"));
    if (!backup) {
        *why =
            QStringLiteral("無法複製資料庫：%1").arg(QString::fromUtf8(sqlite3_errmsg(to.get())));
        return Outcome::Failed;
    }
    // A step of no pages takes the exclusive lock of the live file, waiting as its
    // connection allows, and holds it until the last step has copied everything in: the
    // old content is kept and replaced in one go.
    if (const int rc = sqlite3_backup_step(backup.get(), 0); rc != SQLITE_OK)
        return failure(rc, why);
    QTemporaryFile aside;
    if (existed && !kept.isEmpty() && !copyAside(live, kept, aside, why))
        return Outcome::Failed;
    if (whileLocked)
        whileLocked();
    if (const int rc = sqlite3_backup_step(backup.get(), -1); rc != SQLITE_DONE)
        return failure(rc, why);
    if (aside.fileName().isEmpty())
        return Outcome::Swapped;
    // The swap is done whatever becomes of the copy of the old content.
    QFile::remove(kept);
    if (aside.rename(kept))
        aside.setAutoRemove(false);
    return Outcome::Swapped;
}

} // namespace HistorySwap
