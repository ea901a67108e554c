#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>

// Table-driven CRC engine with two algorithms: CRC-32/ISO-HDLC (zlib, PKZIP) and
// CRC-16/XMODEM. It keeps a running value, so data may be fed in pieces.
class clsCRC {
public:
    clsCRC();

    // Feeds bytes into the selected algorithm's register; returns Value() afterwards.
    int32_t AddBytes(const QByteArray &bytes);
    // AddBytes of the text's bytes in the Big5 code page.
    int32_t AddString(const QString &text);

    // 0 selects CRC-16, any other number CRC-32; the registers start over.
    void setAlgorithm(int32_t algorithm);
    // -1 when CRC-32 is selected, 0 when CRC-16 is.
    int32_t Algorithm() const;

    // Clear, then AddBytes.
    int32_t CalculateBytes(const QByteArray &bytes);
    int32_t CalculateString(const QString &text);
    // The CRC of a whole file. An empty file gives no value and leaves the registers
    // alone; a file that cannot be opened or read gives no value as well (and *error,
    // when given, says why).
    std::optional<int32_t> CalculateFile(const QString &fileName, QString *error = nullptr);
    // As CalculateFile, over the first `count` bytes. A count below 1 gives no value.
    std::optional<int32_t> CalculateFileA(const QString &fileName, qint64 count,
                                          QString *error = nullptr);

    // The current CRC as a signed 32-bit number whose bits are the CRC.
    int32_t Value() const;
    // Sets the selected register directly (for CRC-32, before the final inversion).
    void setValue(int32_t value);
    // Both registers back to their initial values.
    void Clear();

    // The CRC-32 written as uppercase hexadecimal without leading zeros, the form in
    // which a build identity is written.
    static QString HexText(int32_t value);

private:
    std::optional<int32_t> calculatePrefix(const QString &fileName, qint64 count, QString *error);

    bool m_crc32 = true;
    uint32_t m_register16 = 0;
    uint32_t m_register32 = 0xFFFFFFFFu;
    std::array<uint32_t, 256> m_table32{};
    std::array<uint32_t, 256> m_table16{};
    bool m_built32 = false;
    bool m_built16 = false;
};
