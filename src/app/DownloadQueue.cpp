#include "DownloadQueue.h"

#include "Form1.h"
#include "PhotoCollection.h"
#include "db/DBFun.h"
#include "http/HttpFun.h"
#include "site/AlbumFun.h"
#include "site/PhotoNaming.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QScopedValueRollback>

#include <optional>

namespace {

// What the queue keeps on each entry of the download list, beside its check mark.
enum EntryRole {
    FailuresRole = Qt::UserRole + 1, // failed tries so far
    RetryAtRole,                     // when the next try is due, on the monotonic clock
    GivenUpRole,                     // true once the entry is given up
};

int retryDelayUnit = 1000;

qint64 Now()
{
    return QDeadlineTimer::current().deadline();
}

bool IsGivenUp(const QListWidgetItem &item)
{
    return item.data(GivenUpRole).toBool();
}

bool IsDone(const QListWidgetItem &item)
{
    return item.checkState() == Qt::Checked;
}

bool IsDue(const QListWidgetItem &item)
{
    return !IsDone(item) && !IsGivenUp(item) && item.data(RetryAtRole).toLongLong() <= Now();
}

// A reply that is a photo: it arrived whole, with a success status and some bytes. An
// error page or a cut-off body is no photo.
bool IsWholePhoto(const HttpFun::HttpResult &reply)
{
    return reply.complete && reply.status >= 200 && reply.status < 300 && !reply.body.isEmpty();
}

// Writes the bytes under the first free name for `filePath` (or for "Noname.jpg" beside
// it when the file system would not take that name). The bytes go to a temporary file
// that is renamed into place once complete, so a failed write leaves nothing under the
// photo's name. Returns the path written, or "" when the write failed.
QString WritePhoto(const QString &filePath, const QByteArray &bytes)
{
    QString name = PhotoNaming::FreeFilePath(filePath);
    if (!PhotoNaming::IsAcceptableFileName(QFileInfo(name).fileName()))
        name = PhotoNaming::FreeFilePath(PhotoNaming::FallbackPath(filePath));
    QSaveFile file(name);
    const bool written =
        file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
    return written ? name : QString();
}

} // namespace

DownloadQueue::DownloadQueue(Form1 &form) : QObject(&form), m_form(form) {}

void DownloadQueue::SetRetryDelayUnit(int milliseconds)
{
    retryDelayUnit = milliseconds;
}

void DownloadQueue::Tick()
{
    // A nested walk would find the entry that the running one is saving still unchecked
    // and save that photo a second time.
    if (m_walking || m_form.List5->count() == 0)
        return;
    int givenUp = 0;
    bool settled = true;
    for (int i = 0; i < m_form.List5->count(); ++i) {
        const QListWidgetItem &item = *m_form.List5->item(i);
        if (IsGivenUp(item))
            ++givenUp;
        else if (!IsDone(item))
            settled = false;
    }
    if (settled)
        endRun(givenUp);
    else
        walk();
}

void DownloadQueue::walk()
{
    const QScopedValueRollback<bool> walking(m_walking, true);
    const int count = m_form.List5->count();
    for (int i = 0; i < count; ++i) {
        QListWidgetItem &item = *m_form.List5->item(i);
        if (!IsDue(item))
            continue;
        const QString filePath = m_form.TargetFolder + QDir::separator() + item.text();
        const QString albumKey = m_form.List7.Count() > 0 ? m_form.List7.Item(i) : QString();
        switch (GetFileByURL(m_form.List4.Item(i), filePath, albumKey)) {
        case SaveResult::Done:
            markDone(i);
            break;
        case SaveResult::Failed:
            noteFailure(item);
            break;
        case SaveResult::FolderMissing:
            endRunOnWriteFailure();
            return;
        }
        // Closing the window stops the timer in the middle of a request.
        if (!m_form.Timer1->isActive())
            return;
    }
}

void DownloadQueue::markDone(int index)
{
    QListWidgetItem *item = m_form.List5->item(index);
    item->setCheckState(Qt::Checked);
    m_form.List5->setCurrentItem(item);
    m_form.List5->scrollToItem(item);
    const float share = float(index + 1) / float(m_form.List5->count());
    m_form.SetProgress(qRound(float(Form1::ProgressFull) * share));
}

void DownloadQueue::noteFailure(QListWidgetItem &item)
{
    const int failures = item.data(FailuresRole).toInt() + 1;
    item.setData(FailuresRole, failures);
    if (failures > MaxRetries) {
        item.setData(GivenUpRole, true);
        m_form.Logit(QStringLiteral("下載失敗-") + item.text());
        return;
    }
    item.setData(RetryAtRole, Now() + qint64(failures) * retryDelayUnit);
}

void DownloadQueue::endRun(int givenUp)
{
    m_form.SetProgress(Form1::ProgressFull);
    m_form.Timer1->stop();
    PhotoCollection::EnableStartControls(m_form, true);
    m_form.Logit(QStringLiteral("抓完！Q_Q"));
    if (givenUp > 0)
        m_form.Logit(QStringLiteral("共 %1 張相片下載失敗").arg(givenUp));
    QApplication::alert(&m_form);
}

void DownloadQueue::endRunOnWriteFailure()
{
    m_form.SetProgress(Form1::ProgressFull);
    m_form.Timer1->stop();
    PhotoCollection::EnableStartControls(m_form, true);
    m_form.Logit(QStringLiteral("無法寫入檔案，作業終止"));
}

DownloadQueue::SaveResult DownloadQueue::GetFileByURL(const QString &address,
                                                      const QString &filePath,
                                                      const QString &albumKey)
{
    const QString folder = AlbumFun::ParentPath(filePath);
    if (!AlbumFun::MakePath(folder))
        return SaveResult::FolderMissing;
    if (!albumKey.isEmpty()) {
        const std::optional<bool> known = DBFun::IsPhotoKnown(address);
        if (!known)
            return SaveResult::Failed;
        if (*known)
            return SaveResult::Done;
    }
    const HttpFun::HttpResult reply = HttpFun::HttpGet(address);
    if (!IsWholePhoto(reply))
        return SaveResult::Failed;
    const QString written = WritePhoto(filePath, reply.body);
    if (written.isEmpty())
        return AlbumFun::DirectoryExists(folder) ? SaveResult::Failed : SaveResult::FolderMissing;
    // The photo is on the disk either way; a row that cannot be added only means that a
    // later run fetches it again.
    if (!albumKey.isEmpty())
        DBFun::AddPhoto(address, albumKey, written);
    return SaveResult::Done;
}
