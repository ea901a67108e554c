#pragma once

class Form1;

// Reacts to the album clicked last (the album list's current entry): its cover in the
// preview, its password in the box. A cover is fetched once per album and listing and
// kept in the window's CoverCache, also when the fetch gave no picture; the album's
// AlbumFace entry then reads "@".
namespace AlbumSelection {

// The album list's current entry was clicked, or moved to by the keyboard.
void OnAlbumClick(Form1 &form);
// The password box changed: the whole text belongs to the current album.
void OnPasswordChange(Form1 &form);

} // namespace AlbumSelection
