/*
 * Builds the address of each page of an account's album list.
 */
#include "PageAccess.h"

#include "SiteAddresses.h"

namespace AlbumFun {

QString albumListPageAddress(const QString &account, int page)
{
    // Page 0 and negative pages also get page 1's address.
    if (page <= 1)
        return QLatin1String(SiteAddresses::MakerService) + QStringLiteral("/Pixhaven/?") + account;
    return SiteAddresses::mainSite() + QStringLiteral("/album/") + account +
           QStringLiteral("&page=") + QString::number(page);
}

} // namespace AlbumFun
