/*
 * Handles the messages of the effect's dialog and makes the chart window follow its size.
 * WM_INITDIALOG stores the effect pointer that later messages read back; while there is no effect
 * or no graph, size and move messages are answered without action.
 */
#include "host/effect_dialog.h"

#include "graph/graph_window.h"
#include "host/effect_module.h"
#include "host/plugin.h"

INT_PTR CALLBACK EffectDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* effect = reinterpret_cast<PlugIn*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    GraphWindow* graph = effect != nullptr ? effect->graph : nullptr;

    switch (message) {
    case WM_INITDIALOG: {
        SetWindowLongPtrA(window, GWLP_USERDATA, lParam);
        HICON icon = LoadIconA(moduleHandle, MAKEINTRESOURCEA(EFFECT_ICON_RESOURCE));
        SendMessageA(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
        return 1;
    }
    case WM_SIZE:
        if (graph != nullptr) {
            // SWP_NOMOVE makes the two zero coordinates irrelevant.
            SetWindowPos(graph->hwnd, nullptr, 0, 0, LOWORD(lParam), HIWORD(lParam),
                         SWP_NOMOVE | SWP_NOCOPYBITS);
        }
        return 1;
    case WM_MOVE:
    case WM_ENTERSIZEMOVE:
    case WM_EXITSIZEMOVE:
        // Posted, so the chart handles them after the dialog's own handling has returned.
        if (graph != nullptr) PostMessageA(graph->hwnd, message, wParam, lParam);
        return 1;
    case WM_PAINT: {
        // BeginPaint validates the update region; without this pair Windows would keep sending
        // WM_PAINT.
        PAINTSTRUCT paint;
        BeginPaint(window, &paint);
        EndPaint(window, &paint);
        return 1;
    }
    default: return 0;
    }
}
