/*
 * Turns "album=password" text into a list of pairs and later maps that list onto an account's
 * listed albums. read fills m_given through add, file lines first and then the values, and assign
 * must come after it. assign walks the list in that order, so a later pair for an album overwrites
 * an earlier one.
 */
#include "AlbumPasswords.h"

#include "AlbumChoice.h"
#include "BoundedFile.h"

bool AlbumPasswords::read(const QString &file, const QStringList &values, QString *error)
{
    if (!file.isEmpty()) {
        const std::optional<QStringList> lines = BoundedFile::readLines(
            file, QStringLiteral("密碼檔"), BoundedFile::MaxPasswordBytes, error);
        if (!lines)
            return false;
        int number = 0;
        for (QString line : *lines) {
            ++number;
            // Lines are split only at "\n", so CRLF endings would otherwise leave a "\r" at the
            // end of the password.
            if (line.endsWith(u'\r'))
                line.chop(1);
            const QString where = QStringLiteral("密碼檔 %1 第 %2 行").arg(file).arg(number);
            // Blank lines are skipped, but number still counts them, so a message points at the
            // real line of the file.
            if (!line.isEmpty() && !add(line, error, where))
                return false;
        }
    }
    // The text itself is never repeated: it may be all password.
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (!add(values[i], error, QStringLiteral("第 %1 個 --password 的值").arg(i + 1)))
            return false;
    }
    return true;
}

bool AlbumPasswords::add(const QString &text, QString *error, const QString &where)
{
    const qsizetype equals = text.indexOf(u'=');
    // An index of -1 means no "=" at all and 0 means an empty album name, and both are rejected.
    // "Trip=a=b" gives album "Trip" and password "a=b".
    if (equals <= 0) {
        *error = QStringLiteral("%1 不是「相簿=密碼」的寫法").arg(where);
        return false;
    }
    m_given.append({text.left(equals), text.mid(equals + 1)});
    return true;
}

bool AlbumPasswords::assign(const QList<AccountListing::Album> &albums, QStringList *passwords,
                            QString *error) const
{
    *passwords = QStringList(albums.size());
    for (const Given &given : m_given) {
        const QList<int> found = AlbumChoice::find(albums, given.album);
        if (found.isEmpty()) {
            *error = QStringLiteral("密碼指定的相簿不存在：%1").arg(given.album);
            return false;
        }
        // find may return more than one index, and each of those albums gets the password.
        for (int index : found)
            (*passwords)[index] = given.password;
    }
    return true;
}
