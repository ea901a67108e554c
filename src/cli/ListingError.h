#pragma once

#include "run/AccountListing.h"

#include <QString>

// What the command line says when a listing holds no album: the cause, in one line.
namespace ListingError {
QString Message(const AccountListing::Listing &listing);
} // namespace ListingError
