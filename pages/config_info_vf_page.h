// The videophone page: bluetooth handset, camera and SIP settings of family 4.
#pragma once

#include "platform/property_sheet.h"

struct Station;

class CConfigInfoVFPage : public CPropertyPage {
public:
    explicit CConfigInfoVFPage(Station& station);

private:
    Station& m_station;
};
