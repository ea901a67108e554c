#include "DownloadQueue.h"

#include "ActivityLog.h"
#include "DownloadListModel.h"

#include <QApplication>
#include <QCheckBox>
#include <QListView>
#include <QProgressBar>
#include <QTimer>

DownloadQueue::DownloadQueue(const Controls &controls, QObject *parent)
    : QObject(parent), m_controls(controls)
{
    connect(m_controls.timer, &QTimer::timeout, this, &DownloadQueue::Tick);
}

DownloadQueue::~DownloadQueue() = default;

CopyRun &DownloadQueue::Start(const CopyOptions &options)
{
    // The list keeps showing the last run until this one replaces it.
    auto run = std::make_unique<CopyRun>(options);
    m_firstChanged = m_lastChanged = m_lastDone = -1;
    m_controls.model->Show(run.get());
    connect(run.get(), &CopyRun::logLine, m_controls.log, &ActivityLog::Logit);
    connect(run.get(), &CopyRun::albumCollected, this, &DownloadQueue::onAlbumCollected);
    connect(run.get(), &CopyRun::downloadStarted, m_controls.timer, qOverload<>(&QTimer::start));
    connect(run.get(), &CopyRun::entryChanged, this, &DownloadQueue::onEntryChanged);
    connect(run.get(), &CopyRun::finished, this, &DownloadQueue::onFinished);
    connect(m_controls.useCaptions, &QCheckBox::toggled, run.get(), &CopyRun::setUseCaptions);
    connect(m_controls.findOriginals, &QCheckBox::toggled, run.get(), &CopyRun::setFindOriginals);
    m_run = std::move(run);
    return *m_run;
}

void DownloadQueue::Cancel()
{
    if (m_run)
        m_run->cancel();
}

void DownloadQueue::SetProgress(int value)
{
    m_controls.progress->setValue(qBound(0, value, ProgressFull));
}

void DownloadQueue::onAlbumCollected(int, int, int count)
{
    m_controls.model->AddRows(count);
}

void DownloadQueue::onEntryChanged(int index)
{
    m_firstChanged = m_firstChanged < 0 ? index : qMin(m_firstChanged, index);
    m_lastChanged = qMax(m_lastChanged, index);
    if (m_run->entries().at(index).state == CopyEntry::State::Done)
        m_lastDone = index;
}

// Brings the list and the progress bar up to the run: the rows that changed since the
// last tick are repainted, the photo saved last becomes the current entry.
void DownloadQueue::Tick()
{
    const CopyRun *run = m_run.get();
    if (!run)
        return;
    m_controls.model->Refresh(m_firstChanged, m_lastChanged);
    m_firstChanged = m_lastChanged = -1;
    if (m_lastDone >= 0) {
        const QModelIndex current = m_controls.model->index(m_lastDone);
        m_controls.list->setCurrentIndex(current);
        m_controls.list->scrollTo(current);
    }
    const qsizetype all = run->entries().size();
    if (all > 0)
        SetProgress(int(qint64(ProgressFull) * run->doneCount() / all));
}

void DownloadQueue::onFinished(CopyRun::Outcome outcome)
{
    Tick();
    m_controls.timer->stop();
    SetProgress(ProgressFull);
    if (outcome == CopyRun::Outcome::Finished)
        QApplication::alert(m_controls.list->window());
}
