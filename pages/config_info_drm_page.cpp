#include "pages/config_info_drm_page.h"

#include "link/station.h"
#include "resources/resource.h"

CConfigInfoDRMPage::CConfigInfoDRMPage(Station& station) : CPropertyPage(IDD_DRM_PAGE), m_station(station) {}

bool CConfigInfoDRMPage::OnInitDialog()
{
    CPropertyPage::OnInitDialog();
    // A list built from the template starts on its first item; until a DRM
    // file is shown it must name no supplier.
    SetComboSelection(IDC_DRM_SUPPLIER, -1);
    for (const int id : {IDC_IRDETO_CA_ADDR, IDC_IRDETO_DOWNLOAD_ADDR, IDC_IRDETO_SECURITY_ADDR, IDC_IRDETO_CA_PORT,
                         IDC_IRDETO_DOWNLOAD_PORT, IDC_IRDETO_SECURITY_PORT, IDC_IRDETO_PIN})
        EnableDlgItem(id, false);
    return true;
}

bool CConfigInfoDRMPage::OnSetActive()
{
    LoadFromRecord();
    return CPropertyPage::OnSetActive();
}

void CConfigInfoDRMPage::LoadFromRecord()
{
    ConfigState& config = m_station.config;
    // Only families 2 and 5 name a supplier; the others leave the page as the
    // last DRM file showed it.
    if (config.CurrentModelFamily != 2 && config.CurrentModelFamily != 5)
        return;
    const auto record = RecordInUse(config);
    if (!record)
        return;
    const auto& r = *reinterpret_cast<const StbConfigDrm*>(record->data);
    // The supplier-0 record keeps the file's value, so Orvik (1) shows as itself.
    SetComboSelection(IDC_DRM_SUPPLIER, r.DRMSupplier);
    if (config.CurrentDrmSupplier == kDrmVerimatrix) {
        SetDlgItemBytes(IDC_VMX_CA_ADDR, r.CA_VCISVRAddr);
        SetDlgItemText(IDC_VMX_CA_PORT, QString::number(r.CA_VCISVRPort));
    }
}
