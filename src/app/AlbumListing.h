#pragma once

class Form1;

// Lists the albums of the account typed into the account box (the "確定" button): reads
// the account's album list from the site, fills the album list and the hidden per-album
// lists in step, registers the account and its albums in the history database when
// UserDB.dat is there, and opens the album step. Nothing is downloaded here.
//
// When the box holds today's date as eight digits (yyyyMMdd), the window's picture is
// drawn on the activity log instead and nothing else happens.
namespace AlbumListing {
void Run(Form1 &form);
} // namespace AlbumListing
