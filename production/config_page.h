// The production page: connect to a box, configure it, test it, reboot it.
// Every operation is a button handler that runs one or two blocking
// exchanges over the link and then updates the page.
#pragma once

#include "config/production_counters.h"
#include "platform/property_sheet.h"

#include <QString>

struct Station;

class CConfigPage : public CPropertyPage {
public:
    explicit CConfigPage(Station& station);

    // The sheet, told once its window exists: every link-state message goes there.
    void SetLinkStateTarget(CWnd* target) { m_linkStateTarget = target; }
    // With 0, shows the connection fields and switches from the station settings.
    int ReloadConnectionFields(int flag);
    // The counter switches the window's close request applies.
    ::CounterSwitches CounterSwitches() const { return {m_autoMac, m_autoIp, m_autoProductId}; }

    void SetConnectedState(bool connected);
    // clear: empty the per-unit fields; otherwise show the record's IP and the batch number.
    void ShowUnitValues(bool clear);
    void ClearSelfTestFields();

protected:
    bool OnInitDialog() override;
    void OnCommand(int id, int code) override;

private:
    void SetStatus(const char* text);
    void PostLinkState(WPARAM browseAllowed, LPARAM reloadBasicPage);

    Station& m_station;
    CWnd* m_linkStateTarget = nullptr;
    bool m_authPending = false;
    // Counter switches; the ID switch never turns on.
    bool m_autoMac = false;
    bool m_autoIp = false;
    bool m_autoProductId = false;
};
