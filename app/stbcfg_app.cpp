#include "app/stbcfg_app.h"

#include "app/stbcfg_dlg.h"

bool CStbCfgApp::InitInstance()
{
    // POSIX sockets need no start-up, so there is no failure to report here.
    CStbCfgDlg dialog(m_station);
    dialog.DoModal();
    return false;
}
