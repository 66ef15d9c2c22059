#pragma once

// The windowing layer's live-object counts, for tests that prove a piece of work releases every
// window, DC, GDI object and timer it made.

#include <gtest/gtest.h>

#include "platform/win32/tamvero_win32.h"

inline TAMVERO_LIVE_COUNTS CurrentLiveCounts() {
    TAMVERO_LIVE_COUNTS counts{};
    TamveroGetLiveCounts(&counts);
    return counts;
}

// Every kind of object is back at its count in before, and nothing was deleted while selected.
inline void ExpectNoObjectLeftSince(const TAMVERO_LIVE_COUNTS& before) {
    const TAMVERO_LIVE_COUNTS after = CurrentLiveCounts();
    EXPECT_EQ(after.windows, before.windows);
    EXPECT_EQ(after.deviceContexts, before.deviceContexts);
    EXPECT_EQ(after.pens, before.pens);
    EXPECT_EQ(after.brushes, before.brushes);
    EXPECT_EQ(after.fonts, before.fonts);
    EXPECT_EQ(after.regions, before.regions);
    EXPECT_EQ(after.bitmaps, before.bitmaps);
    EXPECT_EQ(after.timers, before.timers);
    EXPECT_EQ(after.icons, before.icons);
    EXPECT_EQ(after.deletedWhileSelected, before.deletedWhileSelected);
}
