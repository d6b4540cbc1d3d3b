/*
 * The main window's tabbed sheet. It relays the production page's link-state messages up to the
 * main window and reloads pages on request.
 */
#include "app/stbcfg_sheet.h"

#include "production/link_state.h"

CStbCfgSheet::CStbCfgSheet(Station& station)
    : m_informPage(station), m_configPage(station), m_wlanPage(station), m_drmPage(station), m_vfPage(station)
{
    // The adding order sets the tabs, so the production page is tab 0, the tab EnterLineMode
    // selects.
    AddPage(&m_configPage);
    AddPage(&m_informPage);
    AddPage(&m_wlanPage);
    AddPage(&m_drmPage);
    AddPage(&m_vfPage);
}

// From creation on, the production page addresses its link-state messages to this sheet.
void CStbCfgSheet::OnCreate() { m_configPage.SetLinkStateTarget(this); }

LRESULT CStbCfgSheet::WindowProc(unsigned message, WPARAM wParam, LPARAM lParam)
{
    // Relayed to the main window and consumed here, so it never selects a tab.
    if (message == WM_LINK_STATE) {
        // A sheet without a parent still consumes the message.
        if (GetParent() != nullptr)
            GetParent()->SendMessage(message, wParam, lParam);
        return 0;
    }
    return CPropertySheet::WindowProc(message, wParam, lParam);
}

// Selectors other than 0, 1 and 2 reload nothing, and the result is always 0.
int CStbCfgSheet::RefreshPages(int selector)
{
    if (selector == 0 || selector == 1)
        m_configPage.ReloadConnectionFields(0);
    if (selector == 0 || selector == 2)
        m_informPage.LoadFromRecord();
    return 0;
}
