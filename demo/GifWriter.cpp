/*
 * Encodes an image as a single-frame GIF89a file. Every pixel is mapped to one entry of a fixed
 * 256-colour palette, and each palette index is written as its own 9-bit LZW code. The codes are
 * then packed into length-prefixed sub-blocks. Because every code is a literal, the decoder's
 * string table only matters in that it must stay below 512 entries, which the periodic clear codes
 * ensure. encode lays out the header, the palette, the image descriptor and the packed data in
 * file order.
 */
#include "GifWriter.h"

#include <QColor>

namespace GifWriter {

namespace {

constexpr int CubeSteps = 6;
constexpr int CubeColours = CubeSteps * CubeSteps * CubeSteps; // 216
constexpr int PaletteSize = 256;
constexpr int MinimumCodeSize = 8;
constexpr int ClearCode = 1 << MinimumCodeSize; // 256
constexpr int EndCode = ClearCode + 1;
constexpr int CodeWidth = MinimumCodeSize + 1;
// The decoder adds a table entry for every code after the first one that follows a
// clear code; after 254 codes the table ends at entry 510, still within 9-bit codes.
constexpr int CodesBetweenClears = 254;

int cubeLevel(int step)
{
    // Spreads the six steps evenly over 0..255: step 3 gives 3*255/5 = 153.
    return step * 255 / (CubeSteps - 1);
}

int greyLevel(int index)
{
    // The 40 greys run from 0 to 255 inclusive; index 20 gives 20*255/39 = 130.
    return index * 255 / (PaletteSize - CubeColours - 1);
}

QByteArray palette()
{
    QByteArray table;
    table.reserve(PaletteSize * 3);
    // Index = r*36 + g*6 + b, with each digit a cube step; paletteIndex relies on this layout.
    for (int index = 0; index < CubeColours; ++index) {
        table.append(char(cubeLevel(index / 36)));
        table.append(char(cubeLevel(index / 6 % 6)));
        table.append(char(cubeLevel(index % 6)));
    }
    for (int index = 0; index < PaletteSize - CubeColours; ++index) {
        const char level = char(greyLevel(index));
        table.append(level);
        table.append(level);
        table.append(level);
    }
    return table;
}

int nearestStep(int value)
{
    return (value * (CubeSteps - 1) + 127) / 255;
}

quint8 paletteIndex(QRgb pixel)
{
    const int red = qRed(pixel);
    const int green = qGreen(pixel);
    const int blue = qBlue(pixel);
    // Exact greys go to the grey ramp, which is finer than the cube's six levels: grey 128 rounds
    // to (128*39+127)/255 = 20, entry 236.
    if (red == green && green == blue)
        return quint8(CubeColours + (red * (PaletteSize - CubeColours - 1) + 127) / 255);
    // Each channel rounds to the nearest step: 200 gives (200*5+127)/255 = 4, level 204.
    return quint8(nearestStep(red) * 36 + nearestStep(green) * 6 + nearestStep(blue));
}

void appendWord(QByteArray &out, int value)
{
    out.append(char(value & 0xff));
    out.append(char((value >> 8) & 0xff));
}

// Packs codes least significant bit first, as GIF wants them.
class CodePacker {
public:
    void put(int code)
    {
        // At most seven leftover bits plus nine new ones are pending, so the 32-bit buffer never
        // overflows.
        m_bits |= quint32(code) << m_count;
        m_count += CodeWidth;
        while (m_count >= 8) {
            m_bytes.append(char(m_bits & 0xff));
            m_bits >>= 8;
            m_count -= 8;
        }
    }
    QByteArray finish()
    {
        // Flushes the last partial byte, with its unused high bits zero.
        if (m_count > 0)
            m_bytes.append(char(m_bits & 0xff));
        return m_bytes;
    }

private:
    QByteArray m_bytes;
    quint32 m_bits = 0;
    int m_count = 0;
};

QByteArray pictureCodes(const QImage &image)
{
    CodePacker packer;
    packer.put(ClearCode);
    int sinceClear = 0;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // sinceClear counts pixel codes since the last clear, so a clear goes in before the
            // 255th one.
            if (sinceClear == CodesBetweenClears) {
                packer.put(ClearCode);
                sinceClear = 0;
            }
            packer.put(paletteIndex(line[x]));
            ++sinceClear;
        }
    }
    packer.put(EndCode);
    return packer.finish();
}

// Data sub-blocks of at most 255 bytes, then the empty block.
void appendBlocks(QByteArray &out, const QByteArray &data)
{
    for (qsizetype at = 0; at < data.size(); at += 255) {
        const QByteArray block = data.mid(at, 255);
        out.append(char(block.size()));
        out.append(block);
    }
    out.append('\0');
}

} // namespace

QByteArray encode(const QImage &source)
{
    // RGB32 makes each scan line an array of QRgb, which pictureCodes reads directly.
    const QImage image = source.convertToFormat(QImage::Format_RGB32);
    QByteArray out("GIF89a");
    appendWord(out, image.width());
    appendWord(out, image.height());
    out.append(char(0xf7)); // a global colour table of 256 entries
    out.append('\0');       // background colour
    out.append('\0');       // pixel aspect ratio
    out.append(palette());
    out.append(',');
    appendWord(out, 0);
    appendWord(out, 0);
    appendWord(out, image.width());
    appendWord(out, image.height());
    out.append('\0'); // no local colour table, not interlaced
    // The decoder starts with codes one bit wider than this, which matches CodeWidth.
    out.append(char(MinimumCodeSize));
    appendBlocks(out, pictureCodes(image));
    out.append(';');
    return out;
}

} // namespace GifWriter
