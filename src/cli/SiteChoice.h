#pragma once

#include "site/DefaultSite.h"

#include <memory>

// The album site every command of the command line works with.
namespace SiteChoice {

inline std::shared_ptr<const AlbumSite> site()
{
    return std::make_shared<DefaultSite>();
}

} // namespace SiteChoice
