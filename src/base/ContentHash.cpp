#include "ContentHash.h"

#include <QFile>

ContentHash::ContentHash()
{
    // Picks the fastest way of hashing on this processor; safe to call again. It fails
    // only when the system has no source of randomness, which hashing does not use.
    [[maybe_unused]] const int ready = sodium_init();
    crypto_generichash_init(&m_state, nullptr, 0, Bytes);
}

void ContentHash::add(const char *data, qint64 length)
{
    crypto_generichash_update(&m_state, reinterpret_cast<const unsigned char *>(data),
                              quint64(length));
    m_size += length;
}

ContentDigest ContentHash::digest() const
{
    // Finishing consumes the state: a copy is finished, so more bytes may still come.
    crypto_generichash_state state = m_state;
    QByteArray hash(Bytes, Qt::Uninitialized);
    crypto_generichash_final(&state, reinterpret_cast<unsigned char *>(hash.data()), Bytes);
    return {hash, m_size};
}

std::optional<ContentDigest> ContentHash::ofFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    ContentHash hash;
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 read = file.read(buffer.data(), buffer.size());
        if (read < 0)
            return std::nullopt;
        if (read == 0)
            break;
        hash.add(buffer.constData(), read);
    }
    return hash.digest();
}
