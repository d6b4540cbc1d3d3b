/*
 * Decodes PNG bytes with libpng's simplified API straight into a new RGBA8888 QImage, giving a
 * null image when the header cannot be read, the image cannot be allocated or decoding fails.
 */
#include "qtsupport/png_image.h"

#include <png.h>

QImage ReadPng(const QByteArray& bytes)
{
    png_image png = {};
    png.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&png, bytes.constData(), static_cast<size_t>(bytes.size())) == 0)
        return {};
    // Byte order R, G, B, A whatever the machine's: QImage's RGBA8888.
    png.format = PNG_FORMAT_RGBA;
    QImage image(static_cast<int>(png.width), static_cast<int>(png.height), QImage::Format_RGBA8888);
    if (image.isNull()) {
        png_image_free(&png);
        return {};
    }
    if (png_image_finish_read(&png, nullptr, image.bits(), static_cast<png_int_32>(image.bytesPerLine()), nullptr) ==
        0)
        return {};
    return image;
}
