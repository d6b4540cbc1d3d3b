// The DRM page: the DRM supplier and the Verimatrix server.
#pragma once

#include "platform/property_sheet.h"

struct Station;

class CConfigInfoDRMPage : public CPropertyPage {
public:
    explicit CConfigInfoDRMPage(Station& station);

private:
    Station& m_station;
};
