/*
 * Makes Ed25519 key pairs with libsodium, stores keys as hex text files, reads a secret key back
 * and signs bytes with it. readSecretKey returns the 64-byte form that sign expects. Like every
 * libsodium call, sign relies on sodium_init having succeeded first.
 */
#include "UpdateSigning.h"

#include <QFile>
#include <QSaveFile>

#include <sodium.h>

namespace UpdateSigning {

namespace {

// QSaveFile writes to a temporary file and replaces the target only at commit, so a failed step
// leaves any earlier file in place; the chain stops at the first failing step.
bool writeKeyFile(const QString &path, const QByteArray &key, QFileDevice::Permissions mode,
                  QString *why)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(mode) ||
        file.write(key.toHex() + '\n') < 0 || !file.commit()) {
        *why = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

} // namespace

bool makeKeys(const QString &secretPath, const QString &publicPath, QString *why)
{
    if (sodium_init() < 0) {
        *why = QStringLiteral("libsodium cannot start");
        return false;
    }
    QByteArray publicKey(crypto_sign_PUBLICKEYBYTES, '\0');
    QByteArray secretKey(crypto_sign_SECRETKEYBYTES, '\0');
    crypto_sign_keypair(reinterpret_cast<unsigned char *>(publicKey.data()),
                        reinterpret_cast<unsigned char *>(secretKey.data()));
    // The secret file is written first; when it fails, the public file is not attempted.
    const bool written = writeKeyFile(secretPath, secretKey,
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner, why) &&
                         writeKeyFile(publicPath, publicKey,
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ReadGroup | QFileDevice::ReadOther,
                                      why);
    // The secret key bytes are wiped from memory whether or not the files were written.
    sodium_memzero(secretKey.data(), size_t(secretKey.size()));
    return written;
}

std::optional<QByteArray> readSecretKey(const QString &path, QString *why)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *why = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    const QByteArray text = file.readAll().trimmed();
    const QByteArray key = QByteArray::fromHex(text);
    // fromHex skips non-hex characters, so the decoded size and the round trip reject them;
    // comparing with the lower-cased text still admits upper-case digits.
    if (text.size() != 2 * crypto_sign_SECRETKEYBYTES || key.size() != crypto_sign_SECRETKEYBYTES ||
        key.toHex() != text.toLower()) {
        *why = QStringLiteral("%1 does not hold a secret key as %2 hexadecimal characters")
                   .arg(path)
                   .arg(2 * crypto_sign_SECRETKEYBYTES);
        return std::nullopt;
    }
    return key;
}

QByteArray sign(const QByteArray &bytes, const QByteArray &secretKey)
{
    QByteArray signature(crypto_sign_BYTES, '\0');
    // The length output is null because a detached signature always has crypto_sign_BYTES bytes.
    crypto_sign_detached(reinterpret_cast<unsigned char *>(signature.data()), nullptr,
                         reinterpret_cast<const unsigned char *>(bytes.constData()),
                         quint64(bytes.size()),
                         reinterpret_cast<const unsigned char *>(secretKey.constData()));
    return signature;
}

} // namespace UpdateSigning
