/*
 * Computes CRC-32 or CRC-16 over bytes, Big5 text or the start of a file, keeping a running
 * register for each algorithm. setAlgorithm builds the selected lookup table when first needed and
 * clears both registers. AddBytes folds the bytes in through that table, and Value applies the
 * final step. The Calculate members clear first, so each gives the CRC of its input alone.
 */
#include "clsCRC.h"

#include "base/AlbumFun.h"

#include <QFile>

namespace {

// Each entry is byte n run through eight right shifts, folding in the constant whenever a 1 bit
// drops out. AddBytes thus does eight bit steps per table lookup.
void buildTable32(std::array<uint32_t, 256> &table)
{
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1u) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        table[n] = c;
    }
}

// This is the most-significant-first counterpart: the byte enters at bit 15 and the register
// shifts left, kept to 16 bits.
void buildTable16(std::array<uint32_t, 256> &table)
{
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = 0;
        uint32_t a = n << 8;
        for (int bit = 0; bit < 8; ++bit) {
            c = ((c ^ a) & 0x8000u) ? (c << 1) ^ 0x1021u : c << 1;
            a <<= 1;
        }
        table[n] = c & 0xFFFFu;
    }
}

} // namespace

clsCRC::clsCRC()
{
    setAlgorithm(1);
}

int32_t clsCRC::AddBytes(const QByteArray &bytes)
{
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype size = bytes.size();
    if (m_crc32) {
        uint32_t reg = m_register32;
        for (qsizetype i = 0; i < size; ++i)
            reg = (reg >> 8) ^ m_table32[(reg ^ data[i]) & 0xFFu];
        m_register32 = reg;
    } else {
        uint32_t reg = m_register16;
        for (qsizetype i = 0; i < size; ++i)
            reg = ((reg << 8) & 0xFFFFu) ^ (m_table16[((reg >> 8) ^ data[i]) & 0xFFu] & 0xFFFFu);
        m_register16 = reg;
    }
    return Value();
}

int32_t clsCRC::AddString(const QString &text)
{
    return AddBytes(AlbumFun::ToAnsi(text));
}

void clsCRC::setAlgorithm(int32_t algorithm)
{
    // Each table is built at most once per object, so switching back and forth reuses it.
    m_crc32 = algorithm != 0;
    if (m_crc32 && !m_built32) {
        buildTable32(m_table32);
        m_built32 = true;
    } else if (!m_crc32 && !m_built16) {
        buildTable16(m_table16);
        m_built16 = true;
    }
    Clear();
}

int32_t clsCRC::Algorithm() const
{
    return m_crc32 ? -1 : 0;
}

int32_t clsCRC::CalculateBytes(const QByteArray &bytes)
{
    Clear();
    return AddBytes(bytes);
}

int32_t clsCRC::CalculateString(const QString &text)
{
    return CalculateBytes(AlbumFun::ToAnsi(text));
}

std::optional<int32_t> clsCRC::CalculateFile(const QString &fileName, QString *error)
{
    return calculatePrefix(fileName, -1, error);
}

std::optional<int32_t> clsCRC::CalculateFileA(const QString &fileName, qint64 count, QString *error)
{
    if (count < 1) {
        if (error)
            *error = QStringLiteral("count must be at least 1");
        return std::nullopt;
    }
    return calculatePrefix(fileName, count, error);
}

std::optional<int32_t> clsCRC::calculatePrefix(const QString &fileName, qint64 count,
                                               QString *error)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return std::nullopt;
    }
    // An empty file returns before CalculateBytes, so the registers keep their values and *error
    // is left unset.
    if (file.size() == 0)
        return std::nullopt;
    // read(count) would reserve `count` bytes first, however short the file is.
    const QByteArray bytes = count < 0 || count >= file.size() ? file.readAll() : file.read(count);
    if (file.error() != QFileDevice::NoError) {
        if (error)
            *error = file.errorString();
        return std::nullopt;
    }
    return CalculateBytes(bytes);
}

int32_t clsCRC::Value() const
{
    // CRC-32 keeps its register inverted: Clear starts it at all ones and Value inverts it back,
    // so empty input gives 0.
    if (m_crc32)
        return static_cast<int32_t>(~m_register32);
    return static_cast<int32_t>(m_register16 & 0xFFFFu);
}

void clsCRC::setValue(int32_t value)
{
    if (m_crc32)
        m_register32 = static_cast<uint32_t>(value);
    else
        m_register16 = static_cast<uint32_t>(value);
}

void clsCRC::Clear()
{
    m_register16 = 0;
    m_register32 = 0xFFFFFFFFu;
}

QString clsCRC::HexText(int32_t value)
{
    // The cast makes negative values print as unsigned: -1 gives "FFFFFFFF", and 0x00ABCDEF gives
    // "ABCDEF".
    return QString::number(static_cast<uint32_t>(value), 16).toUpper();
}
