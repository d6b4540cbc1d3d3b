// The templates are Windows dialogs: group boxes with their caption in the
// frame, sunken edits, flat tabs. The classic Windows style draws them as
// operators know them, and paints the crowded production page in about two
// thirds of the time Fusion takes. A style the user chose still wins:
// QT_STYLE_OVERRIDE, or -style on the command line (chosenOnCommandLine).
#pragma once

void InstallClassicStyle(bool chosenOnCommandLine);
