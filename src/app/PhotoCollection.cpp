#include "PhotoCollection.h"

#include "ActivityLog.h"
#include "DownloadQueue.h"
#include "HeldControls.h"
#include "ListedAlbums.h"
#include "base/AlbumFun.h"

#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>

#include <memory>

namespace PhotoCollection {

namespace {

CopyOptions optionsFromWindow(const Controls &controls, const QList<int> &chosen,
                              const QString &downloadFolder, int retryDelayUnit)
{
    CopyOptions options;
    // The account is the listed one, whatever the account box holds by now: the
    // albums are that account's.
    options.copyFrom(controls.albums->listing(), chosen, controls.albums->passwords());
    options.targetFolder = AlbumFun::StripTrailingBackslash(downloadFolder);
    options.useCaptions = controls.useCaptions->isChecked();
    options.findOriginals = controls.findOriginals->isChecked();
    options.retryDelayUnit = retryDelayUnit;
    return options;
}

} // namespace

void run(const Controls &controls, const QString &downloadFolder, int retryDelayUnit)
{
    // Held until the run ends; a control that a listing holds stays the listing's.
    auto held = std::make_shared<HeldControls>(
        std::initializer_list<QWidget *>{controls.start, controls.listButton, controls.list});
    if (controls.list->count() == 0)
        return;
    const QList<int> chosen = controls.albums->selected();
    if (chosen.isEmpty()) {
        controls.log->Logit(QStringLiteral("請選擇相簿"));
        return;
    }
    CopyRun &run =
        controls.queue->start(optionsFromWindow(controls, chosen, downloadFolder, retryDelayUnit));
    QObject::connect(&run, &CopyRun::finished, &run, [held] { held->release(); });
    run.start();
}

} // namespace PhotoCollection
