// The DRM page: the DRM supplier and the Verimatrix server.
#pragma once

#include "dialog/property_sheet.h"

struct Station;

class CConfigInfoDRMPage : public CPropertyPage {
public:
    explicit CConfigInfoDRMPage(Station& station);

protected:
    bool OnInitDialog() override;
    // Rereads the record at every activation; the page binds no members.
    bool OnSetActive() override;

private:
    void LoadFromRecord();

    Station& m_station;
};
