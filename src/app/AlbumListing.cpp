#include "AlbumListing.h"

#include "DCFun.h"
#include "Form1.h"
#include "db/DBFun.h"
#include "site/AlbumFun.h"
#include "site/AlbumListReader.h"

namespace AlbumListing {

namespace {

// Account names outside these lengths are refused without a word.
constexpr int ShortestAccount = 2;
constexpr int LongestAccount = 12;

const QString BookKey = QStringLiteral("&book=");

// The colour left out when the window's picture is drawn on the log.
const QColor PictureBackground(0, 0, 255);

// Whether the text is today's date as year, month and day without separators.
bool isTodaysDate(const Form1 &form, const QString &text)
{
    return text == form.Today().toString(QStringLiteral("yyyyMMdd"));
}

// The album number of a page address: the leading decimal digits after the first
// "&book="; 0 when there are none or when they do not fit a 32-bit number.
int albumNumber(const QString &address)
{
    const qsizetype at = address.indexOf(BookKey);
    if (at < 0)
        return 0;
    const QStringView rest = QStringView(address).sliced(at + BookKey.size());
    qsizetype digits = 0;
    while (digits < rest.size() && rest[digits] >= u'0' && rest[digits] <= u'9')
        ++digits;
    bool fits = false;
    const int number = rest.first(digits).toInt(&fits);
    return fits ? number : 0;
}

void clearAlbumLists(Form1 &form)
{
    form.List1->clear();
    form.List2.Clear();
    form.List6.Clear();
    form.AlbumFace.Clear();
    form.AlbumPass.Clear();
}

// A history database that cannot be opened or read is left alone for the rest of the
// listing: the albums are listed as without the file, with no keys at all.
void giveUpDatabase(Form1 &form)
{
    form.Logit(QStringLiteral("資料庫 UserDB.dat 損壞或無法讀取，本次列表不使用資料庫"));
    form.DatabaseInUse = false;
    form.List6.Clear();
}

// Decides whether this listing uses the history database and registers the account
// there. Returns the account's key; 0 without the database.
int registerAccount(Form1 &form, const QString &account)
{
    form.DatabaseInUse = AlbumFun::FileExists(DBFun::DatabasePath());
    if (!form.DatabaseInUse)
        return 0;
    const std::optional<int> key = DBFun::RegisterAccount(account);
    if (!key) {
        giveUpDatabase(form);
        return 0;
    }
    return *key;
}

// Registers the albums in the history while the database is in use, all in one
// transaction, and gives List6 one entry per album: the key it is registered under, or
// an empty text for an album without a number to register it by (or, in a history that
// cannot be written, without a row).
void registerAlbums(Form1 &form, const QString &account, const QStringList &albums, int stride)
{
    const int accountKey = registerAccount(form, account);
    if (!form.DatabaseInUse)
        return;
    QList<DBFun::ListedAlbum> listed;
    listed.reserve(albums.size() / stride);
    for (qsizetype i = 0; i < albums.size(); i += stride)
        listed.append({albumNumber(albums.value(i + 1)), albums.value(i)});
    const std::optional<QStringList> keys = DBFun::RegisterAlbums(accountKey, listed);
    if (!keys) {
        giveUpDatabase(form);
        return;
    }
    for (const QString &key : *keys)
        form.List6.Append(key);
}

// One entry per album in every album list; the album list holds `stride` texts per
// album: title, page address and, with stride 3, cover address.
void fillAlbumLists(Form1 &form, const QString &account, const QStringList &albums, int stride)
{
    registerAlbums(form, account, albums, stride);
    for (qsizetype i = 0; i < albums.size(); i += stride) {
        form.List1->addItem(albums.value(i));
        form.List2.Append(albums.value(i + 1));
        if (stride == 3)
            form.AlbumFace.Append(albums.value(i + 2));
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
    int stride = 2;
    const QStringList albums = AlbumFun::GetAlbumList(account, stride);
    if (AlbumFun::IsFilledArray(albums))
        fillAlbumLists(form, account, albums, stride);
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
    // usable, and the lists are filled only after the last page is in.
    form.Text1->setEnabled(false);
    form.Command2->setEnabled(false);
    if (account.size() >= ShortestAccount && account.size() <= LongestAccount)
        listAlbums(form, account);
    form.Text1->setEnabled(true);
    form.Command2->setEnabled(true);
}

} // namespace AlbumListing
