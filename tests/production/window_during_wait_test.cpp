// While the page waits for a box the window keeps painting and tells how long
// it has waited, but takes no input; a close request waits for the handler.
#include "qtsupport/background_wait.h"
#include "resources/resource.h"
#include "tests/support/qt/box_cycle.h"

#include <QApplication>
#include <QElapsedTimer>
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
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;

// kSerial is the serial that InputDuringAWaitTest puts in the page before the wait.
const char* const kSerial = "b400000000000010000000D0D0123456";
const std::string kAwaitingAuth = "忙碌，等待认证中……";
// The trailing spaces are part of the close confirmation's text and are compared exactly.
const std::string kConfirmClose = "确认是否关闭？  ";

// Every text the status line showed when it was painted.
class PaintedTexts : public QObject {
public:
    // The filter is installed on the status line only, and eventFilter returns false, so each
    // paint still happens as usual and is only recorded.
    explicit PaintedTexts(QLineEdit* status) : status_(status) { status->installEventFilter(this); }
    std::vector<std::string> texts;

protected:
    // Records the text at each paint, which shows what the user could actually see during the
    // wait, not just the final text.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            texts.push_back(status_->text().toStdString());
        return false;
    }

private:
    QLineEdit* status_;
};

// "已等待 3.2 / 15 秒": the time waited, to a tenth, and the bound; none in another form.
std::optional<std::pair<double, double>> WaitedAndBound(const std::string& text)
{
    const std::string prefix = "已等待 ";
    const std::string suffix = " 秒";
    if (!text.starts_with(prefix) || !text.ends_with(suffix))
        return std::nullopt;
    const std::string middle = text.substr(prefix.size(), text.size() - prefix.size() - suffix.size());
    const std::size_t slash = middle.find(" / ");
    double waited = 0;
    double bound = 0;
    int end = 0;
    // The checks on slash require exactly one digit after the point in the waited time, and %n
    // requires sscanf to consume the whole middle. For "3.2 / 15": slash is 3, middle[1] is '.',
    // the values are 3.2 and 15, and end is 8, the size of the middle. "12 / 15" is rejected
    // because middle[1] is '2'.
    if (slash == std::string::npos || slash < 3 || middle[slash - 2] != '.' ||
        std::sscanf(middle.c_str(), "%lf / %lf%n", &waited, &bound, &end) != 2 ||
        static_cast<std::size_t>(end) != middle.size())
        return std::nullopt;
    return std::pair{waited, bound};
}

// A box that never answers the password: the page waits the whole bound.
BoxCycle SilentPasswordBox()
{
    // The password is never answered, so Connect waits out its whole bound and then fails with the
    // receive-failure message.
    SimulatorOptions options = BoxOfFamily(4);
    options.faults = {{CmdPassword, SimFault::Silent}};
    return BoxCycle("family4.ini", options);
}

TEST(WindowDuringWaitTest, StatusIsPaintedAndTheTimeWaitedShownDuringTheWait)
{
    BoxCycle cycle = SilentPasswordBox();
    PaintedTexts painted(qobject_cast<QLineEdit*>(cycle.Page().GetDlgItem(IDC_STATUS)));
    // The indicator is looked up by object name among the page's children, and the test needs it
    // to exist.
    auto* waited = cycle.Page().GetSafeHwnd()->findChild<QLabel*>("timeWaited");
    ASSERT_NE(waited, nullptr);
    std::string waitedText;
    // Fires 300 ms into the wait; timers still run during it. The text is kept only while the
    // label is visible, so a hidden label leaves waitedText empty and fails the next check.
    QTimer::singleShot(300ms, [&] {
        if (waited->isVisible())
            waitedText = waited->text().toStdString();
    });
    cycle.Click(IDC_CONNECT);

    EXPECT_NE(std::find(painted.texts.begin(), painted.texts.end(), kAwaitingAuth), painted.texts.end())
        << "the status shown before the wait was painted during it";
    // After 300 ms the waited time must still read below one second.
    EXPECT_EQ(waitedText.rfind("已等待 0.", 0), 0u) << waitedText;
    EXPECT_FALSE(waited->isVisible()) << "hidden once the wait is over";
    // The indicator is a separate label, so the status line goes back to the idle text after the
    // failure without ever showing the waited time.
    EXPECT_EQ(cycle.Text(IDC_STATUS), "空闲，未连接.") << "the status line's own text is untouched";
    EXPECT_EQ(cycle.w.prompter.Texts(), std::vector<std::string>{"系统命令接收失败!!!"});
}

// A configure whose reply trickles in, then its pause: one indicator counts
// from the click, never starts again and never hides between the waits, and
// shows the bound the waits so far run against.
TEST(WindowDuringWaitTest, OneOperationCountsOnOneClockAgainstItsBound)
{
    SimulatorOptions options = BoxOfFamily(4);
    options.faults = {{CmdConfigure, SimFault::Trickle}};
    options.trickleInterval = 60ms; // the eight bytes of the reply's header in about half a second
    BoxCycle cycle("family4.ini", options);
    // With these timeouts the first sample is expected to show a bound of 2.0 seconds.
    cycle.w.station.link.SetTimeouts(500ms, 2000ms);
    cycle.Connect();
    cycle.sleeper.onPause = [] { std::this_thread::sleep_for(400ms); }; // the pause before success, shortened
    const auto* label = cycle.Page().GetSafeHwnd()->findChild<QLabel*>("timeWaited");
    ASSERT_NE(label, nullptr);

    struct Sample {
        double real;
        bool visible;
        std::string text;
    };
    std::vector<Sample> samples;
    QElapsedTimer real;
    QTimer sampler;
    sampler.setTimerType(Qt::PreciseTimer);
    // Samples every 30 ms, but only while background_wait reports a wait, so each sample falls
    // inside a wait and must show a visible, well-formed label.
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        if (background_wait::Active())
            samples.push_back({static_cast<double>(real.elapsed()) / 1000.0, label->isVisible(), label->text().toStdString()});
    });
    Sample atTheEnd;
    // Runs when the success box appears, capturing the label as the operation's last wait ends.
    cycle.w.prompter.OnNextBox([&] {
        atTheEnd = {static_cast<double>(real.elapsed()) / 1000.0, label->isVisible(), label->text().toStdString()};
    });
    real.start();
    sampler.start(30);
    cycle.Click(IDC_CONFIGURE);
    sampler.stop();
    ASSERT_EQ(cycle.w.prompter.Texts(), std::vector<std::string>{"机顶盒信息配置成功!!!"});

    const auto parse = [&](const Sample& sample) {
        EXPECT_TRUE(sample.visible);
        const auto shown = WaitedAndBound(sample.text);
        EXPECT_TRUE(shown.has_value()) << sample.text;
        return shown.value_or(std::pair{-1.0, -1.0});
    };
    // At least ten samples means at least about 0.3 s were spent inside waits.
    ASSERT_GE(samples.size(), 10u);
    EXPECT_EQ(parse(samples.front()).second, 2.0) << "the exchange's bound, from its request";
    std::pair<double, double> last{0.0, 0.0};
    for (const Sample& sample : samples) {
        SCOPED_TRACE(sample.text + " at " + std::to_string(sample.real));
        const auto [waited, bound] = parse(sample);
        // A waited time that never decreases means the counter did not restart between the reply
        // wait and the pause. Never exceeding the real time since the click plus 0.05 s means it
        // counted from the click.
        EXPECT_GE(waited, last.first) << "one clock for the whole operation";
        EXPECT_LE(waited, sample.real + 0.05) << "counted from the click";
        EXPECT_GE(bound, last.second);
        last = {waited, bound};
    }
    // The exchange alone gives 2.0, so a bound above 3.0 shows the pause's own length was added
    // once it began.
    EXPECT_GT(last.second, 3.0) << "the pause runs against its own length";
    // When the operation's last wait is over, the whole time it waited, to a tenth.
    EXPECT_NEAR(parse(atTheEnd).first, atTheEnd.real, 0.15) << atTheEnd.text;
    // About half a second of trickled header plus the 400 ms pause puts the end past 0.8 s.
    EXPECT_GT(atTheEnd.real, 0.8);
    EXPECT_FALSE(label->isVisible()) << "hidden once the operation is over";
}

TEST(WindowDuringWaitTest, InputDuringAWaitDoesNothing)
{
    BoxCycle cycle = SilentPasswordBox();
    cycle.Page().SetDlgItemText(IDC_SERIAL, QString::fromLatin1(kSerial));
    const std::string fileBefore = cycle.w.dir.Read("cfg.ini");
    bool duringWait = false;
    // Fires 150 ms into the silent-password wait and tries a tab click, a browse click, a click
    // and typing in the serial field, and Ctrl+Tab. Each of them must be ignored.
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
    // The return to idle empties the serial and writes that to the file, so the file changes but
    // never contains the typed text.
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
    // Captured when the failure box is shown; the dialog must not have ended yet at that point.
    cycle.w.prompter.OnNextBox([&] { endedDuringHandler = cycle.w.Dialog().IsEnded(); });
    cycle.Click(IDC_CONNECT);
    ASSERT_TRUE(duringWait);
    // The confirmation comes only after the handler returns, so this polls for up to about 400 ms
    // for the second box.
    for (int i = 0; i < 20 && cycle.w.prompter.Texts().size() < 2; ++i)
        QTest::qWait(20);
    EXPECT_EQ(cycle.w.prompter.Texts(), (std::vector<std::string>{"系统命令接收失败!!!", kConfirmClose}))
        << "confirmed once the handler has told its failure";
    EXPECT_FALSE(endedDuringHandler) << "the handler ran to its end first";

    // Polls in the same way for the dialog to end after the confirmation.
    for (int i = 0; i < 20 && !cycle.w.Dialog().IsEnded(); ++i) {
        QTest::qWait(20);
    }
    EXPECT_TRUE(cycle.w.Dialog().IsEnded()) << "then the window closed";
    // Closing the window writes the loaded file's path into selfinfo.ini.
    EXPECT_NE(cycle.w.dir.Read("selfinfo.ini").find(cycle.cfgFile), std::string::npos) << "as a close does";
}

// A close asked for while a configure's reply trickles in, through the close
// box or the Close button: taken once the exchange is over and its verdict
// told, and confirmed as the Close button's is.
TEST(WindowDuringWaitTest, CloseAskedDuringAnExchangeIsConfirmedAfterIt)
{
    enum class Ask { CloseBox, CloseButton };
    struct Case {
        const char* name;
        Ask ask;
        int answer;
    };
    const Case cases[] = {
        {"close box, confirmed", Ask::CloseBox, IDOK},
        {"close box, cancelled", Ask::CloseBox, IDCANCEL},
        {"Close button, confirmed", Ask::CloseButton, IDOK},
        {"Close button, cancelled", Ask::CloseButton, IDCANCEL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimulatorOptions options = BoxOfFamily(4);
        options.faults = {{CmdConfigure, SimFault::Trickle}};
        options.trickleInterval = 40ms;
        BoxCycle cycle("family4.ini", options);
        cycle.w.station.link.SetTimeouts(500ms, 2000ms);
        cycle.Connect();
        // Emptied so the later check sees only what this close writes.
        cycle.w.dir.Write("selfinfo.ini", "");
        bool duringWait = false;
        QTimer::singleShot(100ms, [&] {
            duringWait = background_wait::Active();
            if (c.ask == Ask::CloseBox)
                cycle.w.Dialog().GetSafeHwnd()->close();
            else
                QTest::mouseClick(cycle.w.Dialog().GetDlgItem(IDC_CLOSE), Qt::LeftButton);
        });
        bool closedBeforeTheVerdict = true;
        // Runs when the success box is shown; neither kind of close may have taken effect by then.
        cycle.w.prompter.OnNextBox(
            [&] { closedBeforeTheVerdict = cycle.w.Dialog().IsEnded() || cycle.w.exitStatus.has_value(); });
        // Answers are used in order: OK for the success box, then the case's answer for the close
        // confirmation.
        cycle.w.prompter.AnswerNext(IDOK);
        cycle.w.prompter.AnswerNext(c.answer);
        cycle.Click(IDC_CONFIGURE);
        ASSERT_TRUE(duringWait);
        for (int i = 0; i < 20 && cycle.w.prompter.Boxes().size() < 2; ++i)
            QTest::qWait(20);

        EXPECT_EQ(cycle.w.prompter.Boxes(),
                  (std::vector<ShownBox>{AppBox("机顶盒信息配置成功!!!"),
                                         ShownBox{kConfirmClose, "信息提示", MB_OKCANCEL | MB_ICONQUESTION}}));
        EXPECT_FALSE(closedBeforeTheVerdict);
        const bool closed = c.answer == IDOK;
        // The close box ends the dialog, while the Close button sets exitStatus to 0; either
        // happens only when the close is confirmed.
        EXPECT_EQ(c.ask == Ask::CloseBox ? cycle.w.Dialog().IsEnded() : cycle.w.exitStatus == 0, closed);
        EXPECT_EQ(cycle.w.dir.Read("selfinfo.ini").find(cycle.cfgFile) != std::string::npos, closed)
            << "a confirmed close remembers the file";
        // UnitConfigured is expected to be false after a confirmed close and to stay true after a
        // cancelled one.
        EXPECT_EQ(cycle.w.station.config.UnitConfigured, !closed) << "and applies the waiting advance";
    }
}

} // namespace
