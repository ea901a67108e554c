// Every test program makes requests with libcurl made ready before its main starts,
// while it has one thread, as the programs do first thing in theirs.
#include "http/CurlLibrary.h"

namespace {

const CurlLibrary curl;

} // namespace
