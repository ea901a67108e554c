#pragma once

#include "DemoWorld.h"

#include <QByteArray>
#include <QString>

// The bytes of the picture servers' files. Each file is made from its address alone
// (so it is the same on every run and differs from every other file), on first use,
// and then kept in memory. Any thread may ask; pictures are drawn on the main thread,
// except the padded pictures of the measurement account, made on the asking thread.
namespace DemoImages {

QByteArray Bytes(const QString &address, const DemoWorld::Asset &asset);

QByteArray ContentType(const DemoWorld::Asset &asset);

} // namespace DemoImages
