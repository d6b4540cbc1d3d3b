// A PNG read straight with libpng. Qt's own image reading first looks through
// every installed image-format plugin, which the station's start-up would pay
// for its one icon.
#pragma once

#include <QByteArray>
#include <QImage>

// The image, or a null image when the bytes are no PNG.
QImage ReadPng(const QByteArray& bytes);
