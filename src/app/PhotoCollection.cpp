#include "PhotoCollection.h"

#include "DownloadQueue.h"
#include "Form1.h"
#include "base/AlbumFun.h"
#include "db/DBFun.h"
#include "settings/ProgramFile.h"

namespace PhotoCollection {

namespace {

bool AnyAlbumSelected(const Form1 &form)
{
    return !form.List1->selectedItems().isEmpty();
}

// The selected albums in list order, each with its address, password and history key.
QList<CopyAlbum> SelectedAlbums(const Form1 &form)
{
    QList<CopyAlbum> albums;
    for (int i = 0; i < form.List1->count(); ++i) {
        if (form.List1->item(i)->isSelected())
            albums.append({form.List1->item(i)->text(), form.List2.Item(i), form.AlbumPass.Item(i),
                           form.List6.Item(i)});
    }
    return albums;
}

CopyOptions OptionsFromWindow(const Form1 &form)
{
    CopyOptions options;
    options.account = form.Text1->text();
    options.targetFolder = form.TargetFolder;
    options.albums = SelectedAlbums(form);
    options.useCaptions = form.Check2->isChecked();
    options.findOriginals = form.Check1->isChecked();
    options.jobs = Form1::RequestsInFlight;
    options.retryDelayUnit = Form1::RetryDelayUnit;
    if (form.List6.Count() > 0)
        options.historyPath = DBFun::DatabasePath();
    return options;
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
    // The list keeps showing the last run until this one replaces it.
    CopyRun *previous = form.Run;
    form.Run = new CopyRun(OptionsFromWindow(form), &form);
    form.Queue->Follow(*form.Run);
    delete previous;
    form.Run->start();
}

} // namespace PhotoCollection
