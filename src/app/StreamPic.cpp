/*
 * Decodes image bytes into an optional picture. Only empty input shows a message box; bytes that
 * cannot be decoded return nothing quietly.
 */
#include "StreamPic.h"

#include "MessageBox.h"

namespace StreamPic {

std::optional<QImage> PictureFromBytes(const QByteArray &bytes)
{
    if (bytes.isEmpty()) {
        MessageBox::show(nullptr, MessageBox::ProgramTitle,
                         QStringLiteral("You must pass a non-empty byte array to this function!"));
        return std::nullopt;
    }
    QImage picture;
    if (!picture.loadFromData(bytes))
        return std::nullopt;
    return picture;
}

} // namespace StreamPic
