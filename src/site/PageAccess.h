#pragma once

#include <QString>

// Where the album site's pages are. The first page of an account's album list comes
// through the maker's service; every other page from the album site itself. Account
// names are joined in as they are.
namespace AlbumFun {

// Page `page` of the account's album list (0 stands for 1).
QString albumListPageAddress(const QString &account, int page);

} // namespace AlbumFun
