/*
 * Installs the station's font substitutes first, then its dialog templates.
 */
#include "bench/station_bench_main.h"

#include "qtsupport/fonts.h"
#include "resources/dialog_templates.h"

void InstallStationLook()
{
    InstallFontSubstitutes();
    InstallDialogTemplates(StationDialogTemplates());
}
