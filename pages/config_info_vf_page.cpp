#include "pages/config_info_vf_page.h"

#include "resources/resource.h"

CConfigInfoVFPage::CConfigInfoVFPage(Station& station) : CPropertyPage(IDD_VF_PAGE), m_station(station) {}
