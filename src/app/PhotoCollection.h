#pragma once

#include <QString>

class ActivityLog;
class ListedAlbums;
class DownloadQueue;
class QCheckBox;
class QListWidget;
class QPushButton;

// The "開始抓取" button: turns the selected albums into a copy run and starts it. Each
// album goes with its address, the password typed for it and its key in the history;
// the run then reads the albums, names the photos and fetches them while the window
// shows what it reports.
namespace PhotoCollection {

// What the collection works on.
struct Controls {
    ListedAlbums *albums;
    QListWidget *list;        // the album list, held while the run goes on
    QPushButton *start;       // "開始抓取", held while the run goes on
    QPushButton *listButton;  // "確定", held while the run goes on
    QCheckBox *useCaptions;   // "檔名使用圖片註解"
    QCheckBox *findOriginals; // "嘗試找尋原始圖檔"
    ActivityLog *log;
    DownloadQueue *queue; // shows the run
};

// Copies the selected albums into the download folder (ending in a separator), as many
// requests in flight as the site bears; a retry waits multiples of `retryDelayUnit` ms.
void run(const Controls &controls, const QString &downloadFolder, int retryDelayUnit);

} // namespace PhotoCollection
