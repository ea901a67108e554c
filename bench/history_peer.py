#!/usr/bin/env python3
"""The peer of the history benchmarks: Python's sqlite3 doing the same work as the
program on the same file, on one open connection with the statements it caches.

  history_peer.py lookup <database> <rows> <lookups> <passes>
      hits and misses of the indexed Photo lookup; prints "<hit µs> <miss µs>"
  history_peer.py insert <database> <first> <count> <passes>
      Photo rows added in transactions of 100 rows; prints "<µs per row>"
  history_peer.py albums <database> <account> <count> <renamed>
      a listing's albums found or added and renamed in one transaction, titled
      "Album <n>", or "Album <n> renamed" when <renamed> is 1; prints "<µs per album>"

Addresses and album numbers are made as the benchmarks make them. Lookups and inserts
are timed over several passes, as the benchmarks time theirs, and the median is printed.
"""
import sqlite3
import statistics
import sys
import time

LOOKUP = "SELECT 1 FROM Photo WHERE URL = ? LIMIT 1"
INSERT = ("INSERT INTO Photo (AlbumAutoID, URL, FileName) SELECT ?, ?, ? "
          "WHERE NOT EXISTS (SELECT 1 FROM Photo WHERE URL = ?)")
FIND_ALBUM = ("SELECT AutoID, AlbumName FROM Album WHERE UserID = ? AND AlbumID = ? "
              "ORDER BY AutoID LIMIT 1")
ADD_ALBUM = "INSERT INTO Album (UserID, AlbumID, AlbumName) VALUES (?, ?, ?)"
RENAME_ALBUM = "UPDATE Album SET AlbumName = ? WHERE AutoID = ?"


def address(row):
    return "http://s%d.pic.photoalbum.test/photo/%d.jpg" % (row % 9 + 1, row)


def per_call(function, arguments):
    start = time.perf_counter()
    for argument in arguments:
        function(argument)
    return (time.perf_counter() - start) * 1e6 / len(arguments)


def lookup_pass(rows, lookups, number, known):
    span = range(number * lookups, (number + 1) * lookups)
    return [address(i * 7919 % rows if known else rows + 1000000000 + i) for i in span]


def lookup(database, rows, lookups, passes):
    connection = sqlite3.connect(database, isolation_level=None)
    find = lambda url: connection.execute(LOOKUP, (url,)).fetchone()

    def median(known):
        per_call(find, lookup_pass(rows, lookups, 0, known))
        return statistics.median(per_call(find, lookup_pass(rows, lookups, number, known))
                                 for number in range(1, passes + 1))

    print("%.2f %.2f" % (median(True), median(False)))


def insert(database, first, count, passes):
    connection = sqlite3.connect(database, isolation_level=None)

    def run(first):
        rows = [("7", address(first + i), "/d/%d.jpg" % (first + i), address(first + i))
                for i in range(count)]
        start = time.perf_counter()
        for batch in range(0, count, 100):
            connection.execute("BEGIN IMMEDIATE")
            for row in rows[batch:batch + 100]:
                connection.execute(INSERT, row)
            connection.execute("COMMIT")
        return (time.perf_counter() - start) * 1e6 / count

    print("%.2f" % statistics.median(run(first + i * count) for i in range(passes)))


def albums(database, account, count, renamed):
    connection = sqlite3.connect(database, isolation_level=None)
    suffix = " renamed" if renamed else ""
    listed = [(number, "Album %d%s" % (number, suffix)) for number in range(1, count + 1)]
    start = time.perf_counter()
    connection.execute("BEGIN")
    for number, title in listed:
        found = connection.execute(FIND_ALBUM, (account, number)).fetchone()
        if found is None:
            connection.execute(ADD_ALBUM, (account, number, title))
        elif found[1] != title:
            connection.execute(RENAME_ALBUM, (title, found[0]))
    connection.execute("COMMIT")
    print("%.2f" % ((time.perf_counter() - start) * 1e6 / count))


if __name__ == "__main__":
    command, database = sys.argv[1], sys.argv[2]
    numbers = [int(argument) for argument in sys.argv[3:]]
    {"lookup": lookup, "insert": insert, "albums": albums}[command](database, *numbers)
