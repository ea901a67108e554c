#pragma once

#include <QObject>
#include <QString>

class Form1;
class QListWidgetItem;

// The download run: every tick of the main window's timer saves, one after the other,
// the entries of the download list that are neither done (checked) nor given up. An
// entry that fails is tried again at a later tick, after a wait that grows with every
// failure; after MaxRetries more tries it is given up. The run ends at the first tick
// that finds every entry done or given up.
class DownloadQueue : public QObject {
    Q_OBJECT
public:
    explicit DownloadQueue(Form1 &form);

    // One tick of the timer. A tick that comes while an earlier walk is still inside a
    // download (a request lets events run) does nothing.
    void Tick();

    enum class SaveResult {
        Done,          // the photo is on the disk, or the history says it was saved before
        Failed,        // nothing was written under the photo's name; try again later
        FolderMissing, // the photo's folder is not there and cannot be made
    };

    // Saves one photo. With an album key the history database is asked first (a known
    // address is done without a request) and the photo is recorded once its file is
    // complete. Only a whole 2xx reply with a body is written, through a temporary file
    // that is renamed into place; the file takes the first free numbered name, and
    // "Noname.jpg" when the file system would not take the name.
    static SaveResult GetFileByURL(const QString &address, const QString &filePath,
                                   const QString &albumKey);

    static constexpr int MaxRetries = 4;
    // The wait before the k-th retry is k times this many milliseconds (1000 unless
    // changed).
    static void SetRetryDelayUnit(int milliseconds);

private:
    void walk();
    void markDone(int index);
    void noteFailure(QListWidgetItem &item);
    void endRun(int givenUp);
    void endRunOnWriteFailure();

    Form1 &m_form;
    bool m_walking = false;
};
