#include "CopyEntry.h"

#include "AccountListing.h"
#include "db/DBFun.h"

#include <algorithm>

void CopyOptions::copyFrom(const AccountListing::Listing &listing, const QList<int> &chosen,
                           const QList<QString> &passwords)
{
    account = listing.account;
    albums.clear();
    for (const int index : chosen) {
        const AccountListing::Album &album = listing.albums.at(index);
        albums.append({album.title, album.address, passwords.value(index), album.key});
    }
    historyPath =
        listing.history == AccountListing::History::InUse ? DBFun::DatabasePath() : QString();
}

// A page comes from the site's script, the slowest and costliest thing it serves; half the
// requests leaves the other half to the photos of albums already read.
int CopyOptions::pageSlots() const
{
    return std::max(1, (jobs > 0 ? jobs : AdaptiveWindow::Start) / 2);
}
