#pragma once

#include "platform/win32/windows.h"

inline constexpr int EFFECT_DIALOG_RESOURCE = 101;
inline constexpr int EFFECT_ICON_RESOURCE = 104;

// The procedure of the effect's dialog: keeps the PlugIn object in the window's user data, gives
// the window its big icon, keeps the chart as large as the client area and posts the dialog's move
// and size-move notifications on to the chart window. 1 for a handled message, else 0.
// [ui-thread]
INT_PTR CALLBACK EffectDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
