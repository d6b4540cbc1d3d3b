// The basic configuration page: a read-only view of the record in use
// (network, servers, features, language, video standard, product, account).
#pragma once

#include "dialog/property_sheet.h"

struct Station;

class CInformPage : public CPropertyPage {
public:
    explicit CInformPage(Station& station);

    // Shows the record in use; does nothing before the page's first selection.
    void LoadFromRecord();

protected:
    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;

private:
    Station& m_station;
    bool m_initialised = false;

    int m_operator = 0;
    int m_language = 0;
    int m_timeZone = 0;
    int m_videoStandard = 0;
    int m_proxyFlag = 0;
    int m_acceptCookie = 0;
    unsigned m_dogValue = 0;
    unsigned m_updateValue = 0;
    unsigned m_fastValue = 0;
    int m_netType = 0;
    int m_idleTimeout = 0;
    int m_watchdog = 0;
    int m_bootUpgrade = 0;
    int m_fastSend = 0;
    int m_dualStackOff = 0;
    int m_dhcpAuth = 0;
};
