#pragma once

#include "run/AccountListing.h"

#include <QString>

// What the command line says when a listing holds no album: the cause and what to do, in
// one line.
namespace ListingError {

QString message(const AccountListing::Listing &listing);

// The site says that it has no such account.
QString noSuchAccount(const QString &account);

// The site did not answer: the address and the reason (`cause`), the proxy the request
// went through (or that none did), and what to check.
QString unreachable(const QString &cause);

} // namespace ListingError
