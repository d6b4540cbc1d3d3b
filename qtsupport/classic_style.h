// The templates are Windows dialogs: group boxes with their caption in the
// frame, sunken edits, flat tabs. The classic Windows style draws them as
// operators know them, and paints the crowded production page in about two
// thirds of the time Fusion takes. A style the user chose still wins:
// QT_STYLE_OVERRIDE, or -style on the command line (chosenOnCommandLine).
#pragma once

#include <QProxyStyle>

class QBrush;
class QColor;
class QPainter;
class QRect;

void InstallClassicStyle(bool chosenOnCommandLine);

// Qt's Windows style with its bevels (edit and panel frames, push buttons,
// the page frame) and its etched group frames filled as rectangles: the
// raster engine draws a one-pixel line pixel by pixel, and the production
// page's first paint has some hundred of them. Every pixel stays as the
// Windows style sets it.
class ClassicStyle : public QProxyStyle {
public:
    ClassicStyle();

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override;
};

// A two-pixel bevel of at least three by three pixels: the outer and the
// inner line of the top and left edges, then of the bottom and right ones,
// and the inside filled when fill is set.
struct BevelColors {
    const QColor& outerTopLeft;
    const QColor& outerBottomRight;
    const QColor& innerTopLeft;
    const QColor& innerBottomRight;
};
constexpr int kBevelSideMin = 3;
void FillBevel(QPainter* painter, const QRect& rect, const BevelColors& colors, const QBrush* fill);

// A sunken etched frame of one-pixel lines, as group boxes have: a dark
// rectangle with a light one one pixel below and to the right, of at least
// five by five pixels.
constexpr int kEtchedFrameSideMin = 5;
void FillEtchedFrame(QPainter* painter, const QRect& rect, const QColor& dark, const QColor& light);
