// The IP address controls take 0 to 255 in each of their four fields, as the
// platform's control does: "300" must never reach a box or a connect.
#include "resources/resource.h"
#include "tests/support/qt/box_cycle.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

namespace {

// Types as the operator does: every key goes where the focus is, so '.'
// moves on to the next field.
void TypeAddress(BoxCycle& cycle, int id, const std::string& text)
{
    cycle.Page().SetDlgItemText(id, QString());
    cycle.Page().GetDlgItem(id)->setFocus(Qt::MouseFocusReason);
    for (const char c : text)
        QTest::keyClicks(QApplication::focusWidget(), QString(QLatin1Char(c)));
    StationWindow::Settle();
}

TEST(AddressControlTest, EachFieldTakesZeroTo255)
{
    const std::pair<const char*, const char*> cases[] = {
        {"10.10.10.300", "10.10.10.30"},
        {"256.1.2.3", "25.1.2.3"},
        {"999.0.0.1", "99.0.0.1"},
        {"255.255.255.255", "255.255.255.255"},
        {"1a2.3.4.5", "12.3.4.5"},
    };
    BoxCycle cycle("family4.ini", BoxOfFamily(4));
    for (const auto& [typed, read] : cases) {
        SCOPED_TRACE(typed);
        TypeAddress(cycle, IDC_BOX_IP, typed);
        EXPECT_EQ(cycle.Text(IDC_BOX_IP), read);
    }
}

TEST(AddressControlTest, BoxNeverReceivesAnOctetAbove255)
{
    BoxCycle cycle("family4.ini", BoxOfFamily(4));
    cycle.Connect();
    cycle.Click(IDC_AUTO_IP); // the IP switch off: the operator types the address
    ASSERT_TRUE(cycle.Page().IsDlgItemEnabled(IDC_UNIT_IP));
    TypeAddress(cycle, IDC_UNIT_IP, "10.10.10.300");
    cycle.Click(IDC_CONFIGURE);
    EXPECT_EQ(cycle.w.prompter.Texts(), std::vector<std::string>{"机顶盒信息配置成功!!!"});
    EXPECT_EQ(cycle.ReceivedText(offsetof(StbConfigCommon, IpAddr)), "10.10.10.30");
}

} // namespace
