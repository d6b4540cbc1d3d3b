// The tabbed sheet of the main window: the production page and the four
// configuration views.
#pragma once

#include "dialog/property_sheet.h"
#include "pages/config_info_drm_page.h"
#include "pages/config_info_vf_page.h"
#include "pages/config_info_wlan_page.h"
#include "pages/inform_page.h"
#include "production/config_page.h"

struct Station;

class CStbCfgSheet : public CPropertySheet {
public:
    explicit CStbCfgSheet(Station& station);

    // 0: production and basic pages reload; 1: production page only; 2: basic page only.
    int RefreshPages(int selector);

    CConfigPage& ConfigPage() { return m_configPage; }
    CInformPage& InformPage() { return m_informPage; }

protected:
    void OnCreate() override;
    LRESULT WindowProc(unsigned message, WPARAM wParam, LPARAM lParam) override;

private:
    // Member order is not tab order: the tabs follow the order of adding.
    CInformPage m_informPage;
    CConfigPage m_configPage;
    CConfigInfoWlanPage m_wlanPage;
    CConfigInfoDRMPage m_drmPage;
    CConfigInfoVFPage m_vfPage;
};
