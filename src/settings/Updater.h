#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The version check and self-update of the "立即檢查" button.
//
// The maker's service names the current build ("?VerCheck") and serves its program file
// ("?Pixhaven": the image followed by 8 bytes that are dropped) and a detached Ed25519
// signature of that image ("?PixhavenSig": 64 raw bytes). A new build is installed only
// when the CRC-32 of its image, written as a build identity, equals the name the check
// gave and the signature verifies with the maker's public key in update.pub beside the
// program. The program file is then the image followed by that identity. An installed
// copy (ProgramHome) never replaces its file: it only says that a newer build exists.
namespace Updater {

// The User-Agent of the version check.
inline constexpr char CheckUserAgent[] = "Pixhaven v1.6.0.6";

enum class Outcome {
    UpToDate,          // the service names the running build; nothing was fetched
    NewerFromPackages, // another build is current, but the system's packages bring it
    Updated,           // the new build is at the program's path
    CheckFailed,       // the version check gave no answer
    NoPublicKey,       // update.pub is missing or not a key
    DownloadFailed,    // the update gave too few bytes to hold a build
    CrcMismatch,       // the image is not the build the check named
    BadSignature,      // the signature is missing or does not verify
    WriteFailed,       // the new program file could not be put in place
};

struct Result {
    Outcome outcome;
    QString message; // what to tell the user, in a message box
};

// Runs the whole check and, when another build is current and the program file may be
// replaced, the update. Only Updated
// changes the program file; every other outcome leaves it as it was.
Result CheckNow();

// <program folder>/update.pub
QString PublicKeyPath();

// The 32 bytes of the key in the file: 64 hexadecimal digits, optionally followed by one
// line break ("\n" or "\r\n") and nothing else. nullopt when the file cannot be read or
// holds anything else.
std::optional<QByteArray> ReadPublicKey(const QString &path);

// Whether `signature` is a valid detached Ed25519 signature of `image` under `publicKey`.
bool VerifySignature(const QByteArray &image, const QByteArray &signature,
                     const QByteArray &publicKey);

} // namespace Updater
