#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The maker's signing keys for program updates: standard Ed25519 (libsodium). Key files
// hold the key as hexadecimal text and a line break: the secret key's 64 bytes as 128
// characters, the public key's 32 bytes as 64 characters.
namespace UpdateSigning {

// Makes a key pair and writes both files (the secret one readable by its owner only).
// On failure *why says what went wrong.
bool makeKeys(const QString &secretPath, const QString &publicPath, QString *why);

// The secret key in the file; nullopt (and *why) when it cannot be read or is malformed.
std::optional<QByteArray> readSecretKey(const QString &path, QString *why);

// The detached signature (64 bytes) of the bytes.
QByteArray sign(const QByteArray &bytes, const QByteArray &secretKey);

} // namespace UpdateSigning
