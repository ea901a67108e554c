#pragma once

#include <QString>

// Fetching the album site's pages as text. The first page of an account's album list
// comes through the maker's service; every other page from the album site itself.
// Account names and addresses are joined in as they are. Every failure gives "".
namespace AlbumFun {

// The page at the address, decoded as UTF-8; "" for a page of more than
// HttpFun::PageBodyLimit bytes.
QString GetPageText(const QString &address);

// Page `page` of the account's album list (0 stands for 1).
QString GetAlbumListPage(const QString &account, int page);

// Page `page` of a paged address: address + "&page=" + page (0 stands for 1).
QString GetNumberedPage(const QString &address, int page);

} // namespace AlbumFun
