#pragma once

#include <QStringView>

namespace AlbumFun {

// Where `literal` first stands in `text` at or after `from`, compared exactly; -1 when it
// does not (an empty literal stands at `from`). The page readers search long pages for
// short literals many times, so this looks at sixteen positions at a time.
qsizetype findText(QStringView text, QStringView literal, qsizetype from = 0);

} // namespace AlbumFun
