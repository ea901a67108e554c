#include "AlbumSelection.h"

#include "Form1.h"
#include "StreamPic.h"
#include "http/Transfer.h"

#include <QPixmap>

namespace AlbumSelection {

namespace {

// The album list's current entry; -1 when there is none.
int currentAlbum(const Form1 &form)
{
    const int k = form.List1->currentRow();
    return k >= 0 && k < form.List1->count() && k < form.Albums.size() ? k : -1;
}

// Shows the picture in the preview at the picture's own size; nothing shows an empty
// preview. The preview lies over the activity log.
void showPreview(Form1 &form, const std::optional<QImage> &picture)
{
    if (picture) {
        form.Picture1->setPixmap(QPixmap::fromImage(*picture));
        form.Picture1->resize(picture->size());
    } else {
        form.Picture1->clear();
    }
    form.Picture1->show();
    form.Picture1->raise();
}

// Album k's password into the box, which is open for a locked album only.
void showPassword(Form1 &form, int k);

// Keeps album k's cover (or that none came), shows it, and fills the password box when
// album k is still the current one. The listing may have been replaced while the cover
// came, or a click in between fetched it already: then it is dropped.
void keepCover(Form1 &form, int k, int listing,
               const std::optional<QImage> &picture)
{
    if (listing != form.ListingSerial || k >= form.Albums.size() || form.Albums[k].coverFetched)
        return;
    form.Albums[k].coverFetched = true;
    form.Albums[k].cover = picture;
    showPreview(form, picture);
    if (currentAlbum(form) == k)
        showPassword(form, k);
}

// Fetches album k's cover; other clicks (or a new listing) may come before it is in.
// Covers come from addresses a page named, so they pass the address check, and a
// cover may hold only Transfer::MaxCoverBytes.
void fetchCover(Form1 &form, int k)
{
    const int listing = form.ListingSerial;
    const QString address = form.Listed.albums[k].cover;
    // Without cover addresses there is nothing to ask for.
    if (address.isEmpty()) {
        keepCover(form, k, listing, std::nullopt);
        return;
    }
    auto *transfer = Transfer::Get(address, Transfer::Kind::Page, nullptr, &form);
    transfer->setBodyLimit(Transfer::MaxCoverBytes);
    QObject::connect(transfer, &Transfer::finished, &form, [&form, k, listing, transfer] {
        transfer->deleteLater();
        const bool arrived = transfer->succeeded() && !transfer->result().body.isEmpty();
        keepCover(form, k, listing,
                  arrived ? StreamPic::PictureFromBytes(transfer->result().body) : std::nullopt);
    });
}

// Album k's password into the box (which stores it again, unchanged); the box is open
// for a locked album only.
void showPassword(Form1 &form, int k)
{
    form.PassText->setText(form.Albums[k].password);
    const bool locked = form.Listed.albums[k].locked();
    form.PassText->setEnabled(locked);
    if (locked)
        form.PassText->setFocus(Qt::OtherFocusReason);
}

} // namespace

void OnAlbumClick(Form1 &form)
{
    const int k = currentAlbum(form);
    if (k < 0)
        return;
    if (!form.Albums[k].coverFetched) {
        fetchCover(form, k);
        return;
    }
    showPreview(form, form.Albums[k].cover);
    showPassword(form, k);
}

void OnPasswordChange(Form1 &form)
{
    const int k = currentAlbum(form);
    if (k >= 0)
        form.Albums[k].password = form.PassText->text();
}

} // namespace AlbumSelection
