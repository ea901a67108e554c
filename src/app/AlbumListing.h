#pragma once

class Form1;

// Lists the albums of the account typed into the account box (the "確定" button).
namespace AlbumListing {
void Run(Form1 &form);
} // namespace AlbumListing
