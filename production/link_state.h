// The production page tells the main window about its connection to a box:
// wParam 1 = no connection (Browse allowed), lParam 1 = show the record again
// on the basic page.
#pragma once

#include "dialog/window_messages.h"

inline constexpr unsigned WM_LINK_STATE = WM_USER + 101;
