#include "AlbumPages.h"

#include "PageAccess.h"

namespace AlbumPages {

namespace {

constexpr int RecountEvery = 10;

bool LinksPage(const QString &albumText, int page)
{
    return albumText.contains(QStringLiteral("&page=") + QString::number(page));
}

} // namespace

int LastLinkedPage(const QString &albumText, int lastPage)
{
    for (int page = 2; page <= MaxPages && LinksPage(albumText, page); ++page)
        lastPage = page;
    return lastPage;
}

QString ReadAlbumText(const PageSource &page)
{
    QString albumText = page(1);
    int lastPage = LastLinkedPage(albumText, 1);
    for (int n = 2; n <= lastPage; ++n) {
        const QString pageText = page(n);
        // Page n itself is not counted yet: it joins the text after the recount.
        if (n % RecountEvery == 0)
            lastPage = LastLinkedPage(albumText, lastPage);
        albumText += pageText;
    }
    return albumText;
}

QString ReadAlbumText(const QString &albumAddress)
{
    return ReadAlbumText([&albumAddress](int page) {
        return page == 1 ? AlbumFun::GetPageText(albumAddress)
                         : AlbumFun::GetNumberedPage(albumAddress, page);
    });
}

} // namespace AlbumPages
