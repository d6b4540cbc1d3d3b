/*
 * Starts the station window from the command line. RunStationWindow builds the QApplication while
 * a DisplayOpening guard is held, installs Qt's Chinese texts, font substitutes, the style and the
 * dialog templates, then hands a Station that lives until the process ends to RunStation.
 * RunStation joins the settings file's line mode with the command-line flag. It gives CStbCfgApp a
 * callback that runs once the window shows: it opens the ledger and attaches it to the
 * configuration page, tells the operator of settings and neighbour problems, loads the chosen file
 * and enters line mode.
 */
#include "cli/station_start.h"

#include "app/neighbour_notice.h"
#include "app/settings_notice.h"
#include "app/settings_location.h"
#include "app/stbcfg_app.h"
#include "app/stbcfg_dlg.h"
#include "cli/display_opening.h"
#include "cli/ledger_access.h"
#include "link/station.h"
#include "qtsupport/classic_style.h"
#include "qtsupport/fonts.h"
#include "resources/dialog_templates.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

void RunStation(Station& station, const std::optional<QString>& file, const LedgerOpener& openLedger,
                bool lineMode)
{
    // Owned here, outside the callback, so the ledger the configuration page holds by raw pointer
    // stays alive until InitInstance returns.
    std::unique_ptr<Ledger> ledger;
    LineModeSettings line = ReadLineModeSettings(SettingsFilePath().c_str());
    // Either source turns line mode on; the flag can never turn off a mode the settings ask for.
    line.enabled = line.enabled || lineMode;
    CStbCfgApp application(station, [&](CStbCfgDlg& window) {
        // Nothing of the ledger is drawn: its settings are read, and a shared
        // ledger's connection begun, once the window shows.
        if (openLedger)
            ledger = openLedger();
        window.Sheet().ConfigPage().SetLedger(ledger.get());
        TellUntrustedSettings();
        TellNeighbourRemovalProblem();
        if (file)
            window.LoadChosenFile(*file);
        if (line.enabled)
            window.EnterLineMode(line.end);
    });
    application.InitInstance();
}

int RunStationWindow(int argc, char** argv, const std::optional<QString>& file, bool styleChosen, bool lineMode,
                     int cannotRun)
{
    std::optional<DisplayOpening> opening(std::in_place, cannotRun);
    QApplication application(argc, argv);
    // The guard covers only the QApplication constructor, where the display is opened and a
    // failure ends the process with cannotRun.
    opening.reset();

    // Qt's own texts (standard buttons, the file dialog) in Chinese, like the rest of the window.
    QTranslator qtTexts;
    if (qtTexts.load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTexts);
    InstallFontSubstitutes();
    InstallClassicStyle(styleChosen);
    InstallDialogTemplates(StationDialogTemplates());

    // Static, so the Station outlives the QApplication that is destroyed when this function
    // returns.
    static Station station;
    RunStation(station, file, OpenStationLedger, lineMode);
    return 0;
}
