/*
 * Checks each path of a Connect click: input checks, password login, model query and the family
 * judgement, and the page state each outcome leaves. ConnectCases is a table run through one loop.
 * Each row sets a simulator's family, model text, empty-model flag and faults, and lists what the
 * click must leave: prompter boxes, enabled controls, status text, model field, accepted
 * connections and CurrentModelFamily. The other tests each follow a single path: a rejected
 * password retried on the same connection, an unreachable box, focus on the serial edit after
 * login, a station with no loaded file, and disconnect.
 */
#include "production/model_judgement.h"
#include "resources/resource.h"
#include "tests/support/loopback.h"
#include "tests/support/qt/box_cycle.h"

#include <QLineEdit>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

// Every file of the folder with its content.
std::map<std::string, std::string> FilesIn(const TempDir& dir)
{
    // Reads each entry by file name through dir.Read, so only the folder's top level is covered.
    // Tests compare the map before and after a click to prove nothing was written.
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        files[entry.path().filename().string()] = dir.Read(entry.path().filename().string());
    return files;
}

const std::string kIdle = "空闲，未连接.";
const std::string kConnected = "忙碌，保持连接.";
const std::string kAwaitingAuth = "忙碌，等待认证中……";
// Taken from model_judgement so the expected text is the same one production shows.
const std::string kMismatch = kModelMismatchText;
const std::string kModelQueryFailed = "      机顶盒型号信息命令接受失败,  连接的机顶盒型号未知, "
                                      "系统默认为QMR410老版本(102058以前的版本)!  对该机顶盒的配置信息写操作请慎重!   ";

// Only which of the two sets of enabled controls the page shows is checked, not the finer
// PageState.
enum Page { kIdlePage, kConnectedPage };

// 200 characters naming a family 3 box: more than the model buffer holds.
const std::string kLongModelText = "QMR420G(HWDT-VX742-000)" + std::string(177, 'x');
// kLongModelText is defined above it in the same file, so it is built first and this pointer stays
// valid for the whole run.
const char* const kLongModel = kLongModelText.c_str();

// One box behaviour and what the operator sees after one Connect click.
struct ConnectCase {
    const char* name;
    const char* sample;
    ModelFamily boxFamily;
    const char* model; // null: the family's own text
    // True makes the box report an empty model, as a box that cannot read its model would.
    bool emptyModel;
    // Faults keyed by command; the other commands are answered normally.
    std::map<uint16_t, SimFault> faults;
    std::vector<ShownBox> boxes;
    Page page;
    std::string status;
    std::string modelField;
    // Connections the box accepted. It is 2 only where a family 0 file makes the station log in
    // again.
    int connections;
    // CurrentModelFamily after the click. A box that cannot read its model on a family 4 file ends
    // at 1, not 4.
    ModelFamily familyAfter;
};

const std::vector<ConnectCase>& ConnectCases()
{
    // A function-local static is built on the first call, inside a test. The password row calls
    // AppBox, which needs the application's name, known only once Qt runs.
    static const std::vector<ConnectCase> cases = {
        {"matching box", "family1.ini", 1, nullptr, false, {},
         {{"连接的机顶盒型号为: QMR410(HWDA-QSP-001)\n", "信息提示", 0}}, kConnectedPage, kConnected,
         "QMR410(HWDA-QSP-001)\n", 1, 1},
        {"family 2 confirms with two blanks and the whole text", "family2_drm_irdeto.ini", 2, "XX QMR420(V4) build 7",
         false, {}, {{"连接的机顶盒型号为:  XX QMR420(V4) build 7\n", "信息提示", 0}}, kConnectedPage, kConnected,
         "XX QMR420(V4) build 7\n", 1, 2},
        {"group 1 decides over group 2", "family2_drm_orvik.ini", 2, "QMR420V4 QMR410(HWDA-QSP-000)", false, {},
         {{"连接的机顶盒型号为:  QMR420V4 QMR410(HWDA-QSP-000)\n", "信息提示", 0}}, kConnectedPage, kConnected,
         "QMR420V4 QMR410(HWDA-QSP-000)\n", 1, 2},
        {"fixed confirmation text", "family5_drm_none.ini", 5, "QMR470V2(HWDHV-KM8109-000)", false, {},
         {{"连接的机顶盒型号为:  QMR470V2(HWDS-KM8109-000)\n", "信息提示", 0}}, kConnectedPage, kConnected,
         "QMR470V2(HWDHV-KM8109-000)\n", 1, 5},
        {"group text without a fixed confirmation", "family5_drm_none.ini", 5, "QMR420V31(HWDSA-KM6202-000)", false,
         {}, {{"连接的机顶盒型号为:  QMR420V31(HWDSA-KM6202-000)\n", "信息提示", 0}}, kConnectedPage, kConnected,
         "QMR420V31(HWDSA-KM6202-000)\n", 1, 5},
        {"other family", "family1.ini", 4, nullptr, false, {}, {{kMismatch, "信息提示", MB_ICONSTOP}}, kIdlePage,
         kIdle, "", 1, 1},
        {"family 5 box on a family 2 file", "family2_drm_orvik.ini", 5, "QMR420V3(HWDHA-KM6200-000)", false, {},
         {{kMismatch, "信息提示", MB_ICONSTOP}}, kIdlePage, kIdle, "", 1, 2},
        {"QMR230 on another family is turned away silently", "family4.ini", 5, "QMR230(HWDS-KM8100-000)", false, {},
         {}, kIdlePage, kIdle, "", 1, 4},
        {"unknown model", "family1.ini", 1, "ACME-9", false, {},
         {{"导入的配置文件中机顶盒型号与实际机顶盒型号不一致!  请确认!连接的机顶盒型号为: ACME-9\n", "信息提示", 0}},
         kIdlePage, kIdle, "", 1, 1},
        {"box cannot read its model", "family4.ini", 4, nullptr, true, {},
         {{"      机顶盒型号信息文件读取失败, 该文件可能不存在, 连接的机顶盒型号未知, 系统默认为QMR410新版本!  "
           "对该机顶盒的配置信息读写操作请慎重!    ",
           "信息提示", MB_ICONEXCLAMATION}},
         kConnectedPage, kConnected, "未知, 默认为QMR410新版本型号! 对该机顶盒的配置信息读写操作请慎重! ", 1, 1},
        {"old box on a family 0 file logs in again", "family0.ini", 0, nullptr, false, {},
         {{kModelQueryFailed, "信息提示", MB_ICONEXCLAMATION}}, kConnectedPage, kConnected,
         "未知, 默认为QMR410老版本(102058以前的版本)型号! 对该机顶盒的配置信息读写操作请慎重! ", 2, 0},
        {"old box on another family", "family1.ini", 0, nullptr, false, {},
         {{kModelQueryFailed, "信息提示", MB_ICONEXCLAMATION}, {kMismatch, "信息提示", MB_ICONSTOP}}, kIdlePage, kIdle,
         "", 1, 1},
        {"model reply cut short", "family3.ini", 3, nullptr, false, {{CmdModelQuery, SimFault::MidBody}},
         {{"机顶盒型号信息接收失败, 系统默认为QMR410老版本(102058以前的版本)!  ", "信息提示", MB_ICONEXCLAMATION}},
         kConnectedPage, kConnected, "未知, 默认为QMR410 老版本型号!   ", 1, 3},
        {"model text too long for its buffer", "family3.ini", 3, nullptr, false, {{CmdModelQuery, SimFault::HugeLength}},
         {{"机顶盒型号信息接收失败, 系统默认为QMR410老版本(102058以前的版本)!  ", "信息提示", MB_ICONEXCLAMATION}},
         kConnectedPage, kConnected, "未知, 默认为QMR410 老版本型号!   ", 1, 3},
        {"model text longer than its buffer", "family3.ini", 3, kLongModel, false, {},
         {{"机顶盒型号信息接收失败, 系统默认为QMR410老版本(102058以前的版本)!  ", "信息提示", MB_ICONEXCLAMATION}},
         kConnectedPage, kConnected, "未知, 默认为QMR410 老版本型号!   ", 1, 3},
        {"box answers the model query with another code", "family3.ini", 3, nullptr, false,
         {{CmdModelQuery, SimFault::WrongCode}},
         {{kModelQueryFailed, "信息提示", MB_ICONEXCLAMATION}, {kMismatch, "信息提示", MB_ICONSTOP}}, kIdlePage, kIdle,
         "", 1, 3},
        {"password reply lost", "family1.ini", 1, nullptr, false, {{CmdPassword, SimFault::Close}},
         {AppBox("系统命令接收失败!!!")}, kIdlePage, kIdle, "", 1, 1},
    };
    return cases;
}

TEST(ConnectTest, EveryBoxBehaviourEndsInItsState)
{
    for (const ConnectCase& c : ConnectCases()) {
        SCOPED_TRACE(c.name);
        // Options are built from scratch rather than by BoxOfFamily. A null model becomes "",
        // which per the field's comment means the family's own text.
        SimulatorOptions options;
        options.family = c.boxFamily;
        options.model = c.model != nullptr ? c.model : "";
        options.emptyModel = c.emptyModel;
        options.faults = c.faults;
        BoxCycle cycle(c.sample, options);
        cycle.Click(IDC_CONNECT);

        EXPECT_EQ(cycle.w.prompter.Boxes(), c.boxes);
        const bool connected = c.page == kConnectedPage;
        EXPECT_EQ(cycle.Text(IDC_STATUS), c.status);
        EXPECT_EQ(cycle.Page().IsDlgItemEnabled(IDC_CONFIGURE), connected);
        EXPECT_EQ(cycle.Page().IsDlgItemEnabled(IDC_CONNECT), !connected);
        EXPECT_EQ(cycle.w.Dialog().IsDlgItemEnabled(IDC_BROWSE), !connected);
        EXPECT_EQ(cycle.Text(IDC_MODEL), c.modelField);
        EXPECT_EQ(cycle.box->ConnectionsAccepted(), c.connections);
        EXPECT_EQ(cycle.w.station.config.CurrentModelFamily, c.familyAfter);
        // Every click forgets exactly one neighbour entry, the box's own, whether the outcome is
        // connected or idle.
        EXPECT_EQ(cycle.runner.forgottenNeighbours, std::vector<std::string>{cycle.box->Address()})
            << "only the box's own neighbour entry goes";
        // None of these rows leaves the password pending, so the button caption is back to the
        // connect text in each.
        EXPECT_EQ(cycle.Text(IDC_CONNECT), "连接");
    }
}

TEST(ConnectTest, InputChecksStopBeforeAnyConnection)
{
    struct Case {
        const char* ip;
        const char* password;
        const char* message;
    };
    // Rows run through the checks in order: an empty address, the all-zero address, an empty
    // password (address left as BoxCycle set it) and a non-digit password.
    const Case cases[] = {
        {"", "123456", "请输入有效IP地址!"},
        {"0.0.0.0", "123456", "请输入有效IP地址!"},
        {nullptr, "", "请填写系统密码!!!"},
        {nullptr, "12a4", "系统密码皆为数字!!!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        BoxCycle cycle("family1.ini", {});
        if (c.ip != nullptr)
            cycle.Page().SetDlgItemText(IDC_BOX_IP, QString::fromUtf8(c.ip));
        cycle.Page().SetDlgItemText(IDC_PASSWORD, QString::fromUtf8(c.password));
        cycle.Click(IDC_CONNECT);
        ASSERT_EQ(cycle.w.prompter.Boxes().size(), 1u);
        EXPECT_EQ(cycle.w.prompter.Boxes()[0].text, c.message);
        EXPECT_EQ(cycle.w.prompter.Boxes()[0].style, MB_ICONEXCLAMATION) << "an application box";
        // The neighbour entry goes before the input checks, so even a refused click forgets it.
        EXPECT_EQ(cycle.runner.forgottenNeighbours.size(), 1u) << "the neighbour entry goes on every click";
        EXPECT_EQ(cycle.box->ConnectionsAccepted(), 0);
        EXPECT_EQ(cycle.Text(IDC_STATUS), kIdle);
    }
}

TEST(ConnectTest, LongPasswordIsCutToSixDigits)
{
    BoxCycle cycle("family1.ini", {});
    // Seven digits typed; the password request carries only the first six, 123456, with length 6.
    cycle.Page().SetDlgItemText(IDC_PASSWORD, QStringLiteral("1234567"));
    cycle.Click(IDC_CONNECT);
    const auto exchanges = cycle.box->Exchanges();
    ASSERT_FALSE(exchanges.empty());
    EXPECT_EQ(exchanges[0].command, CmdPassword);
    EXPECT_EQ(exchanges[0].length, 6u);
    EXPECT_EQ(std::string(exchanges[0].body.begin(), exchanges[0].body.end()), "123456");
}

TEST(ConnectTest, RejectedPasswordIsRetriedOnTheOpenConnection)
{
    SimulatorOptions options;
    // The box expects 4321 while the page sends its own default password, so the first attempt is
    // refused.
    options.password = "4321";
    BoxCycle cycle("family1.ini", options);
    cycle.Click(IDC_CONNECT);
    EXPECT_EQ(cycle.w.prompter.Texts(), std::vector<std::string>{"系统密码未通过认证!!!"});
    // The button turns into a send button and the address and Disconnect lock, so the only way on
    // is another password on the open connection.
    EXPECT_EQ(cycle.Text(IDC_CONNECT), "发送");
    EXPECT_EQ(cycle.Text(IDC_STATUS), kAwaitingAuth);
    EXPECT_FALSE(cycle.Page().IsDlgItemEnabled(IDC_BOX_IP));
    EXPECT_FALSE(cycle.Page().IsDlgItemEnabled(IDC_DISCONNECT));
    EXPECT_FALSE(cycle.w.Dialog().IsDlgItemEnabled(IDC_BROWSE));

    cycle.w.prompter.Clear();
    cycle.Page().SetDlgItemText(IDC_PASSWORD, QStringLiteral("4321"));
    cycle.Click(IDC_CONNECT);
    EXPECT_EQ(cycle.w.prompter.Texts(), std::vector<std::string>{"连接的机顶盒型号为: QMR410(HWDA-QSP-001)\n"});
    EXPECT_EQ(cycle.box->ConnectionsAccepted(), 1) << "no second connection for the retry";
    EXPECT_EQ(cycle.Text(IDC_CONNECT), "连接");
    EXPECT_EQ(cycle.Text(IDC_STATUS), kConnected);
    // Two clicks, two neighbour entries forgotten, but only one connection accepted.
    EXPECT_EQ(cycle.runner.forgottenNeighbours.size(), 2u);
}

TEST(ConnectTest, UnreachableBoxLeavesThePageIdle)
{
    BoxCycle cycle("family1.ini", {});
    // The box is stopped so the TCP connect fails.
    cycle.box->Stop();
    cycle.Click(IDC_CONNECT);
    ASSERT_EQ(cycle.w.prompter.Boxes().size(), 1u);
    EXPECT_EQ(cycle.w.prompter.Boxes()[0].text, "机顶盒TCP连接失败, 请您确定输入的IP是否存在或机顶盒是否上电!!!   ");
    EXPECT_EQ(cycle.w.prompter.Boxes()[0].caption, "信息提示");
    EXPECT_EQ(cycle.w.prompter.Boxes()[0].style, MB_ICONSTOP);
    EXPECT_EQ(cycle.Text(IDC_STATUS), kIdle);
    EXPECT_FALSE(cycle.w.station.link.IsOpen());
}

TEST(ConnectTest, LoginFocusesTheSerialEditWhichEmptiesItself)
{
    BoxCycle cycle("family2_drm_irdeto.ini", BoxOfFamily(2));
    // Text left in the serial edit before connecting; login focuses the edit and clears it.
    cycle.Page().SetDlgItemText(IDC_SERIAL, QStringLiteral("left over"));
    cycle.Click(IDC_CONNECT);
    EXPECT_EQ(cycle.Text(IDC_SERIAL), "");
    EXPECT_TRUE(cycle.Page().GetDlgItem(IDC_SERIAL)->hasFocus());
    // An empty serial shows as five colons in the MAC field.
    EXPECT_EQ(cycle.Text(IDC_MAC), ":::::");
    // After the entry pause the empty serial and colon-only MAC are written to the file.
    cycle.PauseAfterEntry();
    EXPECT_EQ(cycle.FileValue("ProductID"), "");
    EXPECT_EQ(cycle.FileValue("MacAddr"), ":::::");
    EXPECT_EQ(cycle.Text(IDC_UNIT_IP), "192.168.10.101") << "the record's address is offered";
    EXPECT_EQ(cycle.Text(IDC_BATCH), "001");
}

// Without a loaded file a box would be judged against no family and its
// values written into no file: nothing is sent and nothing written.
TEST(ConnectTest, WithoutALoadedFileNothingHappens)
{
    struct Case {
        const char* name;
        const char* remembered; // in the test's folder; null: a first start
        const char* content;    // of that file; null: it does not exist
    };
    const Case cases[] = {
        {"first start", nullptr, nullptr},
        {"remembered file gone", "gone.ini", nullptr},
        {"remembered file is no configuration file", "notes.ini", "[Notes]\r\nk=v\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built without BoxCycle, so no configuration file is loaded unless Remember names one
        // that loads.
        StationWindow w;
        RecordingRunner runner;
        SimulatorOptions options = BoxOfFamily(1);
        // The simulator gets its own loopback address, so a click that did connect would be
        // counted by this box.
        options.address = UniqueLoopbackAddress();
        StbSimulator box(options);
        ASSERT_TRUE(box.Start()) << box.Error();
        if (c.content != nullptr)
            w.dir.Write(c.remembered, c.content);
        if (c.remembered != nullptr)
            w.Remember(w.dir.File(c.remembered));
        // Opened after Remember, so opening tries the remembered path first.
        w.Open();
        const auto filesBefore = FilesIn(w.dir);
        w.Production().SetDlgItemText(IDC_BOX_IP, QString::fromStdString(box.Address()));
        w.Production().SetDlgItemText(IDC_PASSWORD, QStringLiteral("123456"));
        StationWindow::Click(w.Production(), IDC_CONNECT);

        EXPECT_EQ(w.prompter.Boxes(), std::vector<ShownBox>{AppBox("请先点击\"浏览\"选择配置文件, 然后再连接机顶盒!!!")});
        EXPECT_EQ(box.ConnectionsAccepted(), 0);
        // Unlike the refused inputs at 477, this refusal comes before the neighbour entry is
        // touched.
        EXPECT_TRUE(runner.forgottenNeighbours.empty());
        EXPECT_EQ(StationWindow::Text(w.Production(), IDC_STATUS), kIdle);
        EXPECT_EQ(FilesIn(w.dir), filesBefore) << "nothing written";
    }
}

TEST(ConnectTest, DisconnectReturnsToIdleAndAllowsBrowse)
{
    BoxCycle cycle("family1.ini", {});
    cycle.Connect();
    cycle.Click(IDC_DISCONNECT);
    EXPECT_TRUE(cycle.w.prompter.Boxes().empty());
    EXPECT_EQ(cycle.Text(IDC_STATUS), kIdle);
    EXPECT_EQ(cycle.Text(IDC_MODEL), "");
    EXPECT_EQ(cycle.Text(IDC_UNIT_IP), "0.0.0.0");
    EXPECT_TRUE(cycle.w.Dialog().IsDlgItemEnabled(IDC_BROWSE));
    EXPECT_FALSE(cycle.w.station.link.IsOpen());
}

} // namespace
