// Line mode: one scan per box. While the page is idle, a complete serial
// number scanned into the serial edit (ended by the scanner's Enter or by a
// short pause without keys) runs the box's whole cycle with the page's own
// buttons: connect, configure, self-test with its read-back, then reboot or
// disconnect. It stops at the first step that fails. Off unless the command
// line or the station's settings ask for it.
#pragma once

#include <chrono>

enum class LineEnd { Reboot, Disconnect };

struct LineModeSettings {
    bool enabled = false;
    LineEnd end = LineEnd::Reboot;
};

// [line] Enabled=1 and End=reboot|disconnect of the station's settings file.
LineModeSettings ReadLineModeSettings(const char* settingsPath);

// Longer than the gap between a scanner's keys, shorter than an operator waits
// to see the box start.
inline constexpr std::chrono::milliseconds kScanPause{300};
