/*
 * Ties libcurl's global init and cleanup to this object's life; cleanup runs only after a
 * successful init, and only once.
 */
#include "CurlLibrary.h"

#include <curl/curl.h>

#include <atomic>

namespace {

std::atomic<bool> ready = false;

} // namespace

CurlLibrary::CurlLibrary()
{
    ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
}

CurlLibrary::~CurlLibrary()
{
    if (ready.exchange(false))
        curl_global_cleanup();
}

bool CurlLibrary::isReady()
{
    return ready;
}
