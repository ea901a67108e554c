#pragma once

#include "http/Transfer.h"

#include <QString>

// Why a photo's reply was not kept, in a few words for a log line or a report: the HTTP
// status of an error reply, "not an image" for a page sent in a photo's place, the
// network's own reason when no reply came.
namespace FetchFailure {

QString describe(const Transfer::Result &result);

} // namespace FetchFailure
