#pragma once

class ListedAlbums;
class QLabel;
class QLineEdit;
class QListWidget;

// Reacts to the album clicked last (the album list's current entry): its cover in the
// preview, its password in the box. A cover is fetched once per album and listing and
// kept with the album (ListedAlbums), also when the fetch gave no picture.
namespace AlbumSelection {

// What the selection works on.
struct Controls {
    ListedAlbums *albums;
    QListWidget *list;   // the album list, whose current entry is the album clicked last
    QLineEdit *password; // open for a locked album only
    QLabel *preview;     // the cover, over the activity log
};

// The album list's current entry was clicked, or moved to by the keyboard.
void onAlbumClick(const Controls &controls);
// The password box changed: the whole text belongs to the current album.
void onPasswordChange(const Controls &controls);

} // namespace AlbumSelection
