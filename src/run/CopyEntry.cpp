#include "CopyEntry.h"

#include "AccountListing.h"

#include <algorithm>

void CopyOptions::copyFrom(const AccountListing::Listing &listing, const QList<int> &chosen,
                           const QList<QString> &passwords)
{
    site = listing.site;
    account = listing.account;
    albums.clear();
    for (const int index : chosen) {
        const AccountListing::Album &album = listing.albums.at(index);
        albums.append({album.title, album.address, passwords.value(index), album.key});
    }
    historyPath =
        listing.history == AccountListing::History::InUse ? listing.historyPath : QString();
}

// A page comes from the site's script, the slowest and costliest thing it serves: with a
// fixed number, half the requests, which leaves the other half to the photos of albums
// already read; measured, the number a run starts with, a pace any site bears.
int CopyOptions::pageSlots() const
{
    return jobs > 0 ? std::max(1, jobs / 2) : AdaptiveWindow::Start;
}
