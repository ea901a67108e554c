#include "PageAccess.h"

#include "base/AlbumFun.h"
#include "http/HttpFun.h"
#include "http/SiteAddresses.h"

namespace AlbumFun {

QString GetPageText(const QString &address)
{
    return HttpFun::HttpGetText(address, QString());
}

QString GetAlbumListPage(const QString &account, int page)
{
    if (page == 0)
        page = 1;
    if (page == 1)
        return GetPageText(QLatin1String(SiteAddresses::MakerService) +
                           QStringLiteral("/Pixhaven/?") + account);
    return GetPageText(SiteAddresses::MainSite() + QStringLiteral("/album/") + account +
                       QStringLiteral("&page=") + QString::number(page));
}

QString GetNumberedPage(const QString &address, int page)
{
    if (page == 0)
        page = 1;
    return GetPageText(address + QStringLiteral("&page=") + QString::number(page));
}

} // namespace AlbumFun
