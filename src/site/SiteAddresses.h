#pragma once

#include <QString>

// The one place that names the outside services. The ".test" names never resolve on
// the internet; the bundled demo site answers them when it is the program's proxy.
namespace SiteAddresses {

// The album site: its main host (pages, forms), its picture host (icons; photos come
// from servers named "<something>." + PictureHost) and its domain.
inline constexpr char MainHost[] = "www.photoalbum.test";
inline constexpr char PictureHost[] = "pic.photoalbum.test";
inline constexpr char Domain[] = "photoalbum.test";

// The maker's web service; also its home page.
inline constexpr char MakerService[] = "http://pixhaven.maker.test";

inline QString mainSite()
{
    return QStringLiteral("http://") + QLatin1String(MainHost);
}
inline QString makerHomePage()
{
    return QLatin1String(MakerService) + QLatin1Char('/');
}

} // namespace SiteAddresses
