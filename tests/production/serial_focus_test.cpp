// The serial edit empties itself when the operator moves into it or when the
// page moves the focus there after accepting a box, and at no other time: a
// serial number that is lost on the way to 配置 sends the box an empty identity.
#include "resources/resource.h"
#include "tests/support/qt/box_cycle.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <string>

namespace {

const char* const kSerial = "b400000000000010000000D0D0123456";

QWidget* Control(BoxCycle& cycle, int id) { return cycle.Page().GetDlgItem(id); }

// Another top-level window the operator (or a box or dialog) switches to.
class OtherWindow {
public:
    OtherWindow() { widget_.resize(200, 100); }
    void Activate()
    {
        widget_.show();
        QApplication::setActiveWindow(&widget_);
        StationWindow::Settle();
    }

private:
    QWidget widget_;
};

void ActivateStation(BoxCycle& cycle)
{
    QApplication::setActiveWindow(cycle.w.Dialog().GetSafeHwnd());
    StationWindow::Settle();
}

// Moves the focus away from the serial edit, then presses key until the
// focus lands on it again.
void KeyOntoSerial(BoxCycle& cycle, Qt::Key key)
{
    Control(cycle, IDC_UPGRADE_URL)->setFocus(Qt::OtherFocusReason);
    for (int presses = 0; presses < 100 && !Control(cycle, IDC_SERIAL)->hasFocus(); ++presses)
        QTest::keyClick(QApplication::focusWidget(), key);
    StationWindow::Settle();
    ASSERT_TRUE(Control(cycle, IDC_SERIAL)->hasFocus());
}

struct FocusPath {
    const char* name;
    std::function<void(BoxCycle&, OtherWindow&)> go;
    bool empties;
};

const FocusPath kPaths[] = {
    {"the basic page's tab and back",
     [](BoxCycle& cycle, OtherWindow&) {
         QTabBar* tabs = cycle.w.Sheet().TabWidget()->tabBar();
         QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
         StationWindow::Settle();
         ASSERT_EQ(cycle.w.Sheet().GetActiveIndex(), 1);
         QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
         StationWindow::Settle();
         ASSERT_EQ(cycle.w.Sheet().GetActiveIndex(), 0);
     },
     false},
    {"another window and back",
     [](BoxCycle& cycle, OtherWindow& other) {
         other.Activate();
         ActivateStation(cycle);
     },
     false},
    {"a message box over the window",
     [](BoxCycle& cycle, OtherWindow& other) {
         cycle.w.prompter.OnNextBox([&other] { other.Activate(); });
         cycle.Click(IDC_TELNET);
         ASSERT_EQ(cycle.w.prompter.Texts(), std::vector<std::string>{"TELNET 成功启动!!!"});
         ActivateStation(cycle);
     },
     false},
    {"the upgrade password dialog, cancelled",
     [](BoxCycle& cycle, OtherWindow&) {
         cycle.Page().SetDlgItemText(IDC_PARTITION, QStringLiteral("  1"));
         QTimer::singleShot(0, [] {
             if (QWidget* dialog = QApplication::activeModalWidget())
                 QTest::keyClick(dialog, Qt::Key_Escape);
         });
         cycle.Click(IDC_UPGRADE_MTD);
         ASSERT_EQ(QApplication::activeModalWidget(), nullptr);
         ActivateStation(cycle);
     },
     false},
    {"a mouse click into the field",
     [](BoxCycle& cycle, OtherWindow&) {
         Control(cycle, IDC_UPGRADE_URL)->setFocus(Qt::OtherFocusReason);
         QTest::mouseClick(Control(cycle, IDC_SERIAL), Qt::LeftButton);
         StationWindow::Settle();
     },
     true},
    {"Tab onto the field", [](BoxCycle& cycle, OtherWindow&) { KeyOntoSerial(cycle, Qt::Key_Tab); }, true},
    {"Shift+Tab onto the field", [](BoxCycle& cycle, OtherWindow&) { KeyOntoSerial(cycle, Qt::Key_Backtab); },
     true},
};

TEST(SerialFocusTest, OnlyTheOperatorsEntryEmptiesTheSerial)
{
    for (const FocusPath& path : kPaths) {
        SCOPED_TRACE(path.name);
        BoxCycle cycle("family4.ini", BoxOfFamily(4));
        OtherWindow other;
        ActivateStation(cycle);
        cycle.Connect();
        ASSERT_TRUE(Control(cycle, IDC_SERIAL)->hasFocus());
        StationWindow::Type(cycle.Page(), IDC_SERIAL, kSerial);

        path.go(cycle, other);
        cycle.w.prompter.Clear();
        cycle.Click(IDC_CONFIGURE);

        const std::string serial = path.empties ? "" : kSerial;
        const std::string mac = path.empties ? ":::::" : "00:D0:D0:12:34:56";
        EXPECT_EQ(cycle.Text(IDC_SERIAL), serial);
        EXPECT_EQ(cycle.w.prompter.Texts(), std::vector<std::string>{"机顶盒信息配置成功!!!"});
        EXPECT_EQ(cycle.ReceivedText(offsetof(StbConfigCommon, ProductID)), serial);
        EXPECT_EQ(cycle.ReceivedText(offsetof(StbConfigCommon, MacAddr)), mac);
        EXPECT_EQ(cycle.FileValue("ProductID"), serial);
        EXPECT_EQ(cycle.FileValue("MacAddr"), mac);
    }
}

// The page's own move of the focus after it accepted a box empties the edit at
// once, even while the window is not active again after the confirmation box.
TEST(SerialFocusTest, AcceptedBoxEmptiesTheSerialBeforeTheWindowIsActiveAgain)
{
    BoxCycle cycle("family4.ini", BoxOfFamily(4));
    OtherWindow other;
    ActivateStation(cycle);
    cycle.Page().SetDlgItemText(IDC_SERIAL, QStringLiteral("0123456789ab0123456789ab01234567"));
    cycle.w.prompter.OnNextBox([&other] { other.Activate(); });
    cycle.Click(IDC_CONNECT);
    ASSERT_EQ(cycle.w.prompter.Texts(), std::vector<std::string>{"连接的机顶盒型号为: QMR426(HWDT-VX742-000)\n"});
    EXPECT_EQ(cycle.Text(IDC_SERIAL), "");
    cycle.PauseAfterEntry();
    EXPECT_EQ(cycle.FileValue("ProductID"), "");

    ActivateStation(cycle);
    StationWindow::Type(cycle.Page(), IDC_SERIAL, kSerial);
    EXPECT_TRUE(Control(cycle, IDC_SERIAL)->hasFocus());
    cycle.Click(IDC_CONFIGURE);
    EXPECT_EQ(cycle.ReceivedText(offsetof(StbConfigCommon, ProductID)), kSerial);
}

} // namespace
