#pragma once

#include <QString>

#include <functional>

// Logging in to the album site before a command, as the settings window does: the
// session cookie then goes with every later request of the process.
namespace SiteLogin {

// The variable that may hold the password; it is never taken from an argument.
inline constexpr char PasswordVariable[] = "PIXHAVEN_PASSWORD";

enum class Result {
    LoggedIn,
    NoPassword, // the variable is not set and there is no terminal to ask on
    Refused,    // the site did not log the user in (or could not be reached)
};

// Logs in as `user` with the password from PIXHAVEN_PASSWORD, or asked for on the
// terminal without echo when the variable is not set; `done` is called with the result.
// The login request fails when it receives nothing for `stallMs`.
void logIn(const QString &user, int stallMs, const std::function<void(Result)> &done);

} // namespace SiteLogin
