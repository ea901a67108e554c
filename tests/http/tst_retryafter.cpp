/*
 * Checks that RetryAfter::milliseconds turns a Retry-After value into a delay in milliseconds,
 * read against a fixed clock. A count of seconds is multiplied by 1000, so "2" gives 2000, and
 * blanks around it are ignored. A date gives the time left until it, and a date already past gives
 * 0. A value that is negative, made of words or empty gives no delay at all.
 */
#include "http/RetryAfter.h"

#include <QtTest>

#include <optional>

class TestRetryAfter : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void milliseconds_data();
    void milliseconds();
};

void TestRetryAfter::milliseconds_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<std::optional<int>>("expected");

    QTest::newRow("seconds") << QByteArray("2") << std::optional<int>(2000);
    QTest::newRow("seconds with blanks") << QByteArray(" 120 ") << std::optional<int>(120000);
    QTest::newRow("zero") << QByteArray("0") << std::optional<int>(0);
    // 86400 s would be 86400000 ms; the row expects the delay held at RetryAfter::LongestMs
    // instead.
    QTest::newRow("cut to the longest")
        << QByteArray("86400") << std::optional<int>(RetryAfter::LongestMs);
    QTest::newRow("date 90 s ahead")
        << QByteArray("Sun, 13 Dec 2026 10:01:30 GMT") << std::optional<int>(90000);
    QTest::newRow("date past") << QByteArray("Sun, 13 Dec 2026 09:00:00 GMT")
                               << std::optional<int>(0);
    QTest::newRow("negative") << QByteArray("-5") << std::optional<int>();
    QTest::newRow("words") << QByteArray("soon") << std::optional<int>();
    QTest::newRow("empty") << QByteArray() << std::optional<int>();
}

void TestRetryAfter::milliseconds()
{
    QFETCH(QByteArray, value);
    QFETCH(std::optional<int>, expected);
    // The clock is fixed so that the date rows come out exact: 10:00 now and 10:01:30 ahead leave
    // 90 s, which is 90000 ms.
    const QDateTime now(QDate(2026, 12, 13), QTime(10, 0), Qt::UTC);
    QCOMPARE(RetryAfter::milliseconds(value, now), expected);
}

QTEST_GUILESS_MAIN(TestRetryAfter)
#include "tst_retryafter.moc"
