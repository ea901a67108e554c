#include "AlbumListing.h"

#include "DCFun.h"
#include "Form1.h"
#include "run/AccountListing.h"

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
    form.List2.Clear();
    form.List6.Clear();
    form.AlbumFace.Clear();
    form.AlbumPass.Clear();
}

// Registers the account and its albums while the history database is there, and gives
// List6 one key per album. A history that cannot be opened or read is left alone for the
// rest of the listing: the albums are listed as without the file, with no keys at all.
void registerAlbums(Form1 &form, const QString &account, const QList<AccountListing::Album> &albums)
{
    const AccountListing::Registration registration = AccountListing::Register(account, albums);
    form.DatabaseInUse = registration.history == AccountListing::History::InUse;
    if (registration.history == AccountListing::History::Failed)
        form.Logit(AccountListing::HistoryFailedMessage);
    for (const QString &key : registration.keys)
        form.List6.Append(key);
}

// One entry per album in every album list; covers only when the list gives them.
void fillAlbumLists(Form1 &form, const QString &account, const QList<AccountListing::Album> &albums)
{
    registerAlbums(form, account, albums);
    for (const AccountListing::Album &album : albums) {
        form.List1->addItem(album.title);
        form.List2.Append(album.address);
        if (!album.cover.isEmpty())
            form.AlbumFace.Append(album.cover);
        form.AlbumPass.Append(QString());
    }
}

// The album step opens once albums are listed; the covers of an earlier listing go.
void openAlbumStep(Form1 &form)
{
    form.CoverCache = QList<std::optional<QImage>>(form.List1->count());
    form.List1->setEnabled(true);
    form.Command1->setEnabled(true);
}

void listAlbums(Form1 &form, const QString &account)
{
    clearAlbumLists(form);
    const QList<AccountListing::Album> albums = AccountListing::ReadAlbums(account);
    if (!albums.isEmpty())
        fillAlbumLists(form, account, albums);
    else
        form.Logit(QStringLiteral("找不到任何相簿"));
    if (form.List1->count() > 0)
        openAlbumStep(form);
}

} // namespace

void Run(Form1 &form)
{
    const QString account = form.Text1->text();
    if (isTodaysDate(form, account)) {
        DCFun::DrawPictureTransparent(form.List3, form.Image1, PictureBackground, 0, 0, 0, 0);
        return;
    }
    // Only the account step is closed while the pages are read: the other buttons stay
    // usable, and the lists are filled only after the last page is in. Account names
    // outside the lengths the listing takes are refused without a word.
    form.Text1->setEnabled(false);
    form.Command2->setEnabled(false);
    if (AccountListing::IsListable(account))
        listAlbums(form, account);
    form.Text1->setEnabled(true);
    form.Command2->setEnabled(true);
}

} // namespace AlbumListing
