#include "AlbumListing.h"

#include "DCFun.h"
#include "Form1.h"
#include "HeldControls.h"
#include "run/AccountReader.h"

#include <memory>

namespace AlbumListing {

namespace {

// The colour left out when the window's picture is drawn on the log.
const QColor PictureBackground(0, 0, 255);

// Whether the text is today's date as year, month and day without separators.
bool isTodaysDate(const Form1 &form, const QString &text)
{
    return text == form.Today().toString(QStringLiteral("yyyyMMdd"));
}

void clearAlbumLists(Form1 &form)
{
    form.List1->clear();
    ++form.ListingSerial;
    form.Listed = {};
    form.Albums.clear();
}

// What the log says after "找不到任何相簿": why no album came, when the site says it or the
// list did not arrive.
void logCause(Form1 &form, const AccountListing::Listing &listing)
{
    if (listing.failure == AccountListing::Failure::Unreachable)
        form.Logit(QStringLiteral("無法連線：") + listing.cause);
    else if (listing.failure == AccountListing::Failure::NoSuchAccount)
        form.Logit(AccountListing::NoSuchAccountText + QStringLiteral("：") + listing.account);
}

// One entry per album in the album list, the listing kept beside it; the album step
// opens once albums are listed. A history that could not be opened or read is left
// alone for the rest of the listing: the albums are listed as without the file.
void showListing(Form1 &form, const AccountListing::Listing &listing)
{
    if (listing.history == AccountListing::History::Failed)
        form.Logit(AccountListing::HistoryFailedMessage);
    if (listing.albums.isEmpty()) {
        form.Logit(QStringLiteral("找不到任何相簿"));
        logCause(form, listing);
        return;
    }
    form.Listed = listing;
    form.Albums = QList<Form1::AlbumEntry>(listing.albums.size());
    for (const AccountListing::Album &album : listing.albums)
        form.List1->addItem(album.title);
    form.List1->setEnabled(true);
    form.Command1->setEnabled(true);
}

} // namespace

void Run(Form1 &form)
{
    const QString account = form.Text1->text();
    if (isTodaysDate(form, account)) {
        DCFun::DrawPictureTransparent(form.List3, form.Image1, PictureBackground, 0, 0, 0, 0);
        return;
    }
    // Account names outside the lengths the listing takes are refused without a word.
    if (!AccountListing::IsListable(account))
        return;
    // Only the account step is held while the pages are read: the other buttons stay
    // usable, and the list is filled only after the last page is in.
    clearAlbumLists(form);
    auto held = std::make_shared<HeldControls>(
        std::initializer_list<QWidget *>{form.Text1, form.Command2});
    auto *reader = new AccountReader(&form);
    QObject::connect(reader, &AccountReader::listed, &form,
                     [&form, reader, held](const AccountListing::Listing &listing) {
                         reader->deleteLater();
                         showListing(form, listing);
                         held->release();
                     });
    reader->listAlbums(account);
}

} // namespace AlbumListing
