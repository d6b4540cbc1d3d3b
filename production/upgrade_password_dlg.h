// Asks for the upgrade password before a flash partition is upgraded.
#pragma once

#include "dialog/cdialog.h"

class CUpgradePasswordDlg : public CDialog {
public:
    explicit CUpgradePasswordDlg(CWnd* parent = nullptr);

protected:
    // Closes with OK only for the right password; otherwise says so and stays open.
    void OnOK() override;
};
