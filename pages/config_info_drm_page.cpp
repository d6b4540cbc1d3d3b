#include "pages/config_info_drm_page.h"

#include "resources/resource.h"

CConfigInfoDRMPage::CConfigInfoDRMPage(Station& station) : CPropertyPage(IDD_DRM_PAGE), m_station(station) {}
