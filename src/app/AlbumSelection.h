#pragma once

class Form1;

// Reacts to the album clicked last: its cover in the preview, its password in the box.
namespace AlbumSelection {
// The album list's current entry was clicked, or moved to by the keyboard.
void OnAlbumClick(Form1 &form);
// The password box changed: the text belongs to the current album.
void OnPasswordChange(Form1 &form);
} // namespace AlbumSelection
