#include "ListingError.h"

namespace ListingError {

QString Message(const AccountListing::Listing &listing)
{
    switch (listing.failure) {
    case AccountListing::Failure::Unreachable:
        return QStringLiteral("無法連線到相簿網站：%1").arg(listing.cause);
    case AccountListing::Failure::NoSuchAccount:
        return QStringLiteral("查無此帳號：%1").arg(listing.account);
    case AccountListing::Failure::NoAlbums:
    case AccountListing::Failure::None:
        break;
    }
    return QStringLiteral("找不到任何相簿：%1").arg(listing.account);
}

} // namespace ListingError
