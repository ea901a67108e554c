#pragma once

#include <QByteArray>
#include <QString>

#include <sodium.h>

#include <optional>

// What a photo's bytes come to: their BLAKE2b-256 hash and their number. A digest
// without a hash is none at all (a file saved before hashes were kept).
struct ContentDigest {
    QByteArray hash; // 32 bytes; empty when there is none
    qint64 size = -1;

    bool isValid() const { return !hash.isEmpty(); }
    friend bool operator==(const ContentDigest &, const ContentDigest &) = default;
};

// Hashes bytes as they pass, so a file is hashed while it is written, never read again
// for it.
class ContentHash {
public:
    static constexpr int Bytes = crypto_generichash_BYTES;

    ContentHash();

    void add(const char *data, qint64 length);
    // The digest of every byte added.
    ContentDigest digest() const;

    // The digest of the file as it is now; nullopt when it cannot be read whole.
    static std::optional<ContentDigest> ofFile(const QString &path);

private:
    crypto_generichash_state m_state;
    qint64 m_size = 0;
};
