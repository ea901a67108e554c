#include "HistorySwap.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <sqlite3.h>

#include <memory>

namespace HistorySwap {

namespace {

struct CloseConnection {
    void operator()(sqlite3 *db) const { sqlite3_close_v2(db); }
};
using Connection = std::unique_ptr<sqlite3, CloseConnection>;

// A connection to the file, waiting at most `lockWaitMs` for another one's lock; null
// when the file cannot be opened (*why then says why).
Connection Open(const QString &path, int flags, int lockWaitMs, QString *why)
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

bool IsBusy(int rc)
{
    const int primary = rc & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

// Copies the whole of `from` into `to` in one step: `to` is locked exclusively (waiting
// as its connection allows) until the copy is committed.
Outcome Copy(sqlite3 *from, sqlite3 *to, QString *why)
{
    sqlite3_backup *backup = sqlite3_backup_init(to, "main", from, "main");
    if (!backup) {
        *why = QStringLiteral("無法複製資料庫：%1").arg(QString::fromUtf8(sqlite3_errmsg(to)));
        return Outcome::Failed;
    }
    const int stepped = sqlite3_backup_step(backup, -1);
    const int finished = sqlite3_backup_finish(backup);
    if (stepped == SQLITE_DONE && finished == SQLITE_OK)
        return Outcome::Swapped;
    const int rc = stepped == SQLITE_DONE ? finished : stepped;
    if (IsBusy(rc)) {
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

// A copy of the database in a temporary file beside `kept`, to take its name once the
// swap is done; the temporary file goes with the object otherwise.
Outcome CopyAside(sqlite3 *live, const QString &kept, int lockWaitMs, QTemporaryFile &aside,
                  QString *why)
{
    aside.setFileTemplate(kept + QStringLiteral(".XXXXXX"));
    if (!aside.open()) {
        *why = QStringLiteral("無法建立備份檔：%1").arg(aside.errorString());
        return Outcome::Failed;
    }
    aside.close();
    const Connection copy = Open(aside.fileName(), SQLITE_OPEN_READWRITE, lockWaitMs, why);
    return copy ? Copy(live, copy.get(), why) : Outcome::Failed;
}

} // namespace

Outcome Swap(const QString &source, const QString &live, const QString &kept, int lockWaitMs,
             QString *why)
{
    const bool existed = QFileInfo::exists(live);
    const Connection from = Open(source, SQLITE_OPEN_READONLY, lockWaitMs, why);
    const Connection to =
        from ? Open(live, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, lockWaitMs, why) : nullptr;
    if (!to)
        return Outcome::Failed;
    QTemporaryFile aside;
    if (existed && !kept.isEmpty()) {
        const Outcome copied = CopyAside(to.get(), kept, lockWaitMs, aside, why);
        if (copied != Outcome::Swapped)
            return copied;
    }
    const Outcome swapped = Copy(from.get(), to.get(), why);
    if (swapped != Outcome::Swapped || aside.fileName().isEmpty())
        return swapped;
    // The swap is done whatever becomes of the copy of the old content.
    QFile::remove(kept);
    if (aside.rename(kept))
        aside.setAutoRemove(false);
    return Outcome::Swapped;
}

} // namespace HistorySwap
