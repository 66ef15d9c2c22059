#pragma once

#include <cstdint>

#include "estimation/engine_state.h"
#include "host/effect_interface.h"
#include "platform/win32/windows.h"

struct GraphWindow;
struct GraphStyle;

// The effect object: the host's base part first (table pointer, callback, host value, parent
// window), then the engine's record (settings, tree, work buffers, tracker state), then the frame's
// own fields. One object per effect instance; it owns the dialog, the chart, the filter tree and
// every work buffer.
struct PlugIn : ZQEffect, EngineState {
    // ---- Host values and windows ----
    int hostBlockLength = 0;   // samples per host block (HOST_GET_STREAM_INFO p1 0)
    int sampleRate = 0;        // host sample rate in Hz; 0 makes Process skip every block
    HWND dialog = nullptr;     // the modeless dialog from resource 101 holding the chart

    // ---- Chart range ----
    double xInf = 0.0;         // property 3
    double xSup = 0.0;         // property 4
    double yInf = 0.0;         // property 5
    double ySup = 0.0;         // property 6

    // ---- Spectrum timing ----
    double refreshTime = 0.1;  // seconds of block time between two chart updates (property 23)
    double elapsed = 0.0;      // seconds of processed blocks since the last chart update
    double blockDuration = 0.0;

    // ---- Settings ----
    int property7Value = 0;
    double smoothing = 0.9;    // weight of the previous spectrum (property 9)
    int choiceValues[5] = {0, 1, 2, 0, 1};  // values the choice items point at
    std::uint8_t running = 0;
    std::uint8_t normalize = 0;
    std::uint8_t badLength = 0;

    // ---- Property states and MUSIC settings ----
    std::uint8_t trackerEnabled = 0;
    std::uint8_t matrixOrderEnabled = 1;
    std::uint8_t pisarenkoEnabled = 1;
    std::uint8_t pisarenko = 0;
    int savedMatrixOrder = 10;

    // ---- Chart ----
    GraphStyle* style = nullptr;
    GraphWindow* graph = nullptr;
};
