#pragma once

#include "run/AccountListing.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Which of the listed albums the command line names. A name of decimal digits is an
// album's number (1 for the first listed) when there is an album of that number;
// otherwise a name is an exact title, as listed or without the lock mark.
namespace AlbumChoice {

// The positions (from 0) of the albums the name stands for; empty when none.
QList<int> find(const QList<AccountListing::Album> &albums, const QString &name);

// The positions of the albums named, in list order and each once; every album when
// no name is given. nullopt when a name stands for no album, with *error saying which.
std::optional<QList<int>> select(const QList<AccountListing::Album> &albums,
                                 const QStringList &names, QString *error);

// The title as listed without the lock mark.
QString unmarked(const QString &title);

} // namespace AlbumChoice
