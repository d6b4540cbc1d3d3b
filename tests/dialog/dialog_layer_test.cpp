// The dialog layer on the production page's template: what the pages rely on
// from controls found by their resource ids.
#include "dialog/cdialog.h"
#include "dialog/data_exchange.h"
#include "dialog/ip_address_ctrl.h"
#include "dialog/property_sheet.h"
#include "resources/resource.h"
#include "tests/support/qt/test_prompter.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <QTabWidget>

#include <gtest/gtest.h>

#include <vector>

namespace {

// A page that records its notifications and exchanges one number.
class RecordingPage : public CPropertyPage {
public:
    // Built on the IDD_BASIC_PAGE template, so the basic page's control ids exist on it once
    // created.
    RecordingPage() : CPropertyPage(IDD_BASIC_PAGE) {}
    std::vector<std::pair<int, int>> notifications;
    unsigned value = 0;

protected:
    void OnCommand(int id, int code) override { notifications.emplace_back(id, code); }
    // DDX_Text reads the control into value before DDV_MinMaxUInt checks it against 0 to 9999. A
    // refusal there keeps the sheet on the page, as RefusedValueKeepsThePageActive shows.
    void DoDataExchange(CDataExchange* dx) override
    {
        DDX_Text(dx, IDC_BASIC_DOG_VALUE, value);
        DDV_MinMaxUInt(dx, IDC_BASIC_DOG_VALUE, value, 0, 9999);
    }
};

class DialogLayerTest : public ::testing::Test {
protected:
    // Declared first, so it is constructed before and destroyed after the pages and the sheet.
    TestPrompter prompter;
    RecordingPage first;
    RecordingPage second;
    CDialog host{IDD_MAIN};
    CPropertySheet sheet;

    // The host exists before the sheet is created into it, and both pages are added before the
    // sheet's Create.
    void SetUp() override
    {
        host.Create();
        sheet.AddPage(&first);
        sheet.AddPage(&second);
        sheet.Create(&host);
    }

    // Counts the recorded notifications matching both the control id and the notification code.
    int Count(const RecordingPage& page, int id, int code)
    {
        int n = 0;
        for (const auto& [i, c] : page.notifications)
            n += i == id && c == code;
        return n;
    }
};

// Two identical sets give 2 notifications, and three typed keys add 3, making 5.
TEST_F(DialogLayerTest, EditsNotifyEveryTextSetAndEveryKeystroke)
{
    first.SetDlgItemText(IDC_BASIC_MAC, QStringLiteral("same"));
    first.SetDlgItemText(IDC_BASIC_MAC, QStringLiteral("same"));
    EXPECT_EQ(Count(first, IDC_BASIC_MAC, EN_CHANGE), 2) << "also for the text it already holds";
    QTest::keyClicks(first.GetDlgItem(IDC_BASIC_MAC), QStringLiteral("abc"));
    EXPECT_EQ(Count(first, IDC_BASIC_MAC, EN_CHANGE), 5);
}

TEST_F(DialogLayerTest, CodePage936TextIsConvertedAtTheControl)
{
    const std::string gbk = "\xb2\xe2\xca\xd4"; // 测试
    first.SetDlgItemBytes(IDC_BASIC_SERVICE_USER, gbk + "ab");
    EXPECT_EQ(first.GetDlgItemText(IDC_BASIC_SERVICE_USER).toStdString(), "测试ab");
    EXPECT_EQ(first.GetDlgItemBytes(IDC_BASIC_SERVICE_USER, 100), gbk + "ab");
    // A limit of 3 yields 2 bytes, one whole two-byte character.
    EXPECT_EQ(first.GetDlgItemBytes(IDC_BASIC_SERVICE_USER, 3), "\xb2\xe2") << "limits count bytes";
}

TEST_F(DialogLayerTest, AddressControlReadsDottedText)
{
    // The control at IDC_BASIC_IP is the address control itself, so its blank state can be checked
    // directly.
    auto* ip = dynamic_cast<CIPAddressCtrl*>(first.GetDlgItem(IDC_BASIC_IP));
    ASSERT_NE(ip, nullptr);
    EXPECT_EQ(first.GetDlgItemText(IDC_BASIC_IP).toStdString(), "0.0.0.0");
    const std::pair<const char*, const char*> cases[] = {
        {"192.168.10.101", "192.168.10.101"}, {"10.1", "10.1.0.0"}, {"", "0.0.0.0"}, {"300.1.2.3", "0.1.2.3"},
    };
    for (const auto& [shown, read] : cases) {
        first.SetDlgItemText(IDC_BASIC_IP, QString::fromLatin1(shown));
        EXPECT_EQ(first.GetDlgItemText(IDC_BASIC_IP).toStdString(), read) << shown;
    }
    first.SetDlgItemText(IDC_BASIC_IP, QString());
    EXPECT_TRUE(ip->isBlank());
}

// The first page is active once the sheet is created, so it alone is built. The tab caption of the
// second page is shown before its controls exist.
TEST_F(DialogLayerTest, PagesAreCreatedOnFirstSelection)
{
    EXPECT_TRUE(first.IsCreated());
    EXPECT_FALSE(second.IsCreated());
    EXPECT_EQ(second.GetDlgItem(IDC_BASIC_MAC), nullptr) << "nothing is built before the page is shown";
    EXPECT_EQ(sheet.TabWidget()->tabText(1).toStdString(), "基本配置信息");
    EXPECT_TRUE(sheet.SetActivePage(1));
    EXPECT_TRUE(second.IsCreated());
    EXPECT_NE(second.GetDlgItem(IDC_BASIC_MAC), nullptr);
    EXPECT_EQ(sheet.GetActiveIndex(), 1);
}

// Blanks around a number are accepted. Text that is not a number, a negative number, or a value
// past 9999 each bring one exclamation message box, and the sheet stays on page 0.
TEST_F(DialogLayerTest, RefusedValueKeepsThePageActive)
{
    struct Case {
        const char* text;
        std::vector<std::string> boxes;
        bool leaves;
    };
    const Case cases[] = {
        {"12", {}, true},
        {" 42 ", {}, true},
        {"abc", {"“请填入一个正整数。”"}, false},
        {"-3", {"“请填入一个正整数。”"}, false},
        {"10000", {"“请填入一个在0和9999之间的整数。”"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        prompter.Clear();
        // Each case starts again on page 0, so every case tries to leave the page afresh.
        ASSERT_TRUE(sheet.SetActivePage(0));
        first.SetDlgItemText(IDC_BASIC_DOG_VALUE, QString::fromLatin1(c.text));
        EXPECT_EQ(sheet.SetActivePage(1), c.leaves);
        EXPECT_EQ(prompter.Texts(), c.boxes);
        EXPECT_EQ(sheet.GetActiveIndex(), c.leaves ? 1 : 0);
        if (!c.leaves) {
            EXPECT_EQ(prompter.Boxes()[0].style, MB_OK | MB_ICONEXCLAMATION);
        }
    }
}

TEST_F(DialogLayerTest, PostedMessageArrivesAfterTheHandlerReturns)
{
    // A window attached to a bare widget with no template, recording each message's two
    // parameters.
    struct Target : CWnd {
        Target() : CWnd(0) {}
        using CWnd::AttachTemplate;
        std::vector<std::pair<WPARAM, LPARAM>> received;
        LRESULT WindowProc(unsigned, WPARAM w, LPARAM l) override
        {
            received.emplace_back(w, l);
            return 0;
        }
    } target;
    QWidget window;
    target.AttachTemplate(&window, nullptr);
    PostMessage(&target, 1125, 1, 0);
    PostMessage(&target, 1125, 0, 1);
    // Posted messages are queued, so nothing arrives before the event loop runs.
    EXPECT_TRUE(target.received.empty());
    QCoreApplication::processEvents();
    // Both arrive in the order they were posted.
    EXPECT_EQ(target.received, (std::vector<std::pair<WPARAM, LPARAM>>{{1, 0}, {0, 1}}));
}

} // namespace
