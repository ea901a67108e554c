#include "TestFiles.h"

#include "db/DBFun.h"
#include "db/HistorySwap.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sqlite3.h>

namespace {

// A connection of the test's own, as another run's history holds one.
class Writer {
public:
    explicit Writer(const QString &path)
    {
        sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr);
    }
    ~Writer() { sqlite3_close_v2(m_db); }
    Writer(const Writer &) = delete;
    Writer &operator=(const Writer &) = delete;

    // Commits one account row at once, without waiting for a lock.
    bool commitAccount(const char *name)
    {
        const QByteArray statement =
            QByteArray("INSERT INTO UserList (AccountName) VALUES ('") + name + "')";
        return sqlite3_exec(m_db, statement.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    }

private:
    sqlite3 *m_db = nullptr;
};

// The account names in the file, in the order they were added.
QStringList accounts(const QString &path)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *statement = nullptr;
    QStringList names;
    if (sqlite3_prepare_v2(db, "SELECT AccountName FROM UserList ORDER BY AutoID", -1, &statement,
                           nullptr) == SQLITE_OK) {
        while (sqlite3_step(statement) == SQLITE_ROW)
            names << QString::fromUtf8(
                reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)));
    }
    sqlite3_finalize(statement);
    sqlite3_close_v2(db);
    return names;
}

} // namespace

class HistorySwapTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void batchCommittedDuringTheResetIsKept();
};

// Another run commits a batch while the reset is between keeping the old history and
// putting the fresh one in: the batch is held off until the fresh history is in place,
// and then lands there; nothing is lost between the two files.
void HistorySwapTest::batchCommittedDuringTheResetIsKept()
{
    QTemporaryDir dir;
    const QString live = dir.filePath(QStringLiteral("UserDB.dat"));
    const QString fresh = dir.filePath(QStringLiteral("fresh.dat"));
    const QString kept = live + QStringLiteral(".bak");
    QVERIFY(DBFun::CreateSchema(live) && DBFun::CreateSchema(fresh));
    Writer run(live);
    QVERIFY(run.commitAccount("Before"));
    Writer maker(fresh);
    QVERIFY(maker.commitAccount("Fresh"));

    bool committedBetween = true;
    QString why;
    const HistorySwap::Outcome outcome = HistorySwap::swap(
        fresh, live, kept, 200, &why, [&] { committedBetween = run.commitAccount("Between"); });
    QCOMPARE(outcome, HistorySwap::Outcome::Swapped);
    QVERIFY(!committedBetween);
    QVERIFY(run.commitAccount("Between"));

    QCOMPARE(accounts(kept), QStringList{"Before"});
    QCOMPARE(accounts(live), (QStringList{"Fresh", "Between"}));
}

QTEST_GUILESS_MAIN(HistorySwapTest)
#include "tst_historyswap.moc"
