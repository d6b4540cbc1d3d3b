// The main window: the configuration file's name with Browse and Close, and
// the sheet of pages below them. Runs modally for the whole run.
#pragma once

#include "app/stbcfg_sheet.h"
#include "config/stations_on_file.h"
#include "dialog/cdialog.h"
#include "production/line_mode.h"

#include <QIcon>

struct Station;

class CStbCfgDlg : public CDialog {
public:
    explicit CStbCfgDlg(Station& station);

    CStbCfgSheet& Sheet() { return m_sheet; }
    // Loads a configuration file as Browse loads the one the operator chose.
    void LoadChosenFile(const QString& chosen);
    // Line mode from now on: its title says so, its production page takes scans.
    void EnterLineMode(LineEnd end);

protected:
    bool OnInitDialog() override;
    void OnCommand(int id, int code) override;
    LRESULT WindowProc(unsigned message, WPARAM wParam, LPARAM lParam) override;
    void OnClose() override;
    // Escape and Enter do not end the station: leaving that way would skip the
    // counter write-back and the remembered file.
    void OnOK() override {}
    void OnCancel() override {}

private:
    void OnBrowse();
    void OnCloseButton();
    bool ConfirmClose();
    // What both ways of closing do before the end: the counter write-back, the
    // link closed, the loaded file remembered.
    void CloseWork();
    void ShowFileName(const char* path);
    // What the operator must know of the file just loaded.
    void TellAboutLoadedFile();

    Station& m_station;
    QIcon m_hIcon;
    CStbCfgSheet m_sheet;
    StationsOnFile m_stationsOnFile;
};
