// The effect's dialog: the object in its user data, its big icon, the chart kept as large as the
// client area, and the move and size-move notifications passed on to the chart window.

#include <gtest/gtest.h>

#include "graph/graph_window.h"
#include "host/effect_dialog.h"
#include "platform/win32/tamvero_win32.h"
#include "tests/host/effect_fixture.h"

namespace {

SIZE ClientSize(HWND window) {
    RECT rect = {0, 0, 0, 0};
    GetClientRect(window, &rect);
    return SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

// The outer size, frame included. The tests compare this size of the chart with the client size of
// the dialog that holds it.
SIZE WindowSize(HWND window) {
    RECT rect = {0, 0, 0, 0};
    GetWindowRect(window, &rect);
    return SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

// Screen coordinates, so an equal origin before and after means the chart stayed put as long as
// the dialog did.
POINT WindowOrigin(HWND window) {
    RECT rect = {0, 0, 0, 0};
    GetWindowRect(window, &rect);
    return POINT{rect.left, rect.top};
}

TEST(EffectDialog, HoldsTheObjectAndIconGroup104) {
    TestEffect e;
    EXPECT_EQ(GetWindowLongPtrA(e->dialog, GWLP_USERDATA), reinterpret_cast<LONG_PTR>(e.effect));
    auto icon = reinterpret_cast<HICON>(SendMessageA(e->dialog, WM_GETICON, ICON_BIG, 0));
    ASSERT_NE(icon, nullptr);
    TAMVERO_ICON_INFO info{};
    // Reads the resource group back from the icon handle, which shows where the icon came from and
    // not just that one is set.
    ASSERT_TRUE(TamveroGetIconInfo(icon, &info));
    EXPECT_EQ(info.groupId, EFFECT_ICON_RESOURCE);

    char title[64] = {};
    GetWindowTextA(e->dialog, title, sizeof(title));
    EXPECT_STREQ(title, "Spectrum estimation tool");
    // The chart fills the client area it was made in.
    const SIZE client = ClientSize(e->dialog);
    const SIZE chart = WindowSize(e->graph->hwnd);
    EXPECT_GT(client.cx, 0);
    EXPECT_EQ(chart.cx, client.cx);
    EXPECT_EQ(chart.cy, client.cy);
}

TEST(EffectDialog, SizeResizesTheChartInPlace) {
    TestEffect e;
    HWND chart = e->graph->hwnd;
    const POINT origin = WindowOrigin(chart);
    // The procedure is called directly, so the dialog itself keeps its size. The chart must
    // therefore take its 300 x 170 from lParam and not from the dialog's real client area.
    EXPECT_EQ(EffectDialogProc(e->dialog, WM_SIZE, SIZE_RESTORED, MAKELPARAM(300, 170)), 1);
    EXPECT_EQ(WindowSize(chart).cx, 300);
    EXPECT_EQ(WindowSize(chart).cy, 170);
    EXPECT_EQ(WindowOrigin(chart).x, origin.x);
    EXPECT_EQ(WindowOrigin(chart).y, origin.y);

    // Before the chart exists the message changes nothing and is still handled.
    GraphWindow* graph = e->graph;
    // Taking the pointer away imitates the time before the chart is made. It is put back
    // afterwards so that the effect is destroyed with its chart, which must still measure 300 x
    // 170 and not 120 x 90.
    e->graph = nullptr;
    EXPECT_EQ(EffectDialogProc(e->dialog, WM_SIZE, SIZE_RESTORED, MAKELPARAM(120, 90)), 1);
    e->graph = graph;
    EXPECT_EQ(WindowSize(chart).cx, 300);
    EXPECT_EQ(WindowSize(chart).cy, 170);
}

TEST(EffectDialog, AResizeOfTheDialogResizesTheChartToTheNewClientArea) {
    TestEffect e;
    ASSERT_TRUE(TamveroInteractiveResize(e->dialog, 640, 420));
    // Delivers whatever the resize left in the queue before the sizes are compared.
    TamveroPumpMessages();
    const SIZE client = ClientSize(e->dialog);
    EXPECT_EQ(WindowSize(e->graph->hwnd).cx, client.cx);
    EXPECT_EQ(WindowSize(e->graph->hwnd).cy, client.cy);
    EXPECT_LT(client.cx, 640);  // the frame and caption take their share
}

TEST(EffectDialog, MoveNotificationsArePostedToTheChart) {
    TestEffect e;
    // Empties the queue of messages left from creating the windows, so the peeks below find only
    // what the direct calls post.
    TamveroPumpMessages();
    for (UINT message : {UINT{WM_MOVE}, UINT{WM_ENTERSIZEMOVE}, UINT{WM_EXITSIZEMOVE}}) {
        SCOPED_TRACE(message);
        const WPARAM wParam = 7;
        const LPARAM lParam = MAKELPARAM(31, 47);
        EXPECT_EQ(EffectDialogProc(e->dialog, message, wParam, lParam), 1);
        MSG posted;
        // The message is looked for in the queue, so a notification sent straight to the chart
        // would not pass. PM_REMOVE takes it out, and the second peek then proves that it was
        // posted just once.
        ASSERT_TRUE(PeekMessageA(&posted, e->graph->hwnd, message, message, PM_REMOVE));
        EXPECT_EQ(posted.hwnd, e->graph->hwnd);
        EXPECT_EQ(posted.wParam, wParam);
        EXPECT_EQ(posted.lParam, lParam);
        EXPECT_FALSE(PeekMessageA(&posted, e->graph->hwnd, message, message, PM_REMOVE));

        // Without the chart the notification is handled and goes nowhere.
        GraphWindow* graph = e->graph;
        e->graph = nullptr;
        EXPECT_EQ(EffectDialogProc(e->dialog, message, wParam, lParam), 1);
        e->graph = graph;
        // A null window matches messages for any window of this thread and also those posted to no
        // window, which is where a post to a null handle would end up.
        EXPECT_FALSE(PeekMessageA(&posted, nullptr, message, message, PM_REMOVE));
    }
}

TEST(EffectDialog, PaintValidatesAndOtherMessagesAreLeftToTheDialogManager) {
    TestEffect e;
    TamveroPumpMessages();
    // Pumping first clears pending paints, so the update region checked next comes from this call.
    InvalidateRect(e->dialog, nullptr, FALSE);
    RECT update;
    ASSERT_TRUE(GetUpdateRect(e->dialog, &update, FALSE));
    EXPECT_EQ(EffectDialogProc(e->dialog, WM_PAINT, 0, 0), 1);
    // The handler has to validate the region, because Windows keeps generating WM_PAINT for as
    // long as an update region remains.
    EXPECT_FALSE(GetUpdateRect(e->dialog, &update, FALSE));

    // A dialog procedure returns 0 for a message it did not handle, and the dialog manager then
    // applies its default.
    EXPECT_EQ(EffectDialogProc(e->dialog, WM_COMMAND, 1, 0), 0);
    EXPECT_EQ(EffectDialogProc(e->dialog, WM_TIMER, 1, 0), 0);
}

}  // namespace
