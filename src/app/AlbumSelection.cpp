#include "AlbumSelection.h"

#include "Form1.h"
#include "StreamPic.h"
#include "http/HttpFun.h"
#include "site/AlbumListReader.h"

#include <QPixmap>

namespace AlbumSelection {

namespace {

// The AlbumFace entry of an album whose cover (or its absence) is held in CoverCache.
const QString CoverHeld = QStringLiteral("@");

// The album list's current entry; -1 when there is none.
int currentAlbum(const Form1 &form)
{
    const int k = form.List1->currentRow();
    return k >= 0 && k < form.List1->count() ? k : -1;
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

// Fetches album k's cover, keeps it in slot k of the cache and shows it. While the bytes
// come in, other clicks (or a new listing) may run: the result still goes to album k,
// unless album k's cover entry changed meanwhile (a new listing replaced the lists, or a
// click in between already fetched this cover); then it is dropped and false returned.
bool fetchCover(Form1 &form, int k)
{
    const QString address = form.AlbumFace.Item(k);
    // Without cover addresses there is nothing to ask for.
    const QByteArray bytes = address.isEmpty() ? QByteArray() : HttpFun::HttpGetBytes(address);
    if (form.AlbumFace.Item(k) != address)
        return false;
    const std::optional<QImage> picture =
        bytes.isEmpty() ? std::nullopt : StreamPic::PictureFromBytes(bytes);
    if (k < form.CoverCache.size())
        form.CoverCache[k] = picture;
    form.AlbumFace.Replace(k, CoverHeld);
    showPreview(form, picture);
    return true;
}

// Album k's password into the box (which stores it again, unchanged); the box is open
// for a locked album only.
void showPassword(Form1 &form, int k)
{
    form.PassText->setText(form.AlbumPass.Item(k));
    const bool locked = AlbumFun::IsLockedTitle(form.List1->item(k)->text());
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
    if (form.AlbumFace.Item(k) == CoverHeld)
        showPreview(form, form.CoverCache.value(k));
    else if (!fetchCover(form, k))
        return;
    // A click during the fetch has set the password box for the album current now;
    // filling it with album k's password would store that under the other album.
    if (currentAlbum(form) == k)
        showPassword(form, k);
}

void OnPasswordChange(Form1 &form)
{
    const int k = currentAlbum(form);
    if (k >= 0)
        form.AlbumPass.Replace(k, form.PassText->text());
}

} // namespace AlbumSelection
