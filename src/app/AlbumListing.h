#pragma once

#include <QDate>
#include <QImage>
#include <QString>

#include <memory>

class AccountBox;
class ActivityLog;
class AlbumSite;
class ListedAlbums;
class QPushButton;
class QWidget;

// Lists the albums of the account typed into the account box (the "確定" button): reads
// the account's album list from the site, shows it in the album list, registers the
// account and its albums in the history database when UserDB.dat is there, and opens
// the album step. Nothing is downloaded here.
//
// When the box holds today's date as eight digits (yyyyMMdd), the window's picture is
// drawn on the activity log instead and nothing else happens.
namespace AlbumListing {

// What the listing works on.
struct Controls {
    std::shared_ptr<const AlbumSite> site;
    AccountBox *account; // the account box, held while the pages are read
    QPushButton *list;   // "確定", held while the pages are read
    QWidget *albumList;  // opened once albums are listed
    QPushButton *start;  // "開始抓取", opened once albums are listed
    ActivityLog *log;
    ListedAlbums *albums;
    QString history; // the history database the albums are registered in
};

void run(const Controls &controls, const QDate &today, const QImage &picture);

} // namespace AlbumListing
