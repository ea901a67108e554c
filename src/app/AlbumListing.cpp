#include "AlbumListing.h"

#include "AccountBox.h"
#include "ActivityLog.h"
#include "DCFun.h"
#include "HeldControls.h"
#include "ListedAlbums.h"
#include "run/AccountReader.h"

#include <QPushButton>

#include <memory>

namespace AlbumListing {

namespace {

// The colour left out when the window's picture is drawn on the log.
const QColor PictureBackground(0, 0, 255);

// Whether the text is the date as year, month and day without separators.
bool isDate(const QDate &date, const QString &text)
{
    return text == date.toString(QStringLiteral("yyyyMMdd"));
}

// What the log says after "找不到任何相簿": why no album came, when the site says it or the
// list did not arrive.
void logCause(ActivityLog &log, const AccountListing::Listing &listing)
{
    if (listing.failure == AccountListing::Failure::Unreachable)
        log.Logit(QStringLiteral("無法連線：") + listing.cause);
    else if (listing.failure == AccountListing::Failure::NoSuchAccount)
        log.Logit(QStringLiteral("查無此帳號：") + listing.account);
}

// One entry per album in the album list, the listing kept beside it; the album step
// opens once albums are listed. A history that could not be opened or read is left
// alone for the rest of the listing: the albums are listed as without the file.
void showListing(const Controls &controls, const AccountListing::Listing &listing)
{
    if (const QString said = AccountListing::historyMessage(listing.history); !said.isEmpty())
        controls.log->Logit(said);
    if (listing.albums.isEmpty()) {
        controls.log->Logit(QStringLiteral("找不到任何相簿"));
        logCause(*controls.log, listing);
        return;
    }
    controls.albums->show(listing);
    HeldControls::open(controls.albumList);
    HeldControls::open(controls.start);
}

} // namespace

void run(const Controls &controls, const QDate &today, const QImage &picture)
{
    const QString account = controls.account->text();
    if (isDate(today, account)) {
        DCFun::DrawPictureTransparent(controls.log, picture, PictureBackground, 0, 0, 0, 0);
        return;
    }
    // Account names outside the lengths the listing takes are refused without a word.
    if (!AccountListing::isListable(account))
        return;
    // Only the account step is held while the pages are read: the other buttons stay
    // usable, and the list is filled only after the last page is in.
    controls.albums->clear();
    auto held = std::make_shared<HeldControls>(
        std::initializer_list<QWidget *>{controls.account, controls.list});
    // The window owns the reader: closing it ends the listing.
    auto *reader = new AccountReader(controls.site, controls.account->window());
    QObject::connect(reader, &AccountReader::listed, reader,
                     [controls, reader, held](const AccountListing::Listing &listing) {
                         reader->deleteLater();
                         showListing(controls, listing);
                         held->release();
                     });
    reader->listAlbums(account, controls.history);
}

} // namespace AlbumListing
