/*
 * Maps command-line album names to listing positions. find tries a name first as a number from 1,
 * then as a title, and select merges all names into one ordered set.
 */
#include "AlbumChoice.h"

#include "site/AlbumListReader.h"

#include <algorithm>

namespace AlbumChoice {

namespace {

bool isNumber(const QString &name)
{
    return !name.isEmpty() &&
           std::all_of(name.cbegin(), name.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

} // namespace

QString unmarked(const QString &title)
{
    return AlbumFun::unmarkedTitle(title);
}

QList<int> find(const QList<AccountListing::Album> &albums, const QString &name)
{
    if (isNumber(name)) {
        bool fits = false;
        // A digit run too long for int fails to convert and, like an out-of-range number, falls
        // through to the title search. With five albums, "7" looks for an album titled 7.
        const int number = name.toInt(&fits);
        if (fits && number >= 1 && number <= albums.size())
            return {number - 1};
    }
    QList<int> found;
    for (int i = 0; i < albums.size(); ++i) {
        if (albums[i].title == name || unmarked(albums[i].title) == name)
            found.append(i);
    }
    return found;
}

std::optional<QList<int>> select(const QList<AccountListing::Album> &albums,
                                 const QStringList &names, QString *error)
{
    // Every flag starts true when no name is given, so all albums are chosen. One flag per
    // position drops duplicates and keeps list order.
    QList<bool> chosen(albums.size(), names.isEmpty());
    for (const QString &name : names) {
        const QList<int> found = find(albums, name);
        if (found.isEmpty()) {
            *error = QStringLiteral("帳號沒有這本相簿：%1").arg(name);
            return std::nullopt;
        }
        for (int index : found)
            chosen[index] = true;
    }
    QList<int> selected;
    for (int i = 0; i < albums.size(); ++i) {
        if (chosen[i])
            selected.append(i);
    }
    return selected;
}

} // namespace AlbumChoice
