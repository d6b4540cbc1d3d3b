/*
 * Replaces some of Qt's Windows-style primitives with rectangle fills that set the same pixels.
 * InstallClassicStyle installs a ClassicStyle unless a style was chosen.
 * ClassicStyle::drawPrimitive takes over only on a plain pixel grid and for rects of at least
 * kBevelSideMin a side. It hands edit, panel, tab-page and push-button frames to helpers that map
 * palette roles onto FillBevel, and plain group frames to FillEtchedFrame. Anything it declines
 * goes to the wrapped Windows style.
 */
#include "qtsupport/classic_style.h"

#include <QApplication>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOption>

void InstallClassicStyle(bool chosenOnCommandLine)
{
    if (chosenOnCommandLine || !qEnvironmentVariableIsEmpty("QT_STYLE_OVERRIDE"))
        return;
    // QApplication takes ownership of the style object passed here.
    QApplication::setStyle(new ClassicStyle);
}

ClassicStyle::ClassicStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("windows"))) {}

// Dark lines first, then light: for a 5 by 5 rect at the origin, dark runs along rows 0 and 3 and
// columns 0 and 3 from 0 to 3, light along row and column 1 from 1 to 2 and along row and column 4
// in full.
void FillEtchedFrame(QPainter* painter, const QRect& rect, const QColor& dark, const QColor& light)
{
    const int x = rect.x(), y = rect.y(), w = rect.width(), h = rect.height();
    painter->fillRect(x, y, w - 1, 1, dark);
    painter->fillRect(x, y, 1, h - 1, dark);
    painter->fillRect(x, y + h - 2, w - 1, 1, dark);
    painter->fillRect(x + w - 2, y, 1, h - 1, dark);
    painter->fillRect(x + 1, y + 1, w - 3, 1, light);
    painter->fillRect(x + 1, y + 1, 1, h - 3, light);
    painter->fillRect(x, y + h - 1, w, 1, light);
    painter->fillRect(x + w - 1, y, 1, h, light);
}

// Outer bottom and right lines come last and at full length, so the top-right and bottom-left
// corners take outerBottomRight; for 10 by 10 the inner lines sit at offset 1 and the fill is the
// 6 by 6 square from (2,2).
void FillBevel(QPainter* painter, const QRect& rect, const BevelColors& colors, const QBrush* fill)
{
    const int x = rect.x(), y = rect.y(), w = rect.width(), h = rect.height();
    painter->fillRect(x, y, 1, h - 1, colors.outerTopLeft);
    painter->fillRect(x, y, w - 1, 1, colors.outerTopLeft);
    painter->fillRect(x, y + h - 1, w, 1, colors.outerBottomRight);
    painter->fillRect(x + w - 1, y, 1, h, colors.outerBottomRight);
    // A side of 4 or less leaves no room inside both rings, so only the outer ring is drawn and
    // fill is skipped.
    if (w <= 4 || h <= 4)
        return;
    painter->fillRect(x + 1, y + 1, 1, h - 3, colors.innerTopLeft);
    painter->fillRect(x + 1, y + 1, w - 3, 1, colors.innerTopLeft);
    painter->fillRect(x + 1, y + h - 2, w - 2, 1, colors.innerBottomRight);
    painter->fillRect(x + w - 2, y + 1, 1, h - 2, colors.innerBottomRight);
    if (fill)
        painter->fillRect(x + 2, y + 2, w - 4, h - 4, *fill);
}

namespace {

// Rectangles fill the same pixels as one-pixel lines only on a plain pixel
// grid (no scaling, no smoothing), and only where no line is degenerate:
// Qt draws those its own way.
bool OnPixelGrid(const QPainter* painter)
{
    // Transform types up to TxTranslate are identity or translation only, so rectangles still land
    // on whole device pixels.
    return painter->deviceTransform().type() <= QTransform::TxTranslate &&
           !painter->testRenderHint(QPainter::Antialiasing) && painter->device()->devicePixelRatio() == 1.0;
}

bool AtLeast(const QRect& rect, int side)
{
    return rect.width() >= side && rect.height() >= side;
}

void FillButtonBevel(QPainter* painter, const QRect& rect, const QPalette& palette, bool sunken, const QBrush* fill)
{
    using P = QPalette;
    if (sunken)
        FillBevel(painter, rect, {palette.color(P::Shadow), palette.color(P::Light), palette.color(P::Dark),
                                  palette.color(P::Button)}, fill);
    else
        FillBevel(painter, rect, {palette.color(P::Light), palette.color(P::Shadow), palette.color(P::Button),
                                  palette.color(P::Dark)}, fill);
}

void FillPanelBevel(QPainter* painter, const QRect& rect, const QPalette& palette, const QColor& midlight, bool sunken)
{
    using P = QPalette;
    if (sunken)
        FillBevel(painter, rect, {palette.color(P::Dark), palette.color(P::Light), palette.color(P::Shadow), midlight},
                  nullptr);
    else
        FillBevel(painter, rect, {palette.color(P::Light), palette.color(P::Shadow), midlight, palette.color(P::Dark)},
                  nullptr);
}

} // namespace

void ClassicStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                 const QWidget* widget) const
{
    // Scaled, smoothed or high-density painting, and rects under 3 pixels a side, keep the base
    // style's drawing.
    if (!OnPixelGrid(painter) || !AtLeast(option->rect, kBevelSideMin))
        return QProxyStyle::drawPrimitive(element, option, painter, widget);
    const State state = option->state;
    const QPalette& palette = option->palette;
    switch (element) {
    case PE_Frame:
        // Edits, labels and panels with a frame of their own.
        if (qstyleoption_cast<const QStyleOptionFrame*>(option) == nullptr)
            break;
        // A raised frame takes the push-button bevel, pressed if also sunken; otherwise the panel
        // bevel's midlight slot gets the window colour when sunken.
        if (state & State_Raised)
            return FillButtonBevel(painter, option->rect, palette, state & State_Sunken, nullptr);
        return FillPanelBevel(painter, option->rect, palette,
                              palette.color(state & State_Sunken ? QPalette::Window : QPalette::Midlight),
                              state & State_Sunken);
    case PE_FrameTabWidget:
        return FillButtonBevel(painter, option->rect, palette, false, nullptr);
    case PE_PanelButtonCommand: {
        // A pressed default button and a checked one keep the Windows style's
        // own drawing.
        const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
        // Checked buttons, pressed default buttons and flat ones with neither raised nor sunken
        // state break out to the base style.
        if (button == nullptr || (state & State_On) ||
            ((button->features & QStyleOptionButton::DefaultButton) && (state & State_Sunken)) ||
            !(state & (State_Raised | State_Sunken)))
            break;
        const QBrush fill = palette.brush(QPalette::Button);
        return FillButtonBevel(painter, option->rect, palette, state & State_Sunken, &fill);
    }
    case PE_FrameGroupBox: {
        const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option);
        // Only the plain one-pixel etched frame of at least 5 by 5 is filled here.
        if (frame == nullptr || (frame->features & QStyleOptionFrame::Flat) || frame->lineWidth != 1 ||
            frame->midLineWidth != 0 || !AtLeast(option->rect, kEtchedFrameSideMin))
            break;
        return FillEtchedFrame(painter, option->rect, palette.color(QPalette::Dark), palette.color(QPalette::Light));
    }
    default:
        break;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}
