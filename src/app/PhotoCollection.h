#pragma once

class Form1;

// The "開始抓取" button: turns the selected albums into a copy run and starts it. Each
// album goes with its address, the password typed for it and its key in the history;
// the run then reads the albums, names the photos and fetches them while the window
// shows what it reports.
namespace PhotoCollection {

void Run(Form1 &form);

} // namespace PhotoCollection
