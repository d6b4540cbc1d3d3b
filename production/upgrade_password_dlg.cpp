/*
 * A modal dialog that ends with IDOK only when the typed text equals the fixed password.
 */
#include "production/upgrade_password_dlg.h"

#include "dialog/prompter.h"
#include "resources/resource.h"

namespace {
constexpr const char* kUpgradePassword = "7193";
} // namespace

CUpgradePasswordDlg::CUpgradePasswordDlg(CWnd* parent) : CDialog(IDD_UPGRADE_PASSWORD, parent) {}

void CUpgradePasswordDlg::OnOK()
{
    // An exact comparison: case and spaces count.
    if (GetDlgItemText(IDC_UPGRADE_PASSWORD) == QLatin1String(kUpgradePassword)) {
        EndDialog(IDOK);
        return;
    }
    MessageBox(QString::fromUtf8("密码不正确!"), ApplicationName(), MB_OK);
}
