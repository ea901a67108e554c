#pragma once

// libcurl made ready for the whole program (curl_global_init) for as long as this
// lives. Every program that makes requests makes one first thing in main, before any
// other thread starts, and lets it go at the end of main; no request may be made
// without one.
class CurlLibrary {
public:
    CurlLibrary();
    ~CurlLibrary();
    CurlLibrary(const CurlLibrary &) = delete;
    CurlLibrary &operator=(const CurlLibrary &) = delete;

    // Whether one lives and libcurl took its start.
    static bool isReady();
};
