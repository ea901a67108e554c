#pragma once

#include <QString>
#include <QStringList>

namespace AlbumFun {

// The friends that page 1 of an account's album list offers as options: two entries per
// option, in document order, the shown name first and the account name second. Options
// whose value or text holds a blank, a double quote or ">" are not read. An empty list
// means the page names no friend.
QStringList ParseFriendList(const QString &text);

} // namespace AlbumFun
