// The WLAN and TR-069 page: wireless LAN, management server and file version.
#pragma once

#include "platform/property_sheet.h"

struct Station;

class CConfigInfoWlanPage : public CPropertyPage {
public:
    explicit CConfigInfoWlanPage(Station& station);

private:
    Station& m_station;
};
