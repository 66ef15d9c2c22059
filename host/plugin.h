#pragma once

#include <atomic>
#include <cstdint>
#include <new>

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
    // Constructs the effect in the host's order: asks the host for the stream format, sets the
    // defaults, makes the dialog and the chart, computes the geometry, builds the tree and the work
    // buffers and draws an empty spectrum. [ui-thread]
    PlugIn(HostCallback hostCallback, int32_t hostValue, HWND parent);
    // Removes the chart's data set, frees the style, destroys the chart and the dialog, frees the
    // work buffers and the filter tree. Makes no host call. [ui-thread]
    ~PlugIn();
    PlugIn(const PlugIn&) = delete;
    PlugIn& operator=(const PlugIn&) = delete;

private:
    // The constructor's steps after the base part.
    void Construct(HWND parent);
    // The destructor's teardown; also run when construction throws, on what exists by then
    // (every owned pointer is null until its step has made it).
    void ReleaseOwned();

public:
    // ---- Host values and windows ----
    int hostBlockLength = 0;  // samples per host block (HOST_GET_STREAM_INFO p1 0)
    int sampleRate = 0;       // host sample rate in Hz; 0 makes Process skip every block
    HWND dialog = nullptr;    // the modeless dialog from resource 101 holding the chart

    // ---- Chart range ----
    double xInf = 0.0;  // property 3
    double xSup = 0.0;  // property 4
    double yInf = 0.0;  // property 5
    double ySup = 0.0;  // property 6

    // ---- Spectrum timing ----
    // Changed by setters that need no reconfiguration while Process reads them, so these two,
    // normalize and the engine's tracker are atomics: a change lands whole between two reads.
    std::atomic<double> refreshTime{
        0.1};  // seconds of block time between two chart updates (property 23)
    std::atomic<double> elapsed{0.0};  // seconds of processed blocks since the last chart update
    double blockDuration = 0.0;

    // ---- Settings ----
    int property7Value = 0;
    double smoothing = 0.9;                 // weight of the previous spectrum (property 9)
    int choiceValues[5] = {0, 1, 2, 0, 1};  // values the choice items point at
    std::uint8_t running = 0;
    std::atomic<std::uint8_t> normalize{0};
    // Whether the smoothed spectrum was built from normalised spectra; Process alone keeps it and
    // starts the smoothing afresh when normalize no longer matches it.
    bool normalisedAverage = false;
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

// The effect class's own table: the thirteen overrides over the base class's defaults.
extern const ZQEffectTable PLUGIN_TABLE;

// ---- Host calls ----

// The kept callback with the effect as its first argument. [any-thread but processing]
int CallHostCallback(PlugIn& effect, int code, int p1, void* p2);
// HOST_PROPERTY_CHANGED with the index.
void AnnounceProperty(PlugIn& effect, int index);
// HOST_SET_PROPERTY_STATE with a zeroed record holding only enabled and index.
void SendPropertyState(PlugIn& effect, int index, bool enabled);

// Runs one chart step of a setter or of Start and absorbs an allocation failure inside it: the
// chart then misses that step (it shows no trace, or keeps its previous range, until a later step
// succeeds), while the effect's own state stays whole and the host's call returns normally.
template <typename Step>
void RunChartStep(Step step) {
    try {
        step();
    } catch (const std::bad_alloc&) {
    }
}

// ---- Geometry ----

// 2147483520.0 for a sample-format answer of exactly 2 (32-bit samples), else 32768.0.
double FullScaleForSampleFormat(int32_t sampleFormat);
// True when blockLength is not a whole multiple of decimationFactor.
bool IsBadBlockLength(int blockLength, int decimationFactor);
// Recomputes subbandLength, subbandRate and the band edges, refills frequencyAxis, moves the
// chart's x range onto the band (SetXsup/SetXinf) and announces property 22. [property-thread]
void UpdateSubbandGeometry(PlugIn& effect);

// ---- Life cycle (the slots forward to these) ----

// The new effect; the allocator's or the constructor's exception passes on, the memory freed.
ZQEffect* LoadEffectObject(HostCallback callback, int32_t hostValue, HWND parentWindow);
// The name, the type code 75 and, when propsOut is not null, the defaults record.
void DescribeEffect(char* nameOut, int32_t* typeOut, DefaultProps* propsOut);

void Start(PlugIn& effect);                          // [property-thread]
void Stop(PlugIn& effect);                           // [property-thread]
void SetSampleRate(PlugIn& effect, int rate);        // [property-thread]
void SetBlockLength(PlugIn& effect, int length);     // [property-thread]
void GetEffectName(char* name);                      // 12 bytes: "Brontavelle" and its terminator
bool GetPinName(int first, int second, char* name);  // "Input[0]" for pin (0, 0)
int GetPinFormat(PlugIn& effect, int pin, PinFormat* format);  // 0, or -1 for pin != 0

// ---- Per block ----

// One host block of blockLength samples in integer units. Never allocates, never blocks, never
// calls the host. Returns 1. [processing-thread]
int Process(PlugIn& effect, const double* block);
// Sets spectrum and averageSpectrum to zero, where they exist: the next blocks are smoothed from
// nothing. Called by Process and by the changes that keep Process out. Never allocates.
void RestartSpectrum(PlugIn& effect);

// ---- Chart style ----

// The chart's colours, pen width and fonts of this effect.
void FillGraphStyle(GraphStyle& style);

// Chart data-set colours: the constructor's set and the one Start makes again.
inline constexpr uint32_t CONSTRUCTION_SET_COLOUR = 255;
inline constexpr uint32_t START_SET_COLOUR = 200;
inline constexpr int32_t EFFECT_TYPE_CODE = 75;
inline constexpr const char* EFFECT_NAME = "Brontavelle";
inline constexpr int EFFECT_NAME_SIZE = 12;
