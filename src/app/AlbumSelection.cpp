#include "AlbumSelection.h"

#include "ListedAlbums.h"
#include "StreamPic.h"
#include "http/Transfer.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>

namespace AlbumSelection {

namespace {

// The album list's current entry; -1 when there is none.
int currentAlbum(const Controls &controls)
{
    const int k = controls.list->currentRow();
    return k >= 0 && k < controls.list->count() && k < controls.albums->count() ? k : -1;
}

// Shows the picture in the preview at the picture's own size; nothing shows an empty
// preview. The preview lies over the activity log.
void showPreview(const Controls &controls, const std::optional<QImage> &picture)
{
    if (picture) {
        controls.preview->setPixmap(QPixmap::fromImage(*picture));
        controls.preview->resize(picture->size());
    } else {
        controls.preview->clear();
    }
    controls.preview->show();
    controls.preview->raise();
}

// Album k's password into the box (which stores it again, unchanged); the box is open
// for a locked album only.
void showPassword(const Controls &controls, int k)
{
    controls.password->setText(controls.albums->entry(k).password);
    const bool locked = controls.albums->album(k).locked();
    controls.password->setEnabled(locked);
    if (locked)
        controls.password->setFocus(Qt::OtherFocusReason);
}

// Keeps album k's cover (or that none came), shows it, and fills the password box when
// album k is still the current one. The listing may have been replaced while the cover
// came, or a click in between fetched it already: then it is dropped. A cover that comes
// once the preview was put away for a run is kept but not shown: the log shows the run.
void keepCover(const Controls &controls, int k, int listing, int turn,
               const std::optional<QImage> &picture)
{
    ListedAlbums &albums = *controls.albums;
    if (listing != albums.serial() || k >= albums.count() || albums.entry(k).coverFetched)
        return;
    albums.entry(k).coverFetched = true;
    albums.entry(k).cover = picture;
    if (turn != albums.previewTurn())
        return;
    showPreview(controls, picture);
    if (currentAlbum(controls) == k)
        showPassword(controls, k);
}

// Fetches album k's cover; other clicks (or a new listing) may come before it is in.
// Covers come from addresses a page named, so they pass the address check, and a
// cover may hold only Transfer::MaxCoverBytes.
void fetchCover(const Controls &controls, int k)
{
    const int listing = controls.albums->serial();
    const int turn = controls.albums->previewTurn();
    const QString address = controls.albums->album(k).cover;
    // Without cover addresses there is nothing to ask for.
    if (address.isEmpty()) {
        keepCover(controls, k, listing, turn, std::nullopt);
        return;
    }
    // The window owns the request: closing it ends the fetch.
    auto *transfer = Transfer::get(address, Transfer::Kind::Page, nullptr, controls.list->window());
    transfer->setBodyLimit(Transfer::MaxCoverBytes);
    QObject::connect(
        transfer, &Transfer::finished, transfer, [controls, k, listing, turn, transfer] {
            transfer->deleteLater();
            const bool arrived = transfer->succeeded() && !transfer->result().body.isEmpty();
            keepCover(controls, k, listing, turn,
                      arrived ? StreamPic::PictureFromBytes(transfer->result().body)
                              : std::nullopt);
        });
}

} // namespace

void onAlbumClick(const Controls &controls)
{
    const int k = currentAlbum(controls);
    if (k < 0)
        return;
    if (!controls.albums->entry(k).coverFetched) {
        fetchCover(controls, k);
        return;
    }
    showPreview(controls, controls.albums->entry(k).cover);
    showPassword(controls, k);
}

void onPasswordChange(const Controls &controls)
{
    const int k = currentAlbum(controls);
    if (k >= 0)
        controls.albums->entry(k).password = controls.password->text();
}

} // namespace AlbumSelection
