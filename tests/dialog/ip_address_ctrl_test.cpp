// The IP-address control's own drawing: four fields side by side with a dot
// painted in each gap, laid out again whenever the control's size changes.
#include "dialog/ip_address_ctrl.h"

#include <QImage>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// findChildren gives no left-to-right order, so the fields are sorted by x and index 0 is the
// leftmost.
std::vector<QLineEdit*> FieldsLeftToRight(const CIPAddressCtrl& control)
{
    std::vector<QLineEdit*> fields;
    for (QLineEdit* field : control.findChildren<QLineEdit*>())
        fields.push_back(field);
    std::sort(fields.begin(), fields.end(), [](const QLineEdit* a, const QLineEdit* b) { return a->x() < b->x(); });
    return fields;
}

// Whether any pixel between two columns is drawn darker than the fields' base.
bool InkBetween(const QImage& image, int fromX, int toX, int top, int bottom)
{
    // Pixel (0, 0) is taken as the base shade, and only pixels more than 60 grey levels darker
    // count as ink. With a white base of 255, ink means a grey below 195.
    const int base = qGray(image.pixel(0, 0));
    for (int x = fromX; x < toX; ++x)
        for (int y = top; y < bottom; ++y)
            if (qGray(image.pixel(x, y)) < base - 60)
                return true;
    return false;
}

TEST(IpAddressCtrl, FieldsShareTheWidthAndEachGapShowsADot)
{
    // Two widths at one height and a larger size, since the fields are laid out again on each
    // resize.
    for (const QSize size : {QSize(130, 22), QSize(150, 22), QSize(240, 30)}) {
        SCOPED_TRACE(size.width());
        CIPAddressCtrl control;
        control.resize(size);
        control.setText(QStringLiteral("192.168.10.101"));
        const std::vector<QLineEdit*> fields = FieldsLeftToRight(control);
        ASSERT_EQ(fields.size(), 4u);
        const QImage image = control.grab().toImage();
        for (size_t i = 0; i < fields.size(); ++i) {
            EXPECT_TRUE(control.contentsRect().contains(fields[i]->geometry())) << "field " << i;
            EXPECT_EQ(fields[i]->width(), fields[0]->width()) << "field " << i;
            EXPECT_GT(fields[i]->width(), 3 * fields[i]->fontMetrics().horizontalAdvance(QLatin1Char('0')))
                << "room for three digits";
            if (i == 0)
                continue;
            const QRect left = fields[i - 1]->geometry();
            const QRect right = fields[i]->geometry();
            // QRect::right() is left + width - 1, so at least one free column must lie between the
            // two fields. That column range is the half-open one InkBetween scans.
            ASSERT_GT(right.left(), left.right() + 1) << "a gap before field " << i;
            EXPECT_TRUE(InkBetween(image, left.right() + 1, right.left(), right.top(), right.bottom() + 1))
                << "a dot before field " << i;
        }
    }
}

} // namespace
