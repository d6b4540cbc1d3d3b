// The videophone page: bluetooth handset, camera and SIP settings of family 4.
#pragma once

#include "config/stb_config.h"
#include "dialog/property_sheet.h"

#include <optional>

struct Station;

class CConfigInfoVFPage : public CPropertyPage {
public:
    explicit CConfigInfoVFPage(Station& station);

protected:
    bool OnInitDialog() override;
    // Family 4 only: loads the record at every activation and stores what the
    // page showed back into it at every deactivation.
    bool OnSetActive() override;
    bool OnKillActive() override;
    void DoDataExchange(CDataExchange* dx) override;

private:
    // Record to controls and members, or (store) back into the record.
    void ExchangeWithRecord(StbConfigPhone& r, bool store);

    Station& m_station;
    // The record as the page loaded it at its activation; none when that
    // activation found another family. Browse does not reach this page, so a
    // file loaded while it shows is only seen by comparing against this.
    std::optional<StbConfigPhone> m_loaded;

    // The camera members are named after their rows' labels.
    unsigned m_whiteBalance = 0;
    unsigned m_brightness = 0;
    unsigned m_contrast = 0;
    unsigned m_saturation = 0;
    int m_sendVideo = 0;
    int m_linkTest = 0;
    int m_callIp = 0;
    int m_audioOut = 0;
    unsigned m_callRate = 0;
    unsigned m_callPort = 0;
    int m_hint = 0;
    unsigned m_proxyPort = 0;
    unsigned m_registrarPort = 0;
};
