#pragma once

class Form1;

// Reacts to the album clicked last (the album list's current entry): its cover in the
// preview, its password in the box. A cover is fetched once per album and listing and
// kept with the album (Form1::Albums), also when the fetch gave no picture.
namespace AlbumSelection {

// The album list's current entry was clicked, or moved to by the keyboard.
void OnAlbumClick(Form1 &form);
// The password box changed: the whole text belongs to the current album.
void OnPasswordChange(Form1 &form);

} // namespace AlbumSelection
