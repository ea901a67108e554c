#pragma once

class Form1;

// Turns the selected albums into the download list and starts the download run
// (the "開始抓取" button): locked albums are opened with their passwords, every page of
// each album is read, each photo gets its address, its path below the target folder
// and its album's key, and with "嘗試找尋原始圖檔" the originals are looked for.
namespace PhotoCollection {

void Run(Form1 &form);

// Enables or disables the controls that would start a listing or a collection
// ("確定", "開始抓取" and the album list) while one runs.
void EnableStartControls(Form1 &form, bool enabled);

} // namespace PhotoCollection
