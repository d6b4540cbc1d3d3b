// Told once when the station's window opens: a selfinfo.ini in the start
// folder that others may change was not used, and which file was.
#pragma once

void TellUntrustedSettings();
