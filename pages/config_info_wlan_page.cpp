#include "pages/config_info_wlan_page.h"

#include "resources/resource.h"

CConfigInfoWlanPage::CConfigInfoWlanPage(Station& station) : CPropertyPage(IDD_WLAN_PAGE), m_station(station) {}
