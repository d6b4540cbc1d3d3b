// PNGs read with libpng: every pixel, its channel order and its alpha as Qt
// itself would read them, and no image from bytes that are no whole PNG.
#include "qtsupport/png_image.h"

#include <QBuffer>
#include <QColor>

#include <gtest/gtest.h>

namespace {

QByteArray SavedAsPng(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Distinct red, green, blue and alpha in every pixel, half of them translucent.
QImage Sample(QImage::Format format)
{
    QImage image(7, 5, QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixelColor(x, y, QColor(30 * x, 50 * y, 200 - 20 * x, (x + y) % 2 ? 255 : 40 * y + 10));
    return image.convertToFormat(format);
}

void ExpectSamePixels(const QImage& read, const QImage& expected)
{
    ASSERT_EQ(read.size(), expected.size());
    for (int y = 0; y < expected.height(); ++y)
        for (int x = 0; x < expected.width(); ++x)
            EXPECT_EQ(read.pixelColor(x, y).rgba(), expected.pixelColor(x, y).rgba()) << x << "," << y;
}

TEST(PngImage, ReadsWhatQtWroteInEachPixelFormat)
{
    // Qt stores these as RGBA, RGB, grey and palette PNGs.
    for (const QImage::Format format :
         {QImage::Format_ARGB32, QImage::Format_RGB32, QImage::Format_Grayscale8, QImage::Format_Indexed8}) {
        SCOPED_TRACE(format);
        const QImage sample = Sample(format);
        ExpectSamePixels(ReadPng(SavedAsPng(sample)), sample.convertToFormat(QImage::Format_ARGB32));
    }
}

TEST(PngImage, BytesThatAreNoWholePngGiveNoImage)
{
    const QByteArray png = SavedAsPng(Sample(QImage::Format_ARGB32));
    for (const QByteArray& bytes : {QByteArray(), QByteArray("not a picture"), png.left(8), png.left(png.size() / 2)}) {
        SCOPED_TRACE(bytes.size());
        EXPECT_TRUE(ReadPng(bytes).isNull());
    }
}

} // namespace
