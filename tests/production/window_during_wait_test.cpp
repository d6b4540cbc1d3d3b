// While the page waits for a box the window keeps painting and tells how long
// it has waited, but takes no input; a close request waits for the handler.
#include "qtsupport/background_wait.h"
#include "resources/resource.h"
#include "tests/support/qt/box_cycle.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

const char* const kSerial = "b400000000000010000000D0D0123456";
const std::string kAwaitingAuth = "忙碌，等待认证中……";

// Every text the status line showed when it was painted.
class PaintedTexts : public QObject {
public:
    explicit PaintedTexts(QLineEdit* status) : status_(status) { status->installEventFilter(this); }
    std::vector<std::string> texts;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            texts.push_back(status_->text().toStdString());
        return false;
    }

private:
    QLineEdit* status_;
};

// A box that never answers the password: the page waits the whole bound.
BoxCycle SilentPasswordBox()
{
    SimulatorOptions options = BoxOfFamily(4);
    options.faults = {{CmdPassword, SimFault::Silent}};
    return BoxCycle("family4.ini", options);
}

TEST(WindowDuringWaitTest, StatusIsPaintedAndTheTimeWaitedShownDuringTheWait)
{
    BoxCycle cycle = SilentPasswordBox();
    PaintedTexts painted(qobject_cast<QLineEdit*>(cycle.Page().GetDlgItem(IDC_STATUS)));
    auto* waited = cycle.Page().GetSafeHwnd()->findChild<QLabel*>("timeWaited");
    ASSERT_NE(waited, nullptr);
    std::string waitedText;
    QTimer::singleShot(300ms, [&] {
        if (waited->isVisible())
            waitedText = waited->text().toStdString();
    });
    cycle.Click(IDC_CONNECT);

    EXPECT_NE(std::find(painted.texts.begin(), painted.texts.end(), kAwaitingAuth), painted.texts.end())
        << "the status shown before the wait was painted during it";
    EXPECT_EQ(waitedText.rfind("已等待 0.", 0), 0u) << waitedText;
    EXPECT_FALSE(waited->isVisible()) << "hidden once the wait is over";
    EXPECT_EQ(cycle.Text(IDC_STATUS), "空闲，未连接.") << "the status line's own text is untouched";
    EXPECT_EQ(cycle.w.prompter.Texts(), std::vector<std::string>{"系统命令接收失败!!!"});
}

TEST(WindowDuringWaitTest, InputDuringAWaitDoesNothing)
{
    BoxCycle cycle = SilentPasswordBox();
    cycle.Page().SetDlgItemText(IDC_SERIAL, QString::fromLatin1(kSerial));
    const std::string fileBefore = cycle.w.dir.Read("cfg.ini");
    bool duringWait = false;
    QTimer::singleShot(150ms, [&] {
        duringWait = background_wait::Active();
        QTabBar* tabs = cycle.w.Sheet().TabWidget()->tabBar();
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(2).center());
        QTest::mouseClick(cycle.w.Dialog().GetDlgItem(IDC_BROWSE), Qt::LeftButton);
        QTest::mouseClick(cycle.Page().GetDlgItem(IDC_SERIAL), Qt::LeftButton);
        QTest::keyClicks(cycle.Page().GetDlgItem(IDC_SERIAL), QStringLiteral("xyz"));
        QTest::keyClick(cycle.w.Dialog().GetSafeHwnd(), Qt::Key_Tab, Qt::ControlModifier);
    });
    cycle.Click(IDC_CONNECT); // a file dialog would fail the test prompter
    ASSERT_TRUE(duringWait);

    EXPECT_EQ(cycle.w.Sheet().GetActiveIndex(), 0) << "no tab switch";
    EXPECT_EQ(cycle.w.prompter.Texts(), std::vector<std::string>{"系统命令接收失败!!!"});
    EXPECT_EQ(cycle.Text(IDC_SERIAL), "") << "emptied by the return to idle, not by a click";
    EXPECT_EQ(cycle.w.dir.Read("cfg.ini").find("xyz"), std::string::npos) << "no keystroke reached the serial";
    EXPECT_NE(cycle.w.dir.Read("cfg.ini"), fileBefore) << "the return to idle emptied the serial in the file";
}

TEST(WindowDuringWaitTest, CloseRequestIsAppliedAfterTheHandler)
{
    BoxCycle cycle = SilentPasswordBox();
    bool duringWait = false;
    QTimer::singleShot(150ms, [&] {
        duringWait = background_wait::Active();
        cycle.w.Dialog().GetSafeHwnd()->close();
    });
    bool endedDuringHandler = true;
    cycle.w.prompter.OnNextBox([&] { endedDuringHandler = cycle.w.Dialog().IsEnded(); });
    cycle.Click(IDC_CONNECT);
    ASSERT_TRUE(duringWait);
    EXPECT_EQ(cycle.w.prompter.Texts(), std::vector<std::string>{"系统命令接收失败!!!"});
    EXPECT_FALSE(endedDuringHandler) << "the handler ran to its end first";

    for (int i = 0; i < 20 && !cycle.w.Dialog().IsEnded(); ++i) {
        QTest::qWait(20);
    }
    EXPECT_TRUE(cycle.w.Dialog().IsEnded()) << "then the window closed";
    EXPECT_NE(cycle.w.dir.Read("selfinfo.ini").find(cycle.cfgFile), std::string::npos) << "as a close does";
}

} // namespace
