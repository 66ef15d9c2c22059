/*
 * Builds, starts, stops and tears down one effect object and answers the host's small queries
 * about it. Construction keeps a fixed order because later steps read what earlier ones set:
 * stream format, defaults, dialog, chart, subband geometry, filter tree, work buffers, then the
 * first empty plot. Start clears carried estimation state and remakes the chart's data set; Stop
 * only flips states back and frees nothing.
 */
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "estimation/subband_tree.h"
#include "estimation/work_buffers.h"
#include "graph/graph_window.h"
#include "host/effect_dialog.h"
#include "host/effect_module.h"
#include "host/plugin.h"
#include "host/property_setters.h"
#include "host/property_table.h"

namespace {

constexpr float PLOT_FRACTION = 0.75f;
constexpr const char* DATA_SET_NAME = "data";

// strncpy writes no terminator when name has 255 or more characters, so the last byte is set by
// hand.
void CopyFontFace(char (&face)[256], const char* name) {
    std::strncpy(face, name, 255);
    face[255] = '\0';
}

// Replaces the chart's y values by pointCount zeros over the frequency axis and redraws.
void ShowEmptySpectrum(PlugIn& effect) {
    // A negative count becomes an empty vector; cast directly to size_t it would ask for a huge
    // allocation.
    std::vector<double> zeros(
        static_cast<std::size_t>(effect.pointCount > 0 ? effect.pointCount : 0));
    UpdateFirstDataSet(effect.graph, effect.frequencyAxis, zeros.data(), effect.pointCount);
    Redraw(effect.graph);
}

// The stream-info and sample-format queries pass an int, not a pointer, in p2.
int CallHostWithValue(PlugIn& effect, int code, int p1, intptr_t p2) {
    return effect.callback(&effect, code, p1, p2);
}

}  // namespace

// ---- Host calls ----

int CallHostCallback(PlugIn& effect, int code, int p1, void* p2) {
    return CallHostWithValue(effect, code, p1, reinterpret_cast<intptr_t>(p2));
}

void AnnounceProperty(PlugIn& effect, int index) {
    CallHostCallback(effect, HOST_PROPERTY_CHANGED, index, nullptr);
}

void SendPropertyState(PlugIn& effect, int index, bool enabled) {
    PropertyRecord record;
    std::memset(&record, 0, sizeof(record));
    record.enabled = enabled ? 1 : 0;
    record.index = index;
    CallHostCallback(effect, HOST_SET_PROPERTY_STATE, 2, &record);
}

// ---- Style ----

void FillGraphStyle(GraphStyle& style) {
    std::memset(&style, 0, sizeof(style));
    // Each colour here has three equal bytes, so it is a grey whichever way round red and blue are
    // stored.
    style.backgroundColour = 0x191919;
    style.plotColour = 0x191919;
    style.titleTextColour = 0xAFAFAF;
    style.labelTextColour = 0xAFAFAF;
    style.noteTextColour = 0xAFAFAF;
    style.axisColour = 0xAFAFAF;
    style.axisPenWidth = 1;
    style.gridColour = 0x4B4B4B;
    style.titleFontSize = 14;
    CopyFontFace(style.titleFontFace, "Times New Roman");
    style.labelFontSize = 9;
    CopyFontFace(style.labelFontFace, "Times New Roman");
    style.axisTitleFontSize = 10;
    CopyFontFace(style.axisTitleFontFace, "Times New Roman");
    style.noteFontSize = 8;
    CopyFontFace(style.noteFontFace, "Times New Roman");
}

// ---- Construction and destruction ----

PlugIn::PlugIn(HostCallback hostCallback, int32_t value, HWND parent)
    : ZQEffect(hostCallback, value, parent) {
    // C++ does not run ~PlugIn for an object whose constructor throws, so the cleanup has to
    // happen here.
    try {
        Construct(parent);
    } catch (...) {
        // Whatever was made so far goes with the object, so that no window outlives it or keeps
        // pointing at it; the exception then passes on to the host.
        ReleaseOwned();
        throw;
    }
}

void PlugIn::Construct(HWND parent) {
    // Set before the first host call below, because the callback receives this object and may
    // reach its slots through the table.
    table = &PLUGIN_TABLE;
    choiceValues[0] = 0;
    choiceValues[1] = 1;
    choiceValues[2] = 2;
    choiceValues[3] = 0;
    choiceValues[4] = 1;

    hostBlockLength = CallHostWithValue(*this, HOST_GET_STREAM_INFO, 0, 1);
    sampleRate = CallHostWithValue(*this, HOST_GET_STREAM_INFO, 1, 1);
    fullScale = FullScaleForSampleFormat(CallHostWithValue(*this, HOST_GET_SAMPLE_FORMAT, 1, 0));

    xInf = 0.0;
    xSup = sampleRate * 0.5;
    yInf = 0.0;
    ySup = fullScale;
    matrixOrder = 10;
    savedMatrixOrder = 10;
    sinusoidCount = 4;
    pointCount = 2048;
    property7Value = 0;
    blockLength = hostBlockLength;
    pisarenko = 0;
    estimator = ESTIMATOR_MUSIC;
    running = 0;
    normalize = 0;
    decimationFactor = 32;
    // The ratio is 5, since 2 to the fifth is 32: five split stages end in 32 leaves. It must
    // agree with decimationFactor, and the cast drops any fraction.
    stageCount = static_cast<int>(std::log(32.0) / std::log(2.0));
    subband = 0;
    smoothing = 0.9;
    refreshTime = 0.1;
    elapsed = 0.0;
    blockDuration = 0.0;
    tracker = TRACKER_FAPI;
    np1SolveCounter = 1;
    trackerEnabled = 0;
    matrixOrderEnabled = 1;
    pisarenkoEnabled = 1;

    // A block of 512 samples divides by 32 and passes; 500 leaves a remainder of 20, and Process
    // then skips every block while the flag is set.
    badLength = IsBadBlockLength(hostBlockLength, 32) ? 1 : 0;
    AnnounceProperty(*this, PROP_DECIMATE_INFO);

    style = nullptr;
    graph = nullptr;
    // The dialog procedure receives this object during the call, before dialog is assigned, so
    // style and graph are nulled first.
    dialog = CreateDialogParamA(moduleHandle, MAKEINTRESOURCEA(EFFECT_DIALOG_RESOURCE), parent,
                                EffectDialogProc, reinterpret_cast<LPARAM>(this));

    // The engine pointers are null from their initialisers until the buffers are built below.

    style = new GraphStyle;
    FillGraphStyle(*style);

    RECT client = {0, 0, 0, 0};
    GetClientRect(dialog, &client);
    graph = new GraphWindow;
    CreateGraphWindow(graph, dialog, client.right - client.left, client.bottom - client.top, style,
                      PLOT_FRACTION);
    SetTitle(graph);
    SetXUnit(graph);
    SetXLabel(graph);
    graph->gridOn = false;
    graph->logX = false;
    graph->logY = false;
    graph->runState = GRAPH_STOPPED;
    graph->chartType = CHART_LINE;

    // Needs the chart, whose x range it moves onto the band, and must precede the buffers, since
    // it sets subbandLength.
    UpdateSubbandGeometry(*this);
    FitSettingsToFirstSubband(*this);

    InitQmfTaps(*this);
    CreateFilterTree(*this);
    AllocateWorkBuffers(*this);
    // The setters leave buffers that do not fit absent; a construction that cannot obtain its
    // default buffers fails instead, with the allocator's exception.
    if (absentBufferGroups != 0) throw std::bad_alloc();

    AddDataSet(graph, DATA_SET_NAME, pointCount, CONSTRUCTION_SET_COLOUR);
    SetRange(graph, xInf, xSup, yInf, ySup);
    ShowEmptySpectrum(*this);
}

PlugIn::~PlugIn() { ReleaseOwned(); }

void PlugIn::ReleaseOwned() {
    if (graph != nullptr) RemoveFirstDataSet(graph);
    delete style;
    style = nullptr;
    if (graph != nullptr) {
        // The chart goes before the dialog it was created in, because DestroyWindow also destroys
        // a window's children.
        DestroyGraphWindow(graph);
        delete graph;
        graph = nullptr;
    }
    if (dialog != nullptr) {
        DestroyWindow(dialog);
        dialog = nullptr;
    }
    FreeWorkBuffers(*this);
    DestroyFilterTree(*this);
}

ZQEffect* LoadEffectObject(HostCallback callback, int32_t hostValue, HWND parentWindow) {
    // A throwing constructor releases what it made, runs the base part's destructor body and
    // frees the memory; the exception passes on to the host.
    return new PlugIn(callback, hostValue, parentWindow);
}

// nameOut needs room for 12 bytes, the 11 letters and the terminator, which the strncpy count just
// covers. Only propsOut may be null.
void DescribeEffect(char* nameOut, int32_t* typeOut, DefaultProps* propsOut) {
    std::strncpy(nameOut, EFFECT_NAME, EFFECT_NAME_SIZE);
    *typeOut = EFFECT_TYPE_CODE;
    if (propsOut == nullptr) return;
    propsOut->word0 = 1;
    propsOut->word4 = 0;
    propsOut->word16 = 1;
    propsOut->word12 = 7;
}

// ---- Start and stop ----

void Start(PlugIn& effect) {
    effect.running = 1;
    SendPropertyState(effect, PROP_ESTIMATOR, false);

    FreeSpectrumBuffers(effect);
    AllocSpectrumBuffers(effect);
    // Clears values left by an earlier run. These members must stay arrays: for a pointer, sizeof
    // would cover only the pointer itself.
    std::memset(effect.epsilonBlock, 0, sizeof(effect.epsilonBlock));
    std::memset(effect.tauFactorBlock, 0, sizeof(effect.tauFactorBlock));
    std::memset(effect.tauBlock, 0, sizeof(effect.tauBlock));
    std::memset(effect.etaBlock, 0, sizeof(effect.etaBlock));
    // A subbandLength of 16 gives 31 values. A length of 0 gives -1, which the test below stops
    // before the cast to size_t.
    const int windowLength = 2 * effect.subbandLength - 1;
    if (effect.sampleWindow != nullptr && windowLength > 0) {
        std::memset(effect.sampleWindow, 0,
                    sizeof(double) * static_cast<std::size_t>(windowLength));
    }

    // At rate 0 the old duration stays; dividing would give infinity for a non-empty block, and
    // the next test would copy it into refreshTime.
    if (effect.sampleRate != 0) {
        effect.blockDuration = static_cast<double>(effect.hostBlockLength) / effect.sampleRate;
    }
    // The chart cannot refresh more often than blocks arrive: 8192 samples at 48000 Hz last about
    // 0.171 s, so a refreshTime of 0.1 is raised to that.
    if (effect.blockDuration > effect.refreshTime) {
        effect.refreshTime = effect.blockDuration;
        AnnounceProperty(effect, PROP_REFRESH_TIME);
    }
    effect.elapsed = 0.0;

    GraphWindow* graph = effect.graph;
    if (graph == nullptr) return;
    RunChartStep([&] {
        // The old set is removed so that the new one comes first, which is the set the updates
        // write to.
        if (!CopyDataSetList(graph).empty()) RemoveFirstDataSet(graph);
        AddDataSet(graph, DATA_SET_NAME, effect.pointCount, START_SET_COLOUR);
        ShowEmptySpectrum(effect);
    });
    // Set even when the chart step above ran out of memory, so the run goes on without a trace.
    graph->runState = GRAPH_RUNNING;
}

void Stop(PlugIn& effect) {
    SendPropertyState(effect, PROP_ESTIMATOR, true);
    if (effect.graph != nullptr) effect.graph->runState = GRAPH_STOPPED;
    effect.running = 0;
}

// ---- Stream format ----

void SetSampleRate(PlugIn& effect, int rate) {
    if (rate == effect.sampleRate) return;
    effect.sampleRate = rate;
    // The geometry is recomputed before the announcements, so a host that reads the properties
    // back on hearing them gets the new values.
    UpdateSubbandGeometry(effect);
    AnnounceProperty(effect, PROP_SUBBAND_RANGE);
    AnnounceProperty(effect, PROP_RESOLUTION_HZ);
}

void SetBlockLength(PlugIn& effect, int length) {
    if (length == effect.hostBlockLength) return;
    effect.hostBlockLength = length;
    ResyncBlockLength(effect, length);
    // Tested after the resync because it reads blockLength, not the length passed in.
    effect.badLength = IsBadBlockLength(effect.blockLength, effect.decimationFactor) ? 1 : 0;
    AnnounceProperty(effect, PROP_DECIMATE_INFO);
}

// ---- Small questions ----

void GetEffectName(char* name) { std::memcpy(name, EFFECT_NAME, EFFECT_NAME_SIZE); }

bool GetPinName(int first, int second, char* name) {
    // The size is 9, exactly the eight characters and the terminator. Other pairs leave name
    // untouched and still return true.
    if (first == 0 && second == 0) std::snprintf(name, sizeof "Input[0]", "Input[%d]", 0);
    return true;
}

int GetPinFormat(PlugIn& effect, int pin, PinFormat* format) {
    if (pin != 0) return -1;
    // Asks the host afresh instead of using the kept hostBlockLength. For a pin other than 0,
    // format is left unwritten.
    const int32_t length = CallHostWithValue(effect, HOST_GET_STREAM_INFO, 0, 1);
    format->formatCode = 2;
    format->formatFlag = 1;
    format->valuesPerBlock = length;
    format->valuesPerBlockAgain = length;
    return 0;
}
