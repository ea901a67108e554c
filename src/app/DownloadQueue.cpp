#include "DownloadQueue.h"

#include "DownloadListModel.h"
#include "Form1.h"

#include <QApplication>

DownloadQueue::DownloadQueue(Form1 &form) : QObject(&form), m_form(form)
{
    connect(m_form.Timer1, &QTimer::timeout, this, &DownloadQueue::Tick);
}

void DownloadQueue::Follow(CopyRun &run)
{
    m_firstChanged = m_lastChanged = m_lastDone = -1;
    m_form.DownloadList->Show(&run);
    connect(&run, &CopyRun::logLine, &m_form, &Form1::Logit);
    connect(&run, &CopyRun::albumCollected, this, &DownloadQueue::onAlbumCollected);
    connect(&run, &CopyRun::downloadStarted, m_form.Timer1, qOverload<>(&QTimer::start));
    connect(&run, &CopyRun::entryChanged, this, &DownloadQueue::onEntryChanged);
    connect(&run, &CopyRun::finished, this, &DownloadQueue::onFinished);
    connect(m_form.Check2, &QCheckBox::toggled, &run, &CopyRun::setUseCaptions);
    connect(m_form.Check1, &QCheckBox::toggled, &run, &CopyRun::setFindOriginals);
}

void DownloadQueue::onAlbumCollected(int, int, int count)
{
    m_form.DownloadList->AddRows(count);
}

void DownloadQueue::onEntryChanged(int index)
{
    m_firstChanged = m_firstChanged < 0 ? index : qMin(m_firstChanged, index);
    m_lastChanged = qMax(m_lastChanged, index);
    if (m_form.Run->entries().at(index).state == CopyEntry::State::Done)
        m_lastDone = index;
}

// Brings the list and the progress bar up to the run: the rows that changed since the
// last tick are repainted, the photo saved last becomes the current entry.
void DownloadQueue::Tick()
{
    const CopyRun *run = m_form.Run;
    if (!run)
        return;
    m_form.DownloadList->Refresh(m_firstChanged, m_lastChanged);
    m_firstChanged = m_lastChanged = -1;
    if (m_lastDone >= 0) {
        const QModelIndex current = m_form.DownloadList->index(m_lastDone);
        m_form.List5->setCurrentIndex(current);
        m_form.List5->scrollTo(current);
    }
    const qsizetype all = run->entries().size();
    if (all > 0)
        m_form.SetProgress(int(qint64(Form1::ProgressFull) * run->doneCount() / all));
}

void DownloadQueue::onFinished(CopyRun::Outcome outcome)
{
    Tick();
    m_form.Timer1->stop();
    m_form.SetProgress(Form1::ProgressFull);
    if (outcome == CopyRun::Outcome::Finished)
        QApplication::alert(&m_form);
}
