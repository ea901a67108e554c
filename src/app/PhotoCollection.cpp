#include "PhotoCollection.h"

#include "DownloadQueue.h"
#include "Form1.h"
#include "HeldControls.h"
#include "base/AlbumFun.h"
#include "settings/ProgramFile.h"

#include <memory>

namespace PhotoCollection {

namespace {

bool AnyAlbumSelected(const Form1 &form)
{
    return !form.List1->selectedItems().isEmpty();
}

// The selected albums, by index in list order.
QList<int> SelectedAlbums(const Form1 &form)
{
    QList<int> chosen;
    for (int i = 0; i < form.List1->count(); ++i) {
        if (form.List1->item(i)->isSelected())
            chosen.append(i);
    }
    return chosen;
}

QList<QString> TypedPasswords(const Form1 &form)
{
    QList<QString> passwords;
    for (const Form1::AlbumEntry &album : form.Albums)
        passwords.append(album.password);
    return passwords;
}

CopyOptions OptionsFromWindow(const Form1 &form)
{
    CopyOptions options;
    // The account is the listed one, whatever the account box holds by now: the
    // albums are that account's.
    options.copyFrom(form.Listed, SelectedAlbums(form), TypedPasswords(form));
    options.targetFolder = form.TargetFolder;
    options.useCaptions = form.Check2->isChecked();
    options.findOriginals = form.Check1->isChecked();
    options.jobs = Form1::RequestsInFlight;
    options.retryDelayUnit = Form1::RetryDelayUnit;
    return options;
}

} // namespace

void Run(Form1 &form)
{
    // Held until the run ends; a control that a listing holds stays the listing's.
    auto held = std::make_shared<HeldControls>(
        std::initializer_list<QWidget *>{form.Command1, form.Command2, form.List1});
    form.TargetFolder = AlbumFun::StripTrailingBackslash(ProgramFile::DownloadFolder());
    if (form.List1->count() == 0)
        return;
    if (!AnyAlbumSelected(form)) {
        form.Logit(QStringLiteral("請選擇相簿"));
        return;
    }
    // The list keeps showing the last run until this one replaces it.
    CopyRun *previous = form.Run;
    form.Run = new CopyRun(OptionsFromWindow(form), &form);
    form.Queue->Follow(*form.Run);
    QObject::connect(form.Run, &CopyRun::finished, &form, [held] { held->release(); });
    delete previous;
    form.Run->start();
}

} // namespace PhotoCollection
