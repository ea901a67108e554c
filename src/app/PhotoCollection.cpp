#include "PhotoCollection.h"

#include "Form1.h"
#include "http/HttpFun.h"
#include "http/URLStruct.h"
#include "settings/ProgramFile.h"
#include "site/AlbumFun.h"
#include "site/AlbumListReader.h"
#include "site/AlbumPages.h"
#include "site/PhotoNaming.h"
#include "site/PhotoPageReader.h"

#include <QCoreApplication>
#include <QStringList>

namespace PhotoCollection {

namespace {

QString Unmarked(const QString &title)
{
    return AlbumFun::ReplaceText(title, AlbumFun::LockMark, QString());
}

// Opens a locked album with its password. False (with the reason logged) when no
// password was typed or the site refused it; any other reply counts as accepted.
bool OpenLockedAlbum(Form1 &form, int album, const QString &title)
{
    const QString password = form.AlbumPass.Item(album);
    if (password.isEmpty()) {
        form.Logit(QStringLiteral("未輸入密碼-") + Unmarked(title));
        return false;
    }
    const QString reply = HttpFun::HttpPostAlbumPassword(form.List2.Item(album), password);
    if (reply.contains(QStringLiteral("Password is incorrect"))) {
        form.Logit(QStringLiteral("密碼錯誤-") + Unmarked(title));
        return false;
    }
    return true;
}

void AddEntry(Form1 &form, const QString &address, const QString &path, int album)
{
    form.List4.Append(address);
    auto *item = new QListWidgetItem(path, form.List5);
    item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
    item->setCheckState(Qt::Unchecked);
    if (form.List6.Count() > 0)
        form.List7.Append(form.List6.Item(album));
}

// The file that a marked photo's page names; the page address itself when it names none.
QString MarkedFileAddress(const QString &photoPage)
{
    return AlbumFun::FindFileAddress(
        AlbumFun::ReplaceText(photoPage, QStringLiteral("&amp;"), QStringLiteral("&")));
}

// One download entry per photo of the album. Captions go with photos by position; a
// photo left without one is named as if its caption were empty.
void CollectAlbum(Form1 &form, int album, const QString &title, const QString &account)
{
    const QString albumText = AlbumPages::ReadAlbumText(form.List2.Item(album));
    const QStringList photos = AlbumFun::ParsePhotoLinks(albumText);
    const QStringList captions = AlbumFun::ParsePhotoCaptions(albumText);
    if (!AlbumFun::IsFilledArray(photos) || !AlbumFun::IsFilledArray(captions))
        return;
    for (qsizetype k = 0; k + 1 < photos.size(); k += 2) {
        const QString caption = captions.value(k / 2);
        const bool marked = PhotoNaming::IsMarked(caption);
        const QString picture = marked ? MarkedFileAddress(photos[k + 1]) : photos[k];
        const QString name = PhotoNaming::PhotoName(caption, picture, form.Check2->isChecked());
        AddEntry(form, picture, PhotoNaming::TargetPath(account, title, name, marked), album);
    }
}

// Replaces each address by its original ("o" before the file name) where the site has
// one. One URL record serves the whole loop.
void FindOriginals(Form1 &form)
{
    form.Logit(QStringLiteral("嘗試找尋原始圖檔..."));
    URLStruct record;
    for (qsizetype i = 0; i < form.List4.Count(); ++i) {
        record.SetURL(form.List4.Item(i));
        const QString candidate =
            QStringLiteral("http://") + record.Host() + record.Path() + u'o' + record.File();
        if (HttpFun::HttpGetStatus(candidate) == u"200") {
            form.List4.Replace(i, candidate);
            form.Logit(form.List5->item(int(i))->text() + QStringLiteral(" 找到原始圖檔"));
        }
        QCoreApplication::processEvents();
    }
    form.Logit(QStringLiteral("原始圖檔尋找完成..."));
}

bool AnyAlbumSelected(const Form1 &form)
{
    return !form.List1->selectedItems().isEmpty();
}

} // namespace

void EnableStartControls(Form1 &form, bool enabled)
{
    form.Command1->setEnabled(enabled);
    form.Command2->setEnabled(enabled);
    form.List1->setEnabled(enabled);
}

void Run(Form1 &form)
{
    EnableStartControls(form, false);
    form.TargetFolder = AlbumFun::StripTrailingBackslash(ProgramFile::DownloadFolder());
    if (form.List1->count() == 0) {
        EnableStartControls(form, true);
        return;
    }
    if (!AnyAlbumSelected(form)) {
        form.Logit(QStringLiteral("請選擇相簿"));
        EnableStartControls(form, true);
        return;
    }
    form.List4.Clear();
    form.List5->clear();
    form.List7.Clear();
    const QString account = form.Text1->text();

    const int albums = form.List1->count();
    for (int i = 0; i < albums; ++i) {
        if (!form.List1->item(i)->isSelected())
            continue;
        const QString title = form.List1->item(i)->text();
        if (AlbumFun::IsLockedTitle(title) && !OpenLockedAlbum(form, i, title))
            continue;
        CollectAlbum(form, i, title, account);
        form.Logit(u'(' + title + QStringLiteral(")清單抓取完成"));
    }

    if (form.Check1->isChecked())
        FindOriginals(form);
    if (form.List5->count() == 0) {
        form.SetProgress(Form1::ProgressFull);
        form.Timer1->stop();
        EnableStartControls(form, true);
        form.Logit(QStringLiteral("沒有任何相片可抓取"));
        return;
    }
    form.Logit(QStringLiteral("開始抓取相片...(") + QString::number(form.List5->count()) + u')');
    form.Timer1->start();
}

} // namespace PhotoCollection
