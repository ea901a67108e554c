#pragma once

#include "ProgramSetup.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

// The version check and self-update of the "立即檢查" button.
//
// The maker's service names the current build ("?VerCheck": a build identity, exactly 8
// hexadecimal digits) and serves its program file ("?Pixhaven": the image followed by 8
// bytes that are dropped) and a detached Ed25519 signature of that image ("?PixhavenSig":
// 64 raw bytes). A new build is installed only when the CRC-32 of its image, written as a
// build identity, equals the name the check gave and the signature verifies with the
// maker's public key, which is built into the program (the CMake cache variable
// PIXHAVEN_UPDATE_PUBLIC_KEY); a build without one refuses every update. The program
// file is then the image followed by that identity. An installed copy (ProgramHome)
// never replaces its file: it only says that a newer build exists.
namespace Updater {

// The User-Agent of the version check.
inline constexpr char CheckUserAgent[] = "Pixhaven v1.6.0.6";

enum class Outcome {
    UpToDate,          // the service names the running build; nothing was fetched
    NewerFromPackages, // another build is current, but the system's packages bring it
    Updated,           // the new build is at the program's path
    CheckFailed,       // the version check gave no answer
    BadCheckReply,     // the answer is no build identity (8 hexadecimal digits)
    NoPublicKey,       // the build holds no key to verify an update with
    DownloadFailed,    // the update gave too few bytes to hold a build
    CrcMismatch,       // the image is not the build the check named
    BadSignature,      // the signature is missing or does not verify
    WriteFailed,       // the new program file could not be put in place
};

struct Result {
    Outcome outcome;
    QString message; // what to tell the user, in a message box
};

// The longest program file an update may bring.
inline constexpr qint64 MaxProgramBytes = 256 * 1024 * 1024;

// The key built into the program; nullopt in a build without one.
std::optional<QByteArray> builtInPublicKey();

// The 32 bytes of a key written as exactly 64 hexadecimal digits; nullopt for any other
// text.
std::optional<QByteArray> parsePublicKey(const QByteArray &text);

// Whether the text is a build identity: exactly 8 hexadecimal digits.
bool isBuildIdentity(const QString &text);

// Whether `signature` is a valid detached Ed25519 signature of `image` under `publicKey`.
bool verifySignature(const QByteArray &image, const QByteArray &signature,
                     const QByteArray &publicKey);

} // namespace Updater

class Transfer;

// One run of the whole check and, when another build is current and the program file
// may be replaced, the update; finished() tells the result. Only Updated changes the
// program file; every other outcome leaves it as it was. Deleting it ends what it
// fetches.
class UpdateCheck : public QObject {
    Q_OBJECT
public:
    // Checks for a newer build than `program` (its identity), which an update replaces
    // (its program file). The update is verified with `publicKey` (32 bytes); without
    // one, every update is refused (NoPublicKey) and nothing is downloaded.
    explicit UpdateCheck(ProgramSetup program,
                         const std::optional<QByteArray> &publicKey = Updater::builtInPublicKey(),
                         QObject *parent = nullptr);

    void start();

Q_SIGNALS:
    void finished(const Updater::Result &result);

private:
    void onCheckReply();
    void onDownload();
    void onSignature();
    void finish(Updater::Outcome outcome, const QString &message);
    // Starts the fetch of the maker service's `query`, `then` handling its reply.
    void fetch(const char *query, qint64 limit, void (UpdateCheck::*then)());

    ProgramSetup m_program;
    std::optional<QByteArray> m_publicKey;
    QPointer<Transfer> m_transfer;
    QString m_identity;
    QByteArray m_image;
};
