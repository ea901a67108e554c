#pragma once

#include <QString>

#include <optional>

// Reading a secret on the terminal without showing it.
namespace SecretPrompt {

// Writes the prompt to the controlling terminal and reads one line from it with echo
// off. nullopt when the process has no terminal. Ctrl+C while typing restores the
// terminal and ends the process with status 130.
std::optional<QString> ask(const QString &prompt);

} // namespace SecretPrompt
