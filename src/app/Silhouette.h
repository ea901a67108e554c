#pragma once

#include <QImage>

// The window's embedded picture: a dark head-and-shoulders silhouette, 260 × 201
// pixels, on pure blue, the colour that is left out when it is drawn.
QImage makeSilhouette();
