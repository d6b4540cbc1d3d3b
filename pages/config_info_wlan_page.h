// The WLAN and TR-069 page: wireless LAN, management server and file version.
#pragma once

#include "dialog/property_sheet.h"

struct Station;

class CConfigInfoWlanPage : public CPropertyPage {
public:
    explicit CConfigInfoWlanPage(Station& station);

protected:
    // Rereads the record at every activation, so a file loaded on another tab shows here.
    bool OnSetActive() override;
    void DoDataExchange(CDataExchange* dx) override;

private:
    void LoadFromRecord();
    template <class Record>
    void ShowWlanBlock(const Record& r, bool showAccessPoint);

    Station& m_station;
    int m_usingWlan = 0;
    int m_encryption = -1;
};
