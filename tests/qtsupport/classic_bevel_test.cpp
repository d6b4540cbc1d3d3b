// The classic style fills its bevels as rectangles; every pixel must be the
// one Qt's Windows style draws, in every size and state the station shows.
#include "dialog/cwnd.h"
#include "qtsupport/classic_style.h"
#include "resources/resource.h"
#include "tests/support/qt/station_window.h"

#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStyleFactory>
#include <QStyleOption>
#include <QWidget>
#include <QtWidgets/qdrawutil.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// A colour of its own for every role, so a role mixed up shows.
QPalette DistinctPalette()
{
    QPalette palette;
    palette.setColor(QPalette::Light, QColor(250, 10, 10));
    palette.setColor(QPalette::Midlight, QColor(10, 250, 10));
    palette.setColor(QPalette::Button, QColor(10, 10, 250));
    palette.setColor(QPalette::Mid, QColor(250, 250, 10));
    palette.setColor(QPalette::Dark, QColor(10, 250, 250));
    palette.setColor(QPalette::Shadow, QColor(250, 10, 250));
    // Window gets a grey apart from all six bevel colours, so a pixel taken from the window role
    // cannot pass for any bevel colour.
    palette.setColor(QPalette::Window, QColor(120, 120, 120));
    return palette;
}

QImage Painted(const std::function<void(QPainter&)>& paint)
{
    // Each call starts from the same white 40x30 image, so two paintings compare equal only if
    // they set the same pixels to the same colours; the bevel and etched-frame rectangles, all
    // starting at (2,3) and at most 36 wide and 23 high, lie inside it.
    QImage image(40, 30, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    paint(painter);
    return image;
}

// FillBevel gets its four colours directly, while qDrawWinButton and qDrawWinPanel take the
// palette and a sunken flag; the sizes run from 3x3 to 36x22, with narrow rectangles both ways,
// each drawn raised and sunken.
TEST(ClassicBevelTest, FillsTheSamePixelsAsQtsBevelsInEverySize)
{
    const QPalette palette = DistinctPalette();
    const QBrush fill(QColor(60, 70, 80));
    const QSize sizes[] = {{3, 3}, {4, 4}, {5, 5}, {5, 9}, {9, 5}, {36, 22}};
    for (const QSize& size : sizes) {
        const QRect rect(QPoint(2, 3), size);
        for (const bool sunken : {false, true}) {
            SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height() << (sunken ? " sunken" : " raised"));
            using P = QPalette;
            // The colours in the order FillBevel takes them, paired with qDrawWinButton: raised is
            // Light, Shadow, Button, Dark, and sunken swaps the two colours of each pair to
            // Shadow, Light, Dark, Button.
            const BevelColors button = sunken ? BevelColors{palette.color(P::Shadow), palette.color(P::Light),
                                                            palette.color(P::Dark), palette.color(P::Button)}
                                              : BevelColors{palette.color(P::Light), palette.color(P::Shadow),
                                                            palette.color(P::Button), palette.color(P::Dark)};
            // A panel uses Midlight where a button uses Button, and its sunken order is no
            // pairwise swap: Light, Shadow, Midlight, Dark raised becomes Dark, Light, Shadow,
            // Midlight.
            const BevelColors panel = sunken ? BevelColors{palette.color(P::Dark), palette.color(P::Light),
                                                           palette.color(P::Shadow), palette.color(P::Midlight)}
                                             : BevelColors{palette.color(P::Light), palette.color(P::Shadow),
                                                           palette.color(P::Midlight), palette.color(P::Dark)};
            // QImage's operator== compares size, format and every pixel; the button is filled with
            // the test's brush, while the panel passes no brush on either side, so its interior
            // must stay white in both.
            EXPECT_TRUE(Painted([&](QPainter& p) { FillBevel(&p, rect, button, &fill); }) ==
                        Painted([&](QPainter& p) { qDrawWinButton(&p, rect, palette, sunken, &fill); }))
                << "button";
            EXPECT_TRUE(Painted([&](QPainter& p) { FillBevel(&p, rect, panel, nullptr); }) ==
                        Painted([&](QPainter& p) { qDrawWinPanel(&p, rect, palette, sunken, nullptr); }))
                << "panel";
        }
    }
}

TEST(ClassicBevelTest, FillsTheSamePixelsAsQtsEtchedFrameInEverySize)
{
    const QPalette palette = DistinctPalette();
    // Widths take every value from kEtchedFrameSideMin to 24 and heights a few from the same
    // minimum, so odd and even sides are covered; FillEtchedFrame gets only Dark and Light and
    // must match a sunken qDrawShadeRect with a one-pixel line and no mid line.
    for (int width = kEtchedFrameSideMin; width <= 24; ++width) {
        for (const int height : {kEtchedFrameSideMin, 6, 7, 12, 23}) {
            const QRect rect(2, 3, width, height);
            EXPECT_TRUE(Painted([&](QPainter& p) {
                            FillEtchedFrame(&p, rect, palette.color(QPalette::Dark), palette.color(QPalette::Light));
                        }) == Painted([&](QPainter& p) { qDrawShadeRect(&p, rect, palette, true, 1, 0, nullptr); }))
                << width << "x" << height;
        }
    }
}

// Each element the classic style takes over, in each state and in sizes down
// to the degenerate ones, against the Windows style itself; also through a
// scaled painter, where lines and rectangles part.
TEST(ClassicBevelTest, DrawsEveryElementAsTheWindowsStyle)
{
    using S = QStyle;
    // One row per element and state: button selects a QStyleOptionButton and features apply only
    // to it, while frameFeatures and lineWidth apply only to the frame option; rows that leave
    // lineWidth out get 2.
    struct Element {
        const char* name;
        S::PrimitiveElement element;
        S::State state;
        bool button;
        QStyleOptionButton::ButtonFeatures features;
        QStyleOptionFrame::FrameFeatures frameFeatures = {};
        int lineWidth = 2;
    };
    const Element elements[] = {
        {"sunken frame", S::PE_Frame, S::State_Sunken, false, {}},
        {"raised frame", S::PE_Frame, S::State_Raised, false, {}},
        {"raised frame held down", S::PE_Frame, S::State_Raised | S::State_Sunken, false, {}},
        {"plain frame", S::PE_Frame, S::State_None, false, {}},
        {"button", S::PE_PanelButtonCommand, S::State_Raised, true, {}},
        {"button down", S::PE_PanelButtonCommand, S::State_Sunken, true, {}},
        {"button checked", S::PE_PanelButtonCommand, S::State_On, true, {}},
        {"button flat", S::PE_PanelButtonCommand, S::State_None, true, {}},
        {"default button down", S::PE_PanelButtonCommand, S::State_Sunken, true, QStyleOptionButton::DefaultButton},
        {"page frame", S::PE_FrameTabWidget, S::State_None, false, {}},
        {"group frame", S::PE_FrameGroupBox, S::State_None, false, {}, {}, 1},
        {"flat group frame", S::PE_FrameGroupBox, S::State_None, false, {}, QStyleOptionFrame::Flat, 1},
        {"thick group frame", S::PE_FrameGroupBox, S::State_None, false, {}, {}, 2},
    };
    const std::unique_ptr<QStyle> windows(QStyleFactory::create(QStringLiteral("windows")));
    ClassicStyle classic;
    for (const Element& e : elements) {
        // Sizes 2x2, 3x3 and 2x9 are below twice the default line width of 2 in at least one
        // direction, so the edges from opposite sides meet or overlap.
        for (const QSize& size : {QSize(2, 2), QSize(3, 3), QSize(2, 9), QSize(4, 4), QSize(30, 20)}) {
            for (const qreal scale : {1.0, 1.5}) {
                SCOPED_TRACE(testing::Message() << e.name << " " << size.width() << "x" << size.height() << " at "
                                                << scale);
                QStyleOptionFrame frame;
                frame.lineWidth = e.lineWidth;
                frame.features = e.frameFeatures;
                QStyleOptionTabWidgetFrame pageFrame;
                QStyleOptionButton button;
                button.features = e.features;
                // Picks the option subclass the element reads: the button option for command
                // panels, the tab-widget frame option for PE_FrameTabWidget, the frame option for
                // the rest; all three are built each time so the reference can bind to any of
                // them.
                QStyleOption& option = e.button ? static_cast<QStyleOption&>(button)
                                       : e.element == S::PE_FrameTabWidget ? static_cast<QStyleOption&>(pageFrame)
                                                                          : frame;
                // State_Enabled is added to every row, so no row draws the disabled look.
                option.state = e.state | S::State_Enabled;
                option.rect = QRect(QPoint(1, 2), size);
                option.palette = DistinctPalette();
                // Both styles draw from the same option object onto a fresh image, scaled before
                // drawing, so the two images differ only by the style.
                const auto draw = [&](const QStyle& style) {
                    return Painted([&](QPainter& p) {
                        p.scale(scale, scale);
                        style.drawPrimitive(e.element, &option, &p, nullptr);
                    });
                };
                EXPECT_TRUE(draw(classic) == draw(*windows));
            }
        }
    }
}

// The whole template through the application's style, in the states a shift
// brings: at rest, an edit with the focus, a button held down, the default
// button, everything disabled.
QImage Rendered(QStyle* style, int templateId, bool dialog, const std::function<void(QWidget&)>& state)
{
    // The style is installed before the template is built, so the widgets have it from creation;
    // QApplication takes ownership of the style passed in, and the next setStyle replaces it.
    QApplication::setStyle(style);
    std::unique_ptr<QWidget> root(dialog ? new QDialog : new QWidget);
    BuildDialogTemplate(templateId, root.get());
    state(*root);
    return root->grab().toImage();
}

TEST(ClassicBevelTest, TemplatesLookAsTheWindowsStyleDrawsThem)
{
    struct Template {
        int id;
        bool dialog;
    };
    const Template templates[] = {{IDD_MAIN, true},       {IDD_UPGRADE_PASSWORD, true}, {IDD_PRODUCTION_PAGE, false},
                                  {IDD_BASIC_PAGE, false}, {IDD_WLAN_PAGE, false},      {IDD_DRM_PAGE, false},
                                  {IDD_VF_PAGE, false}};
    struct State {
        const char* name;
        std::function<void(QWidget&)> apply;
    };
    const State states[] = {
        {"at rest", [](QWidget&) {}},
        {"edit focused",
         [](QWidget& root) {
             // The window is shown and activated before the focus is set, so the edit holds the
             // focus when grabbed; findChild takes the first line edit, and a template without one
             // is only shown.
             root.show();
             root.activateWindow();
             if (auto* edit = root.findChild<QLineEdit*>())
                 edit->setFocus();
         }},
        {"buttons down",
         [](QWidget& root) {
             for (auto* button : root.findChildren<QPushButton*>())
                 button->setDown(true);
         }},
        {"default button",
         [](QWidget& root) {
             // Only the first push button found becomes the default; a template without one looks
             // as at rest.
             if (auto* button = root.findChild<QPushButton*>())
                 button->setDefault(true);
         }},
        {"disabled", [](QWidget& root) { root.setEnabled(false); }},
    };
    QStyle* const before = QApplication::style();
    // The style is kept by name, not by pointer: each Rendered call installs a new application
    // style, so the pointer in before may not outlive the loop.
    const QString beforeName = before->name();
    for (const Template& t : templates) {
        for (const State& state : states) {
            SCOPED_TRACE(testing::Message() << "template " << t.id << ", " << state.name);
            // Each state renders the template twice from scratch with a newly created style, the
            // Windows one first, so nothing carries over between the two images.
            const QImage windows =
                Rendered(QStyleFactory::create(QStringLiteral("windows")), t.id, t.dialog, state.apply);
            const QImage classic = Rendered(new ClassicStyle, t.id, t.dialog, state.apply);
            EXPECT_TRUE(windows == classic);
        }
    }
    QApplication::setStyle(beforeName);
}

// The whole window at start, its file loaded: the sheet's frame and tabs too.
TEST(ClassicBevelTest, StationWindowLooksAsTheWindowsStyleDrawsIt)
{
    const QString before = QApplication::style()->name();
    QApplication::setStyle(QStringLiteral("windows"));
    StationWindow window;
    // A sample file is copied and remembered, and Open loads it before the first grab under the
    // Windows style.
    window.Remember(window.CopySample("family2_drm_verimatrix.ini"));
    window.Open();
    const QImage windows = window.Dialog().GetSafeHwnd()->grab().toImage();
    // The same window stays open across the switch, so the second grab shows its existing widgets
    // under the classic style, not a newly built window.
    QApplication::setStyle(new ClassicStyle);
    StationWindow::Settle();
    EXPECT_TRUE(windows == window.Dialog().GetSafeHwnd()->grab().toImage());
    QApplication::setStyle(before);
}

} // namespace
