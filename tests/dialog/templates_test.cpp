// Every control of every template can be found by its resource id and is
// named for assistive technology and automation by its label.
#include "dialog/cwnd.h"
#include "resources/resource.h"

#include <QDialog>
#include <QWidget>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>

namespace {

TEST(TemplatesTest, EveryControlCarriesItsIdAndLabel)
{
    // A template id, whether it builds a dialog or a page, and the ids it must contain.
    struct Case {
        int templateId;
        bool dialog;
        std::set<int> mustHave;
    };
    const Case cases[] = {
        {IDD_MAIN, true, {IDC_CFG_FILE_NAME, IDC_BROWSE, IDC_CLOSE}},
        {IDD_UPGRADE_PASSWORD, true, {IDC_UPGRADE_PASSWORD, 1, 2}},
        {IDD_PRODUCTION_PAGE, false, {IDC_BOX_IP,      IDC_PASSWORD,     IDC_CONNECT,     IDC_DISCONNECT,
                                      IDC_TELNET,      IDC_STATUS,       IDC_MODEL,       IDC_MAC,
                                      IDC_UNIT_IP,     IDC_SERIAL,       IDC_AUTO_MAC,    IDC_AUTO_IP,
                                      IDC_AUTO_ID,     IDC_CONFIGURE,    IDC_REBOOT,      IDC_SELF_TEST,
                                      IDC_ST_MAC,      IDC_ST_USB1,      IDC_ST_USB2,     IDC_ST_USB_COUNT,
                                      IDC_ST_NET_TYPE, IDC_ST_IP,        IDC_ST_HOME_PAGE, IDC_ST_SERIAL,
                                      IDC_ST_SMARTCARD, IDC_BATCH,       IDC_MAKE_SERIAL, IDC_UPGRADE_MTD,
                                      IDC_UPGRADE_URL, IDC_PARTITION,    IDC_ST_BLOCK_STATUS, IDC_ST_BAD_BLOCKS}},
        {IDD_BASIC_PAGE, false, {IDC_BASIC_MAC, IDC_BASIC_TIME_ZONE, IDC_BASIC_DHCP_AUTH, IDC_BASIC_SERVICE_PASSWORD}},
        {IDD_WLAN_PAGE, false, {IDC_WLAN_ENABLE, IDC_WLAN_NETWORK, IDC_WLAN_ENCRYPTION, IDC_CFG_VERSION}},
        {IDD_DRM_PAGE, false, {IDC_DRM_SUPPLIER, IDC_VMX_CA_ADDR, IDC_VMX_CA_PORT, IDC_IRDETO_PIN}},
        {IDD_VF_PAGE, false, {IDC_VF_BTMAC, IDC_VF_WHITE_BALANCE, IDC_VF_HINT, IDC_VF_REGISTRAR_PORT}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.templateId);
        // Dialog templates are built into a QDialog and page templates into a plain QWidget.
        std::unique_ptr<QWidget> root(c.dialog ? new QDialog : new QWidget);
        BuildDialogTemplate(c.templateId, root.get());
        std::map<int, int> seen;
        for (const QWidget* child : root->findChildren<QWidget*>()) {
            bool isId = false;
            // Only children whose accessible description is an integer are counted as controls
            // with that id. Other widgets are skipped.
            const int id = child->accessibleDescription().toInt(&isId);
            if (!isId)
                continue;
            ++seen[id];
            EXPECT_FALSE(child->accessibleName().trimmed().isEmpty()) << "control " << id << " has no name";
            // The object name "idc" plus the id is what findChild looks up in
            // SharedLabelsAreToldApartByTheirIds.
            EXPECT_EQ(child->objectName().toStdString(), "idc" + std::to_string(id));
        }
        // An id found more than once fails here.
        for (const auto& [id, count] : seen)
            EXPECT_EQ(count, 1) << "id " << id << " appears " << count << " times";
        for (int id : c.mustHave)
            EXPECT_EQ(seen.count(id), 1u) << "missing control " << id;
        // The sheet shows a tab with these before the template is built.
        const DialogTemplateFrame frame = FrameOfDialogTemplate(c.templateId);
        EXPECT_EQ(frame.caption, root->windowTitle());
        EXPECT_EQ(frame.size, root->size());
    }
}

TEST(TemplatesTest, SharedLabelsAreToldApartByTheirIds)
{
    QWidget root;
    BuildDialogTemplate(IDD_PRODUCTION_PAGE, &root);
    // The three controls share one label, so only their ids, in the object name and the
    // description, tell them apart.
    for (const char* id : {"1010", "1017", "1030"}) {
        const auto* control = root.findChild<QWidget*>(QStringLiteral("idc") + QLatin1String(id));
        ASSERT_NE(control, nullptr) << id;
        EXPECT_EQ(control->accessibleName().toStdString(), "IP地址");
        EXPECT_EQ(control->accessibleDescription().toStdString(), id);
    }
}

} // namespace
