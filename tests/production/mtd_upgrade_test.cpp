// The flash partition upgrade row against a simulated box: which partitions go
// through for which families, the password dialog, the request on the wire
// and the upgrade information file.
#include "dialog/prompter.h"
#include "dialog/window_messages.h"
#include "resources/resource.h"
#include "tests/support/ordinary_user.h"
#include "tests/support/qt/box_cycle.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Button captions and status-line texts the checks compare against. kFetchInfo replaces kUpgrade
// on the upgrade button once the box has accepted a request; a failure or a refused choice leaves
// or puts back kUpgrade.
const std::string kUpgrade = "升级MTD";
const std::string kFetchInfo = "获取升级信息";
const std::string kIdle = "空闲，未连接.";
const std::string kConnected = "忙碌，保持连接.";
const std::string kAwaiting = "等待机顶盒是否接受升级！";
const std::string kUpgrading = "机顶盒正在升级！";
// A relative name, so it resolves against the current folder; the planted-name test changes into
// another folder before a press for that reason.
const char* const kInfoFile = "Stb_Coreup_Info.txt";
// The only password the dialog takes; the password cases check that near misses, empty, longer and
// padded ones are all refused.
const char* const kRightPassword = "7193";

// Texts the page shows for a partition choice: kChoosePartition for text with no usable number,
// kNeverPartition for numbers with no rule, and one text each for partitions 1, 2, 3 and 6, shown
// whether or not the family may go on.
const char* const kChoosePartition = "请选择要升级的分区!";
const char* const kNeverPartition = "不要升级此分区!";
const char* const kPartition1 = "分区1 用于R420V2,R420V3,R425升级boot分区或者all.jpg,或者用于R410,R420升级all.jpg !";
const char* const kPartition2 = "分区2 用于R420V2,R420V3,R425升级safe分区,其它机顶盒不要升级此分区!";
const char* const kPartition3 = "分区3 用于R410,R420升级allmtd.jpg,其它机顶盒不要升级此分区!";
const char* const kPartition6 = "分区6 用于R420V2,R420V3,R425升级allmtd.jpg,其它机顶盒不要升级此分区!";

// The application's caption as UTF-8, for comparing with ShownBox captions.
std::string AppName() { return ApplicationName().toStdString(); }

// A box of the page's own, with the application's name as caption.
ShownBox PageBox(const std::string& text, unsigned style) { return {text, AppName(), style}; }

// Picks the sample configuration for a family; any value outside 0 to 4 gets the family 5 sample.
const char* SampleOf(ModelFamily family)
{
    switch (family) {
    case 0: return "family0.ini";
    case 1: return "family1.ini";
    case 2: return "family2_drm_orvik.ini";
    case 3: return "family3.ini";
    case 4: return "family4.ini";
    default: return "family5_drm_none.ini";
    }
}

// Keeps only the exchanges whose command matches, in the order the box recorded them; returns an
// empty vector when none does.
std::vector<SimExchange> ExchangesOf(const StbSimulator& box, uint16_t command)
{
    std::vector<SimExchange> found;
    for (SimExchange& exchange : box.Exchanges())
        if (exchange.command == command)
            found.push_back(std::move(exchange));
    return found;
}

// How the operator closes the dialog: with its buttons, or with Enter and Escape.
enum class Answering { Buttons, Keys };

// Answers the modal password dialog from inside its own event loop: one timer
// per attempt types a password and presses OK; a further one presses Cancel
// when the script says so. Made before the click that opens the dialog.
class PasswordDialogScript {
public:
    // The first step is queued here, before the click, because the click blocks inside the
    // dialog's own loop and nothing written after it runs until the dialog closes.
    PasswordDialogScript(std::vector<std::string> passwords, bool cancelAtEnd,
                         Answering answering = Answering::Buttons)
        : state_(std::make_shared<State>())
    {
        state_->passwords = std::move(passwords);
        state_->cancel = cancelAtEnd;
        state_->keys = answering == Answering::Keys;
        Schedule(state_, 0);
    }

    // True once a step found a modal window open and took it as the dialog.
    bool Shown() const { return state_->shown; }
    // The steps that found the dialog (still) open.
    std::size_t StepsAnswered() const { return state_->answered; }
    // The dialog's window title as recorded at step 0; empty if the dialog never showed.
    const std::string& Title() const { return state_->title; }

private:
    // Held through a shared_ptr so queued timer lambdas keep the state alive even if they fire
    // after the script object is gone.
    struct State {
        std::vector<std::string> passwords;
        bool cancel = false;
        bool keys = false;
        bool shown = false;
        std::size_t answered = 0;
        std::string title;
        // A QPointer turns null when the dialog is destroyed, so the visibility check after a
        // confirm never touches a deleted widget.
        QPointer<QWidget> dialog;
    };

    // A zero-delay single shot runs on the next pass of whatever event loop is spinning, which
    // during the click is the modal dialog's loop.
    static void Schedule(const std::shared_ptr<State>& state, std::size_t step)
    {
        QTimer::singleShot(0, [state, step] { Answer(state, step); });
    }

    // Each step answers once and queues the next only while the dialog stays visible. Steps that
    // find no modal window return before counting, so StepsAnswered counts only steps that met an
    // open dialog. Example: passwords {"7192"} with cancel: step 0 types the wrong one and the
    // dialog stays, step 1 presses Cancel, giving two steps, which is one password plus one
    // cancel.
    static void Answer(const std::shared_ptr<State>& state, std::size_t step)
    {
        State& s = *state;
        QWidget* dialog = QApplication::activeModalWidget();
        if (dialog == nullptr)
            return; // never shown, or already closed
        if (step == 0) {
            s.shown = true;
            s.dialog = dialog;
            s.title = dialog->windowTitle().toStdString();
        }
        // Every later step must meet the same window as step 0; any other modal window on top
        // fails the check.
        EXPECT_EQ(dialog, s.dialog.data()) << "another modal window at step " << step;
        ++s.answered;
        // The controls are looked up by object name; if any is missing the dialog is rejected so
        // the click can return instead of leaving the test waiting forever.
        auto* edit = dialog->findChild<QLineEdit*>("idc1129");
        auto* ok = dialog->findChild<QAbstractButton*>("idc1");
        auto* cancel = dialog->findChild<QAbstractButton*>("idc2");
        if (edit == nullptr || ok == nullptr || cancel == nullptr) {
            ADD_FAILURE() << "the password dialog lacks its edit or buttons";
            if (auto* d = qobject_cast<QDialog*>(dialog))
                d->reject();
            return;
        }
        if (step < s.passwords.size()) {
            // Cleared first so each attempt stands alone rather than being appended to the text of
            // the previous wrong one.
            edit->clear();
            QTest::keyClicks(edit, QString::fromStdString(s.passwords[step]));
            if (s.keys)
                QTest::keyClick(edit, Qt::Key_Return);
            else
                ok->click();
            // A right password closes the dialog, so no further step is queued; a wrong one leaves
            // it open and the next password or Cancel follows.
            if (s.dialog != nullptr && s.dialog->isVisible())
                Schedule(state, step + 1);
            return;
        }
        // Reaching here means every password was used and the dialog is still open; a script
        // without cancel counts that as a failure but still closes the dialog below.
        EXPECT_TRUE(s.cancel) << "the dialog is still open after the last password";
        if (s.keys)
            QTest::keyClick(edit, Qt::Key_Escape);
        else
            cancel->click();
    }

    std::shared_ptr<State> state_;
};

// Every text the status line takes, with the number of upgrade requests the
// box had received at that moment.
class StatusLog {
public:
    // Logs each status text together with how many upgrade requests the box had recorded at that
    // instant, so a check can tell whether a text appeared before or after the request reached the
    // box. If the status control is not a line edit, nothing gets logged.
    explicit StatusLog(BoxCycle& cycle)
    {
        auto* status = qobject_cast<QLineEdit*>(cycle.Page().GetDlgItem(IDC_STATUS));
        EXPECT_NE(status, nullptr);
        if (status != nullptr) {
            StbSimulator* box = cycle.box.get();
            connection_ = QObject::connect(status, &QLineEdit::textChanged, [this, box](const QString& text) {
                entries.emplace_back(text.toStdString(), ExchangesOf(*box, CmdMtdUpgrade).size());
            });
        }
    }
    // The lambda captures this, so the connection must end with the object; copying is deleted
    // because a copy would hold the same connection while the lambda still points at the original.
    ~StatusLog() { QObject::disconnect(connection_); }
    StatusLog(const StatusLog&) = delete;
    StatusLog& operator=(const StatusLog&) = delete;

    std::vector<std::pair<std::string, std::size_t>> entries;

private:
    QMetaObject::Connection connection_;
};

// The basic page shows the record again only when the production page asks
// for it: a home page changed behind its back tells whether it did.
class BasicPageReload {
public:
    // Requires family 1, switches pages 1 then 0 so the record has been shown once, then writes a
    // marker into the record's HomePage without touching the page. The marker can only appear on
    // the page if the page reads the record again; the opening check confirms it is not shown yet.
    explicit BasicPageReload(BoxCycle& cycle) : cycle_(cycle)
    {
        EXPECT_EQ(cycle.w.station.config.CurrentModelFamily, 1);
        EXPECT_TRUE(cycle.w.Sheet().SetActivePage(1));
        EXPECT_TRUE(cycle.w.Sheet().SetActivePage(0));
        std::strcpy(cycle.w.station.config.Family1Record.HomePage, kMarker);
        EXPECT_FALSE(Happened());
    }
    bool Happened() const
    {
        return StationWindow::Text(cycle_.w.Sheet().InformPage(), IDC_BASIC_HOME_PAGE) == kMarker;
    }

private:
    // A value no sample file holds, so finding it on the page can only mean the record was
    // re-read.
    static constexpr const char* kMarker = "http://reloaded.example/";
    BoxCycle& cycle_;
};

// Chooses partition 1, gives the right password and checks that the box took the request.
void RequestUpgrade(BoxCycle& cycle)
{
    // The leading spaces match the combo's own item text, as in the partition cases.
    cycle.Page().SetDlgItemText(IDC_PARTITION, QStringLiteral("  1"));
    PasswordDialogScript password({kRightPassword}, false);
    cycle.Click(IDC_UPGRADE_MTD);
    // A fatal assertion here only leaves this function; callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE so their test stops too.
    ASSERT_TRUE(password.Shown());
    ASSERT_EQ(cycle.Text(IDC_UPGRADE_MTD), kFetchInfo);
    // Clears the partition box so later checks see only what the following press shows.
    cycle.w.prompter.Clear();
}

// Reads four bytes at the offset, low byte first, as a signed value; bytes {1,0,0,0} give 1. The
// caller must make sure at + 4 does not exceed the size, as the partition test does by checking
// the body size first.
int32_t LittleEndianAt(const std::vector<uint8_t>& bytes, std::size_t at)
{
    return static_cast<int32_t>(uint32_t{bytes[at]} | uint32_t{bytes[at + 1]} << 8 | uint32_t{bytes[at + 2]} << 16 |
                                uint32_t{bytes[at + 3]} << 24);
}

// Each case pairs a family with the combo text and states the box shown and whether the dialog and
// request follow. A partition's own text is shown even when the family may not go on: partition 2
// shows kPartition2 for family 1 yet sends nothing.
TEST(MtdUpgradeTest, PartitionRulesDependOnTheFamily)
{
    struct Case {
        ModelFamily family;
        const char* partition; // the combo's text
        const char* message;
        unsigned style;
        bool goesOn; // password dialog, then the request
        int number;
    };
    const Case cases[] = {
        {1, "选择", kChoosePartition, MB_OK, false, 0},
        {1, "12", kChoosePartition, MB_OK, false, 0},
        {4, "", kChoosePartition, MB_OK, false, 0},
        {2, "  -3", kChoosePartition, MB_OK, false, 0},
        {5, "  0", kChoosePartition, MB_OK, false, 0},
        {1, "  4", kNeverPartition, MB_ICONEXCLAMATION, false, 0},
        {0, "  5", kNeverPartition, MB_ICONEXCLAMATION, false, 0},
        {2, "  7", kNeverPartition, MB_ICONEXCLAMATION, false, 0},
        {5, "  8", kNeverPartition, MB_ICONEXCLAMATION, false, 0},
        {4, "  9", kNeverPartition, MB_ICONEXCLAMATION, false, 0},
        {1, "  1", kPartition1, MB_ICONEXCLAMATION, true, 1},
        {5, "  1", kPartition1, MB_ICONEXCLAMATION, true, 1},
        {1, "  2", kPartition2, MB_ICONEXCLAMATION, false, 0},
        {2, "  2", kPartition2, MB_ICONEXCLAMATION, false, 0},
        {0, "  2", kPartition2, MB_ICONEXCLAMATION, true, 2},
        {4, "  2", kPartition2, MB_ICONEXCLAMATION, true, 2},
        {5, "  2", kPartition2, MB_ICONEXCLAMATION, true, 2},
        {4, "  3", kPartition3, MB_ICONEXCLAMATION, false, 0},
        {5, "  3", kPartition3, MB_ICONEXCLAMATION, false, 0},
        {0, "  3", kPartition3, MB_ICONEXCLAMATION, true, 3},
        {1, "  3", kPartition3, MB_ICONEXCLAMATION, true, 3},
        {2, "  3", kPartition3, MB_ICONEXCLAMATION, true, 3},
        {1, "  6", kPartition6, MB_ICONEXCLAMATION, false, 0},
        {2, "  6", kPartition6, MB_ICONEXCLAMATION, false, 0},
        {0, "  6", kPartition6, MB_ICONEXCLAMATION, true, 6},
        {3, "  6", kPartition6, MB_ICONEXCLAMATION, true, 6},
        {5, "  6", kPartition6, MB_ICONEXCLAMATION, true, 6},
        // Typed by the operator: the leading number counts.
        {3, "3abc", kPartition3, MB_ICONEXCLAMATION, true, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("family ") + std::to_string(c.family) + ", partition '" + c.partition + "'");
        // A fresh cycle per case, so the box's exchanges and the prompter's boxes start empty.
        BoxCycle cycle(SampleOf(c.family), BoxOfFamily(c.family));
        cycle.Connect();
        ASSERT_TRUE(cycle.w.station.link.IsOpen());
        cycle.Page().SetDlgItemText(IDC_PARTITION, QString::fromUtf8(c.partition));
        PasswordDialogScript password({kRightPassword}, false);
        cycle.Click(IDC_UPGRADE_MTD);

        // Exactly one box in every case: a family that is refused sees only the partition text,
        // with no separate refusal.
        EXPECT_EQ(cycle.w.prompter.Boxes(), std::vector<ShownBox>{PageBox(c.message, c.style)});
        EXPECT_EQ(password.Shown(), c.goesOn);
        const std::vector<SimExchange> requests = ExchangesOf(*cycle.box, CmdMtdUpgrade);
        ASSERT_EQ(requests.size(), c.goesOn ? 1u : 0u);
        if (c.goesOn) {
            // The size is checked before the partition number is read at offset 256, which keeps
            // the read inside the body.
            ASSERT_EQ(requests[0].body.size(), kMtdUpgradeRequestSize);
            EXPECT_EQ(LittleEndianAt(requests[0].body, 256), c.number);
        }
        // Only a request that went through moves the button to kFetchInfo and the status to
        // kUpgrading; the link stays open either way.
        EXPECT_EQ(cycle.Text(IDC_UPGRADE_MTD), c.goesOn ? kFetchInfo : kUpgrade);
        EXPECT_EQ(cycle.Text(IDC_STATUS), c.goesOn ? kUpgrading : kConnected);
        EXPECT_TRUE(cycle.w.station.link.IsOpen());
    }
}

// Wrong passwords each add one box and leave the dialog open; only the right password or Cancel,
// by button or by key, ends it.
TEST(MtdUpgradeTest, PasswordDialogStaysOpenUntilTheRightPasswordOrCancel)
{
    struct Case {
        const char* name;
        std::vector<std::string> passwords;
        bool cancel;
        std::size_t wrong; // "not correct" boxes
        bool sent;
        Answering answering = Answering::Buttons;
    };
    const Case cases[] = {
        {"cancelled at once", {}, true, 0, false},
        {"one wrong password, then cancelled", {"7192"}, true, 1, false},
        {"empty, longer and padded passwords, then cancelled", {"", "71930", " 7193"}, true, 3, false},
        {"a wrong password, then the right one", {"1234", kRightPassword}, false, 1, true},
        {"Escape cancels", {}, true, 0, false, Answering::Keys},
        {"Enter confirms: a wrong password, then Escape", {"7192"}, true, 1, false, Answering::Keys},
        {"Enter confirms: a wrong password, then the right one", {"1234", kRightPassword}, false, 1, true,
         Answering::Keys},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Empty options give a simulated box without faults.
        BoxCycle cycle("family1.ini", {});
        cycle.Connect();
        cycle.Page().SetDlgItemText(IDC_PARTITION, QStringLiteral("  1"));
        const std::size_t exchangesBefore = cycle.box->Exchanges().size();
        PasswordDialogScript password(c.passwords, c.cancel, c.answering);
        cycle.Click(IDC_UPGRADE_MTD);

        EXPECT_TRUE(password.Shown());
        EXPECT_EQ(password.Title(), "Dialog");
        // Steps taken equal the passwords plus one for Cancel; a right password as the last entry
        // adds no Cancel step.
        EXPECT_EQ(password.StepsAnswered(), c.passwords.size() + (c.cancel ? 1 : 0))
            << "every step finds the dialog still open";
        std::vector<ShownBox> boxes = {PageBox(kPartition1, MB_ICONEXCLAMATION)};
        // One copy of the wrong-password box per wrong entry, after the partition box.
        boxes.insert(boxes.end(), c.wrong, PageBox("密码不正确!", MB_OK));
        EXPECT_EQ(cycle.w.prompter.Boxes(), boxes);
        // Sending puts exactly one exchange on the wire, so nothing else went out while the dialog
        // was open.
        EXPECT_EQ(cycle.box->Exchanges().size(), exchangesBefore + (c.sent ? 1 : 0));
        EXPECT_EQ(ExchangesOf(*cycle.box, CmdMtdUpgrade).size(), c.sent ? 1u : 0u);
        EXPECT_EQ(cycle.Text(IDC_UPGRADE_MTD), c.sent ? kFetchInfo : kUpgrade);
        EXPECT_EQ(cycle.Text(IDC_STATUS), c.sent ? kUpgrading : kConnected);
        EXPECT_TRUE(cycle.w.station.link.IsOpen());
    }
}

// The body is always 388 zero-filled bytes: the URL from offset 0 and the partition number at
// offset 256.
TEST(MtdUpgradeTest, RequestCarriesTheUrlAndThePartitionInTheStationsOrder)
{
    struct Case {
        const char* name;
        std::string url;      // typed into the edit
        std::string urlBytes; // what the box receives
    };
    const Case cases[] = {
        {"ordinary URL", "http://10.0.0.1/images/all.jpg", "http://10.0.0.1/images/all.jpg"},
        {"bare preset", "http://", "http://"},
        {"empty", "", ""},
        {"code page 936", "http://服务器/升级.jpg", "http://\xb7\xfe\xce\xf1\xc6\xf7/\xc9\xfd\xbc\xb6.jpg"},
        {"longer than the field", "http://" + std::string(300, 'a'), "http://" + std::string(248, 'a')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BoxCycle cycle("family1.ini", {});
        cycle.Connect();
        cycle.Page().SetDlgItemText(IDC_UPGRADE_URL, QString::fromStdString(c.url));
        // Made before the press so the texts set during the click are logged.
        const StatusLog status(cycle);
        ASSERT_NO_FATAL_FAILURE(RequestUpgrade(cycle));

        const std::vector<SimExchange> requests = ExchangesOf(*cycle.box, CmdMtdUpgrade);
        ASSERT_EQ(requests.size(), 1u);
        // Length is checked apart from the body, so a mismatch between header and body would show.
        EXPECT_EQ(requests[0].length, 388u);
        std::vector<uint8_t> expected(388, 0);
        std::memcpy(expected.data(), c.urlBytes.data(), c.urlBytes.size());
        expected[256] = 1;
        EXPECT_EQ(requests[0].body, expected);
        EXPECT_EQ(requests[0].replyCode, std::optional<uint16_t>(RspMtdUpgrade));

        // The box's answer is awaited under the first text and acknowledged with the second.
        const std::vector<std::pair<std::string, std::size_t>> statusTexts = {{kAwaiting, 0}, {kUpgrading, 1}};
        // The awaiting text is set while the box has recorded no request, and the upgrading text
        // after it has recorded one.
        EXPECT_EQ(status.entries, statusTexts);
        EXPECT_EQ(cycle.Text(IDC_UPGRADE_URL), c.url) << "the URL stays for the next box";
        EXPECT_TRUE(cycle.w.prompter.Boxes().empty());
        // Sending the request opens nothing; the information file comes only from a later press of
        // the same button.
        EXPECT_TRUE(cycle.runner.opened.empty()) << "the information is fetched only on a later press";
        EXPECT_TRUE(ExchangesOf(*cycle.box, CmdUpgradeInfo).empty());
        EXPECT_TRUE(cycle.w.station.link.IsOpen());
    }
}

// A failed request ends the connection; the row offers the upgrade again and
// the telnet button keeps its caption.
TEST(MtdUpgradeTest, RequestFailuresReturnToIdle)
{
    // Three faults on the upgrade command give one message; a connection already reset by the box
    // gives another.
    struct Case {
        const char* name;
        std::optional<SimFault> fault;
        bool connectionReset;
        const char* message;
    };
    const Case cases[] = {
        {"reply with another code", SimFault::WrongCode, false, "系统命令接收失败!!!"},
        {"box closes before answering", SimFault::Close, false, "系统命令接收失败!!!"},
        {"box never answers", SimFault::Silent, false, "系统命令接收失败!!!"},
        {"box has reset the connection", std::nullopt, true, "升级MTD失败!!!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimulatorOptions options;
        if (c.fault)
            options.faults[CmdMtdUpgrade] = *c.fault;
        // The fault applies only to the upgrade command, so connecting still succeeds.
        BoxCycle cycle("family1.ini", options);
        cycle.Connect();
        // A caption set before the failure, to check that the failure leaves the telnet button
        // alone.
        cycle.Page().SetDlgItemText(IDC_TELNET, QStringLiteral("关闭INETD"));
        const BasicPageReload reload(cycle);
        if (c.connectionReset) {
            // Stopping the box after connecting leaves the station's link open while the other end
            // is gone.
            cycle.box->Stop();
            // Data sent to the closed box is answered with a reset.
            ASSERT_EQ(cycle.w.station.link.SendCommand(CmdModelQuery, 0, nullptr), 0);
        }
        cycle.Page().SetDlgItemText(IDC_PARTITION, QStringLiteral("  1"));
        PasswordDialogScript password({kRightPassword}, false);
        cycle.Click(IDC_UPGRADE_MTD);

        EXPECT_TRUE(password.Shown());
        // The partition text first, then the failure with the application's caption.
        EXPECT_EQ(cycle.w.prompter.Boxes(),
                  (std::vector<ShownBox>{PageBox(kPartition1, MB_ICONEXCLAMATION), AppBox(c.message)}));
        // After a failure the link is closed, the page is back to idle with Connect enabled and
        // the upgrade button disabled, Browse is enabled again, and the basic page is not shown
        // again.
        EXPECT_FALSE(cycle.w.station.link.IsOpen());
        EXPECT_EQ(cycle.Text(IDC_UPGRADE_MTD), kUpgrade);
        EXPECT_EQ(cycle.Text(IDC_TELNET), "关闭INETD");
        EXPECT_EQ(cycle.Text(IDC_STATUS), kIdle);
        EXPECT_TRUE(cycle.Page().IsDlgItemEnabled(IDC_CONNECT));
        EXPECT_FALSE(cycle.Page().IsDlgItemEnabled(IDC_UPGRADE_MTD));
        EXPECT_TRUE(cycle.w.Dialog().IsDlgItemEnabled(IDC_BROWSE));
        EXPECT_FALSE(reload.Happened());
    }
}

// Each fetch replaces the file with exactly the box's text and opens it in the viewer; the first
// case is a short encoded text, the second runs past 12000 bytes.
TEST(UpgradeInfoTest, EveryFetchRewritesTheFileWholeAndOpensIt)
{
    std::string longText;
    // Adds lines until the text first exceeds 12000 bytes.
    for (int line = 0; longText.size() <= 12000; ++line)
        longText += "block " + std::to_string(line) + ": written and verified\n";
    struct Case {
        const char* name;
        std::string info;
    };
    const Case cases[] = {
        // "升级进度" in code page 936, Windows line ends and a NUL byte.
        {"code page 936 text", std::string("\xc9\xfd\xbc\xb6\xbd\xf8\xb6\xc8: 100%\r\nflash\0ok\r\n", 26)},
        {"more than 5000 bytes", longText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimulatorOptions options;
        options.upgradeInfo = c.info;
        BoxCycle cycle("family1.ini", options);
        cycle.Connect();
        ASSERT_NO_FATAL_FAILURE(RequestUpgrade(cycle));

        // With the request accepted, the same button now fetches the information.
        cycle.Click(IDC_UPGRADE_MTD);
        EXPECT_EQ(cycle.w.dir.Read(kInfoFile), c.info);
        EXPECT_EQ(cycle.runner.opened, std::vector<std::string>{kInfoFile});

        // The second fetch replaces a longer file instead of writing over its start.
        cycle.w.dir.Write(kInfoFile, c.info + std::string(1000, '#'));
        // The file now holds the old text plus 1000 marks, so a write over its start would leave
        // marks behind.
        cycle.Click(IDC_UPGRADE_MTD);
        EXPECT_EQ(cycle.w.dir.Read(kInfoFile), c.info);
        EXPECT_EQ(cycle.runner.opened, (std::vector<std::string>{kInfoFile, kInfoFile}));

        const std::vector<SimExchange> fetches = ExchangesOf(*cycle.box, CmdUpgradeInfo);
        ASSERT_EQ(fetches.size(), 2u);
        // Each fetch is a bare command: zero length and no body.
        for (const SimExchange& fetch : fetches) {
            EXPECT_EQ(fetch.length, 0u);
            EXPECT_TRUE(fetch.body.empty());
        }
        EXPECT_TRUE(cycle.w.prompter.Boxes().empty());
        EXPECT_EQ(cycle.Text(IDC_UPGRADE_MTD), kFetchInfo);
        EXPECT_EQ(cycle.Text(IDC_STATUS), kUpgrading);
        EXPECT_TRUE(cycle.w.station.link.IsOpen());
        // Fetching never sends the upgrade request again.
        EXPECT_EQ(ExchangesOf(*cycle.box, CmdMtdUpgrade).size(), 1u) << "no second upgrade request";
    }
}

// A box without information keeps the link and the fetch state. A cut body or an oversized length
// closes the link and shows the basic page again. A wrong code or an early close closes the link
// without that.
TEST(UpgradeInfoTest, FetchFailures)
{
    struct Case {
        const char* name;
        bool noInfo;
        std::optional<SimFault> fault;
        const char* message;
        bool linkKept;
        bool reload;
    };
    const Case cases[] = {
        {"box has no information", true, std::nullopt, "机顶盒升级信息接受失败!!!", true, false},
        {"body cut and connection closed", false, SimFault::MidBody, "机顶盒升级信息接受失败!!!", false, true},
        {"body cut, box goes quiet", false, SimFault::ShortBody, "机顶盒升级信息接受失败!!!", false, true},
        {"length beyond any sane size", false, SimFault::HugeLength, "机顶盒升级信息接受失败!!!", false, true},
        {"reply with another code", false, SimFault::WrongCode, "系统命令接收失败!!!", false, false},
        {"box closes before answering", false, SimFault::Close, "系统命令接收失败!!!", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimulatorOptions options;
        // 400 bytes, so the body faults have something to cut.
        options.upgradeInfo = std::string(400, 'i');
        options.noUpgradeInfo = c.noInfo;
        if (c.fault)
            options.faults[CmdUpgradeInfo] = *c.fault;
        BoxCycle cycle("family1.ini", options);
        cycle.Connect();
        ASSERT_NO_FATAL_FAILURE(RequestUpgrade(cycle));
        // Set after the request so it checks only what the failed fetch does to the caption.
        cycle.Page().SetDlgItemText(IDC_TELNET, QStringLiteral("关闭INETD"));
        const BasicPageReload reload(cycle);
        cycle.Click(IDC_UPGRADE_MTD);

        EXPECT_EQ(cycle.w.prompter.Boxes(), std::vector<ShownBox>{AppBox(c.message)});
        EXPECT_EQ(cycle.w.station.link.IsOpen(), c.linkKept);
        EXPECT_EQ(cycle.Text(IDC_UPGRADE_MTD), c.linkKept ? kFetchInfo : kUpgrade);
        EXPECT_EQ(cycle.Text(IDC_STATUS), c.linkKept ? kUpgrading : kIdle);
        EXPECT_EQ(cycle.Text(IDC_TELNET), "关闭INETD");
        EXPECT_EQ(cycle.Page().IsDlgItemEnabled(IDC_UPGRADE_MTD), c.linkKept);
        EXPECT_EQ(cycle.w.Dialog().IsDlgItemEnabled(IDC_BROWSE), !c.linkKept);
        EXPECT_EQ(reload.Happened(), c.reload);
        // No file is left at the name after any failure, so no partial information stays behind.
        EXPECT_FALSE(std::filesystem::exists(kInfoFile));
        EXPECT_TRUE(cycle.runner.opened.empty());
    }
}

TEST(UpgradeInfoTest, FileThatCannotBeCreatedIsReportedAndTheLinkStays)
{
    SimulatorOptions options;
    options.upgradeInfo = "Progress: done\n";
    BoxCycle cycle("family1.ini", options);
    cycle.Connect();
    ASSERT_NO_FATAL_FAILURE(RequestUpgrade(cycle));
    // A folder at the file's name keeps the file from being created.
    ASSERT_TRUE(std::filesystem::create_directory(kInfoFile));

    cycle.Click(IDC_UPGRADE_MTD);
    // Exactly one box, naming the file, with the application's caption and the exclamation style.
    ASSERT_EQ(cycle.w.prompter.Boxes().size(), 1u);
    const ShownBox& box = cycle.w.prompter.Boxes()[0];
    EXPECT_NE(box.text.find(kInfoFile), std::string::npos) << box.text;
    EXPECT_EQ(box.caption, AppName());
    EXPECT_EQ(box.style, MB_ICONEXCLAMATION);
    EXPECT_TRUE(cycle.runner.opened.empty()) << "no viewer for a file that was not written";
    EXPECT_TRUE(cycle.w.station.link.IsOpen());
    EXPECT_EQ(cycle.Text(IDC_UPGRADE_MTD), kFetchInfo);
    EXPECT_EQ(cycle.Text(IDC_STATUS), kUpgrading);
    // Browse stays disabled because the link is still open.
    EXPECT_FALSE(cycle.w.Dialog().IsDlgItemEnabled(IDC_BROWSE));

    // The link is still in step: once the way is clear the next press works.
    cycle.w.prompter.Clear();
    // With the folder gone, the next press writes the file and opens it, showing the link kept in
    // step.
    std::filesystem::remove(kInfoFile);
    cycle.Click(IDC_UPGRADE_MTD);
    EXPECT_TRUE(cycle.w.prompter.Boxes().empty());
    EXPECT_EQ(cycle.w.dir.Read(kInfoFile), "Progress: done\n");
    EXPECT_EQ(cycle.runner.opened, std::vector<std::string>{kInfoFile});
}

// The box's information goes to a new file renamed into place: a link
// planted at the name is replaced, never written through, a pipe is refused
// without waiting, and in a shared sticky folder another user's link is not
// the ordinary user's to replace. The link stays in step whatever happens.
TEST(UpgradeInfoTest, NamesPlantedInTheFolderAreNeverWrittenThrough)
{
    // reason is empty when the file is expected to be written; otherwise it is the text the box
    // must contain.
    struct Case {
        const char* what;
        bool sharedStickyFolder; // the station runs there as an ordinary user
        std::function<void()> plant; // in the station's folder, as root
        const char* reason;          // "": written
    };
    const Case cases[] = {
        {"a link to another file", false, [] { ASSERT_EQ(symlink("../victim.txt", kInfoFile), 0); }, ""},
        {"a pipe", false, [] { ASSERT_EQ(mkfifo(kInfoFile, 0666), 0); }, "原因: 该名称已是管道或设备, 不是普通文件"},
        {"another user's link in a shared sticky folder", true, [] {
             ASSERT_EQ(symlink("../victim.txt", kInfoFile), 0);
             // lchown gives the link itself another owner, leaving the target's owner unchanged.
             ASSERT_EQ(lchown(kInfoFile, 1234, 1234), 0);
         }, "原因: 当前用户没有写入该文件或其所在文件夹的权限"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Planting another user's link needs root; without it that case is skipped.
        if (c.sharedStickyFolder && geteuid() != 0)
            continue; // needs root to plant another user's link
        SimulatorOptions options;
        options.upgradeInfo = "Progress: done\n";
        BoxCycle cycle("family1.ini", options);
        cycle.Connect();
        ASSERT_NO_FATAL_FAILURE(RequestUpgrade(cycle));
        // Outside the station folder and writable by anyone, so a write through the link would
        // succeed; its unchanged text shows the link was not followed.
        cycle.w.dir.Write("victim.txt", "victim\n");
        ASSERT_EQ(chmod(cycle.w.dir.File("victim.txt").c_str(), 0666), 0);
        // The station writes into the folder it runs in; here a folder inside the test's.
        const std::string folder = cycle.w.dir.File("station");
        // The chmod that follows sets the mode mkdir asked for, since mkdir's mode is masked by
        // the umask.
        ASSERT_EQ(mkdir(folder.c_str(), 01777), 0);
        ASSERT_EQ(chmod(folder.c_str(), c.sharedStickyFolder ? 01777 : 0777), 0);
        // The station writes into its current folder, so the press runs from inside this one.
        ASSERT_EQ(chdir(folder.c_str()), 0);
        ASSERT_NO_FATAL_FAILURE(c.plant());
        // The ordinary-user scope covers only the click, ended by reset before the files are read
        // back.
        std::optional<AsOrdinaryUser> user;
        if (c.sharedStickyFolder)
            user.emplace(cycle.w.dir);

        cycle.Click(IDC_UPGRADE_MTD);
        user.reset();
        EXPECT_EQ(cycle.w.dir.Read("victim.txt"), "victim\n");
        struct stat named {};
        // lstat looks at the name itself rather than following a link to its target.
        ASSERT_EQ(lstat(kInfoFile, &named), 0);
        // Written: no box, a regular file now stands at the name, and the viewer opened it.
        if (c.reason[0] == '\0') {
            EXPECT_TRUE(cycle.w.prompter.Boxes().empty());
            EXPECT_TRUE(S_ISREG(named.st_mode));
            EXPECT_EQ(cycle.w.dir.Read("station/" + std::string(kInfoFile)), "Progress: done\n");
            EXPECT_EQ(cycle.runner.opened, std::vector<std::string>{kInfoFile});
        } else {
            ASSERT_EQ(cycle.w.prompter.Boxes().size(), 1u);
            EXPECT_NE(cycle.w.prompter.Boxes()[0].text.find(c.reason), std::string::npos)
                << cycle.w.prompter.Boxes()[0].text;
            EXPECT_FALSE(S_ISREG(named.st_mode)) << "what was planted stays";
            EXPECT_TRUE(cycle.runner.opened.empty());
        }
        EXPECT_TRUE(cycle.w.station.link.IsOpen());
        EXPECT_EQ(cycle.Text(IDC_UPGRADE_MTD), kFetchInfo);
        // Returns to the test's folder so the next case starts from the same place.
        ASSERT_EQ(chdir(cycle.w.dir.path().c_str()), 0);
    }
}

} // namespace
