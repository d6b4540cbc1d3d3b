// The templates name the fonts of the desktop the station was designed on;
// here they map to the installed CJK font so Chinese and Latin text match.
#pragma once

void InstallFontSubstitutes();
