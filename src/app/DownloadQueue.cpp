/*
 * Connects one CopyRun at a time to the window. start() makes the run, resets the change range,
 * points the model at the run and wires its signals. onEntryChanged only widens a range of changed
 * rows and remembers the last finished one. tick(), driven by the timer that starts once
 * downloading begins, turns that range into one repaint, moves the current entry and updates the
 * bar and the title. onFinished runs a last tick, stops the timer and gives the title back.
 */
#include "DownloadQueue.h"

#include "ActivityLog.h"
#include "DownloadListModel.h"

#include "base/AlbumFun.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QListView>
#include <QProgressBar>
#include <QTimer>

DownloadQueue::DownloadQueue(const Controls &controls, QObject *parent)
    : QObject(parent), m_controls(controls)
{
    connect(m_controls.timer, &QTimer::timeout, this, &DownloadQueue::tick);

    m_stop = new QAction(QStringLiteral("停止抓取"), this);
    m_stop->setShortcut(Qt::Key_Escape);
    m_stop->setShortcutContext(Qt::WindowShortcut);
    m_stop->setEnabled(false);
    connect(m_stop, &QAction::triggered, this, &DownloadQueue::cancel);
    m_controls.list->window()->addAction(m_stop);
    m_controls.list->addAction(m_stop);
    // With ActionsContextMenu, the list's right-click menu holds the stop action added above.
    m_controls.list->setContextMenuPolicy(Qt::ActionsContextMenu);
    // The list can be scrolled and read, and its entries carry tool tips, but a click
    // changes nothing: the run alone checks entries and picks the current one.
    m_controls.list->setFocusPolicy(Qt::NoFocus);
    // Mouse presses reach the viewport, not the list itself, so the filter sits there.
    m_controls.list->viewport()->installEventFilter(this);
}

DownloadQueue::~DownloadQueue() = default;

CopyRun &DownloadQueue::start(const CopyOptions &options)
{
    // The list keeps showing the last run until this one replaces it.
    auto run = std::make_unique<CopyRun>(options);
    // -1 means no change and no photo done yet.
    m_firstChanged = m_lastChanged = m_lastDone = -1;
    m_controls.model->show(run.get());
    connect(run.get(), &CopyRun::logLine, m_controls.log, &ActivityLog::Logit);
    connect(run.get(), &CopyRun::albumCollected, this, &DownloadQueue::onAlbumCollected);
    connect(run.get(), &CopyRun::downloadStarted, this, &DownloadQueue::onDownloadStarted);
    connect(run.get(), &CopyRun::entryChanged, this, &DownloadQueue::onEntryChanged);
    connect(run.get(), &CopyRun::finished, this, &DownloadQueue::onFinished);
    connect(m_controls.useCaptions, &QCheckBox::toggled, run.get(), &CopyRun::setUseCaptions);
    connect(m_controls.findOriginals, &QCheckBox::toggled, run.get(), &CopyRun::setFindOriginals);
    m_run = std::move(run);
    // The title is taken only while no run goes; during a run it already carries the progress
    // ending.
    if (!m_stop->isEnabled())
        m_caption = m_controls.list->window()->windowTitle();
    m_stop->setEnabled(true);
    // Until downloadStarted the elapsed time counts as 0, so the time left shows --:--.
    m_downloading.invalidate();
    return *m_run;
}

void DownloadQueue::cancel()
{
    if (m_run && m_run->isRunning())
        m_run->cancel();
}

void DownloadQueue::setProgress(int value)
{
    m_controls.progress->setValue(qBound(0, value, ProgressFull));
}

QString DownloadQueue::progressTitle(int done, qsizetype all, qint64 elapsedMs)
{
    QString left = QStringLiteral("--:--");
    if (done >= all)
        left = AlbumFun::ClockDuration(0);
    else if (done > 0 && elapsedMs > 0)
        left = AlbumFun::ClockDuration(elapsedMs * (all - done) / done + 999);
    return QStringLiteral(" [%1/%2, 剩餘 %3]").arg(done).arg(all).arg(left);
}

bool DownloadQueue::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        return true;
    default:
        return QObject::eventFilter(watched, event);
    }
}

void DownloadQueue::onAlbumCollected(int, int, int count)
{
    m_controls.model->addRows(count);
    showProgressTitle();
}

void DownloadQueue::onDownloadStarted()
{
    m_downloading.start();
    m_controls.timer->start();
}

void DownloadQueue::onEntryChanged(int index)
{
    // The range spans every entry changed since the last tick: changes at 7 and then at 3 give
    // rows 3 to 7.
    m_firstChanged = m_firstChanged < 0 ? index : qMin(m_firstChanged, index);
    m_lastChanged = qMax(m_lastChanged, index);
    if (m_run->entries().at(index).state == CopyEntry::State::Done)
        m_lastDone = index;
}

// Brings the list, the progress bar and the title up to the run: the rows that changed
// since the last tick are repainted, the photo saved last becomes the current entry.
void DownloadQueue::tick()
{
    const CopyRun *run = m_run.get();
    if (!run)
        return;
    m_controls.model->refresh(m_firstChanged, m_lastChanged);
    // Cleared so that the next tick repaints only what changed after this one.
    m_firstChanged = m_lastChanged = -1;
    if (m_lastDone >= 0) {
        const QModelIndex current = m_controls.model->index(m_lastDone);
        m_controls.list->setCurrentIndex(current);
        m_controls.list->scrollTo(current);
    }
    const qsizetype all = run->entries().size();
    // An empty run would divide by zero; the product is taken in 64 bits, since ProgressFull times
    // a large done count could exceed an int.
    if (all > 0)
        setProgress(int(qint64(ProgressFull) * run->doneCount() / all));
    if (run->isRunning())
        showProgressTitle();
}

void DownloadQueue::showProgressTitle()
{
    const qint64 elapsed = m_downloading.isValid() ? m_downloading.elapsed() : 0;
    // Photos given up are as far as they will come.
    const int finished = m_run->doneCount() + m_run->givenUpCount();
    m_controls.list->window()->setWindowTitle(
        m_caption + progressTitle(finished, m_run->entries().size(), elapsed));
}

void DownloadQueue::onFinished(CopyRun::Outcome outcome)
{
    // A last tick paints the changes made since the timer last fired.
    tick();
    m_controls.timer->stop();
    setProgress(ProgressFull);
    m_stop->setEnabled(false);
    m_controls.list->window()->setWindowTitle(m_caption);
    if (outcome == CopyRun::Outcome::Cancelled) {
        const int saved = m_run->doneCount();
        m_controls.log->Logit(QStringLiteral("已停止：已存 %1 張，未完成 %2 張")
                                  .arg(saved)
                                  .arg(m_run->entries().size() - saved));
    }
    if (outcome == CopyRun::Outcome::Finished)
        QApplication::alert(m_controls.list->window());
}
