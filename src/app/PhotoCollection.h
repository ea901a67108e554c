#pragma once

class Form1;

// Turns the selected albums into the download list and starts the download run
// (the "開始抓取" button).
namespace PhotoCollection {
void Run(Form1 &form);
} // namespace PhotoCollection
