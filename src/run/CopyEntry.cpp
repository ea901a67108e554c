#include "CopyEntry.h"

#include "AccountListing.h"
#include "db/DBFun.h"

void CopyOptions::copyFrom(const AccountListing::Listing &listing, const QList<int> &chosen,
                           const QList<QString> &passwords)
{
    account = listing.account;
    albums.clear();
    for (const int index : chosen) {
        const AccountListing::Album &album = listing.albums.at(index);
        albums.append({album.title, album.address, passwords.value(index), album.key});
    }
    historyPath = listing.history == AccountListing::History::InUse ? DBFun::DatabasePath()
                                                                    : QString();
}
