#include "host/property_setters.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <mutex>

#include "estimation/fapi_tracker.h"
#include "estimation/subband_tree.h"
#include "estimation/work_buffers.h"
#include "graph/graph_window.h"
#include "host/plugin.h"
#include "host/property_table.h"

namespace {

constexpr double Y_LIMIT = 3e9;
constexpr int MAX_DECIMATION_FACTOR = 256;

// HOST_BEGIN_CHANGE on construction, HOST_END_CHANGE on destruction: the host keeps Process out
// in between. Nested setters open their own bracket inside the caller's. The end is sent also
// while an exception unwinds the setter; a host callback that throws on it then passes its
// exception on, unless another one is already on its way (that one wins).
class ChangeBracket {
public:
    explicit ChangeBracket(PlugIn& effect)
        : effect_(effect), exceptionsAtBegin_(std::uncaught_exceptions()) {
        CallHostCallback(effect_, HOST_BEGIN_CHANGE, 0, nullptr);
    }
    ~ChangeBracket() noexcept(false) {
        if (std::uncaught_exceptions() == exceptionsAtBegin_) {
            CallHostCallback(effect_, HOST_END_CHANGE, 0, nullptr);
            return;
        }
        try {
            CallHostCallback(effect_, HOST_END_CHANGE, 0, nullptr);
        } catch (...) {
        }
    }
    ChangeBracket(const ChangeBracket&) = delete;
    ChangeBracket& operator=(const ChangeBracket&) = delete;

private:
    PlugIn& effect_;
    int exceptionsAtBegin_;
};

// Raises to lower, then lowers to upper, so upper wins when upper < lower.
int ClampInt(int value, int lower, int upper) {
    if (value < lower) value = lower;
    if (value > upper) value = upper;
    return value;
}

// As ClampInt; a NaN goes to lower, so a stored limit is always a number.
double ClampDouble(double value, double lower, double upper) {
    if (!(value >= lower)) value = lower;
    if (value > upper) value = upper;
    return value;
}

// Highest K that MUSIC can estimate on a subband block of n samples. The forward-backward
// covariance of the block has rank at most 2(n - M + 1), and K sinusoids need that rank to be at
// least K with a noise subspace left, M >= K + 1; both hold for some M only while
// K + ceil(K / 2) <= n, that is K <= floor(2n / 3).
long long MusicSinusoidCountLimit(long long n) { return 2 * n / 3; }

// Highest K the current estimator works with: the smaller of M - 1 and floor(2n / 3) (MUSIC),
// n - 1 (ESPRIT), n / 2 (PRONY); never below 1, so K stays 1 while the subband is too short for
// any line.
int SinusoidCountLimit(const PlugIn& effect) {
    long long limit = std::min<long long>(effect.matrixOrder - 1LL,
                                          MusicSinusoidCountLimit(effect.subbandLength));
    if (effect.estimator == ESTIMATOR_ESPRIT) limit = effect.subbandLength - 1LL;
    if (effect.estimator == ESTIMATOR_PRONY) limit = effect.subbandLength / 2;
    return static_cast<int>(std::max(limit, 1LL));
}

// Highest M for MUSIC on a subband block of n samples. The forward-backward covariance of the block
// has rank at most 2(n - M + 1) and the signal subspace of K sinusoids needs rank K, so
// M <= n + 1 - ceil(K / 2); never below K + 1, the least order with a noise subspace, which wins
// only where n is too short for any line (K is kept at or below floor(2n / 3) otherwise). In
// Pisarenko mode K follows as M - 1, and the same rank rule gives M <= floor(2n / 3) + 1, never
// below 2.
int MatrixOrderLimit(const PlugIn& effect) {
    const long long n = effect.subbandLength;
    if (effect.pisarenko == 1) return static_cast<int>(std::max(2 * n / 3 + 1, 2LL));
    const long long K = effect.sinusoidCount;
    return static_cast<int>(std::max(n + 1 - (K + 1) / 2, K + 1));
}

// Brings M within MatrixOrderLimit after a change of n, of K or of the estimator, through
// SetMatrixOrder with its bracket and announcements (MUSIC only: M is fitted again when MUSIC is
// chosen); true when M changed (its buffers are then allocated already).
bool FitMatrixOrder(PlugIn& effect) {
    if (effect.estimator != ESTIMATOR_MUSIC) return false;
    const int limit = MatrixOrderLimit(effect);
    if (effect.matrixOrder <= limit) return false;
    SetMatrixOrder(effect, limit);
    return true;
}

// The K change of SetSinusoidCount; true when it ran (and so allocated the K-sized buffers for the
// final settings). Under MUSIC a larger K can leave M above its limit, and M is fitted to the new
// K inside this bracket; that fit allocates every M-sized buffer, the noise subspace included.
bool ChangeSinusoidCount(PlugIn& effect, int count) {
    if (count == effect.sinusoidCount) return false;
    ChangeBracket bracket(effect);
    count = ClampInt(count, 1, SinusoidCountLimit(effect));
    FreeTrackerMatrices(effect);
    FreeNoiseSubspaceBuffers(effect);
    FreeProjection(effect);
    FreeTrackerWorkspace(effect);
    effect.sinusoidCount = count;
    AllocTrackerMatrices(effect);
    if (effect.estimator == ESTIMATOR_MUSIC && !FitMatrixOrder(effect)) {
        AllocNoiseSubspaceBuffers(effect);
        AllocProjection(effect);
    }
    AllocTrackerWorkspace(effect);
    AnnounceProperty(effect, PROP_SINUSOID_COUNT);
    return true;
}

// Brings K within the current estimator's limit after a change of n or of the estimator; true when
// K changed (its buffers are then allocated already).
bool FitSinusoidCount(PlugIn& effect) {
    const int limit = SinusoidCountLimit(effect);
    if (effect.sinusoidCount <= limit) return false;
    return ChangeSinusoidCount(effect, limit);
}

// A new n renews the n-sized part of the tracked subspace (data window, basis, compressed window)
// but not the K-sized part (inverse correlation, Omega, the ESPRIT matrix, nu, u). The FAPI
// recursions only ever add increments to Omega and the ESPRIT matrix, so a K-sized part left from
// the old n matches no basis and the lines stay wrong for good: both parts start afresh together,
// as at construction. Nothing to do while the ESPRIT buffers are absent or K does not fit below n.
void RestartTrackersForNewLength(PlugIn& effect) {
    const int n = effect.subbandLength;
    const int K = effect.sinusoidCount;
    if (effect.estimator != ESTIMATOR_ESPRIT || K < 1 || K >= n) return;
    if (effect.dataWindow == nullptr || effect.basis == nullptr || effect.EspritMatrix == nullptr) {
        return;
    }
    ResetSubspaceTrackers(effect, n, K);
}

// Re-applies the chart's own rounded axis ends and redraws: after the range setters, the subband
// and the grid switch.
void ReapplyChartRange(PlugIn& effect) {
    GraphWindow* graph = effect.graph;
    if (graph == nullptr) return;
    double xMin, xMax, yMin, yMax;
    {
        std::lock_guard<std::mutex> lock(graph->chartLock);
        xMin = graph->xAxisMin;
        xMax = graph->xAxisMax;
        yMin = graph->yAxisMin;
        yMax = graph->yAxisMax;
    }
    RunChartStep([&] {
        SetRange(graph, xMin, xMax, yMin, yMax);
        Redraw(graph);
    });
}

// Shared steps of the four range setters: store the clamped limit, hand the four limits to the
// chart, announce.
void ChangeRangeLimit(PlugIn& effect, double& limit, double value, double lower, double upper,
                      int index) {
    if (value == limit) return;
    ChangeBracket bracket(effect);
    limit = ClampDouble(value, lower, upper);
    if (effect.graph != nullptr) {
        RunChartStep(
            [&] { SetRange(effect.graph, effect.xInf, effect.xSup, effect.yInf, effect.ySup); });
    }
    AnnounceProperty(effect, index);
}

int ReadInt(const void* value) {
    std::int32_t result;
    std::memcpy(&result, value, sizeof result);
    return result;
}

double ReadDouble(const void* value) {
    double result;
    std::memcpy(&result, value, sizeof result);
    return result;
}

std::uint8_t ReadByte(const void* value) { return *static_cast<const std::uint8_t*>(value); }

// Pisarenko mode (MUSIC only): M follows K + 1 while on; switching off restores the saved order.
void SwitchPisarenko(PlugIn& effect, std::uint8_t state) {
    if (effect.estimator != ESTIMATOR_MUSIC) return;
    effect.pisarenko = state;
    AnnounceProperty(effect, PROP_PISARENKO);
    if (effect.pisarenko == 1) {
        effect.savedMatrixOrder = effect.matrixOrder;
        SetMatrixOrder(effect, effect.sinusoidCount + 1);
    } else {
        SetMatrixOrder(effect, effect.savedMatrixOrder);
    }
}

// Normalising on puts the y range onto 0 .. 1.1; the next chart refresh draws it.
void SwitchNormalize(PlugIn& effect, std::uint8_t state) {
    effect.normalize = state;
    AnnounceProperty(effect, PROP_NORMALIZE);
    if (effect.normalize == 1) {
        SetYinf(effect, 0.0);
        SetYsup(effect, 1.1);
    }
}

void SwitchGrid(PlugIn& effect, std::uint8_t state) {
    if (effect.graph != nullptr) effect.graph->gridOn = state;
    ReapplyChartRange(effect);
    AnnounceProperty(effect, PROP_GRID);
}

// Sends HOST_SET_PROPERTY_STATE for index when the cached state differs from the wanted one.
void SyncPropertyState(PlugIn& effect, std::uint8_t& cached, bool wanted, int index) {
    const std::uint8_t state = wanted ? 1 : 0;
    if (cached == state) return;
    cached = state;
    SendPropertyState(effect, index, wanted);
}

}  // namespace

void SetMatrixOrder(PlugIn& effect, int order) {
    if (order == effect.matrixOrder || effect.estimator != ESTIMATOR_MUSIC) return;
    ChangeBracket bracket(effect);
    order = ClampInt(order, 2, MatrixOrderLimit(effect));
    FreeMusicEigenBuffers(effect);
    FreeNoiseSubspaceBuffers(effect);
    FreeSteeringMatrix(effect);
    FreeProjection(effect);
    effect.matrixOrder = order;
    bool countChanged = false;
    if (effect.pisarenko == 1) {
        countChanged = ChangeSinusoidCount(effect, order - 1);
    } else {
        effect.savedMatrixOrder = order;
        if (effect.sinusoidCount >= order) countChanged = ChangeSinusoidCount(effect, order - 1);
    }
    AllocMusicEigenBuffers(effect);
    if (!countChanged) AllocNoiseSubspaceBuffers(effect);
    AllocSteeringMatrix(effect);
    if (!countChanged) AllocProjection(effect);
    AnnounceProperty(effect, PROP_MATRIX_ORDER);
}

void SetSinusoidCount(PlugIn& effect, int count) { ChangeSinusoidCount(effect, count); }

void FitSettingsToFirstSubband(PlugIn& effect) {
    effect.sinusoidCount = std::min(effect.sinusoidCount, SinusoidCountLimit(effect));
    if (effect.estimator != ESTIMATOR_MUSIC) return;
    effect.matrixOrder = std::min(effect.matrixOrder, MatrixOrderLimit(effect));
    if (effect.pisarenko != 1) effect.savedMatrixOrder = effect.matrixOrder;
}

// The most spectrum points a chart of a few hundred pixel columns can use. Without a bound a hostile
// count makes every spectrum buffer and the steering matrix an allocation the host cannot survive.
constexpr int kMaxPointCount = 65536;

void SetPointCount(PlugIn& effect, int count) {
    if (count == effect.pointCount) return;
    ChangeBracket bracket(effect);
    count = std::clamp(count, 0, kMaxPointCount);
    FreeSpectrumBuffers(effect);
    FreeSteeringMatrix(effect);
    FreeProjection(effect);
    if (effect.graph != nullptr) RunChartStep([&] { RemoveFirstDataSet(effect.graph); });
    effect.pointCount = count;
    if (effect.graph != nullptr)
        RunChartStep([&] { AddDataSet(effect.graph, "music", count, 255); });
    AllocSpectrumBuffers(effect);
    if (effect.estimator == ESTIMATOR_MUSIC) {
        AllocSteeringMatrix(effect);
        AllocProjection(effect);
    }
    AnnounceProperty(effect, PROP_POINT_COUNT);
    AnnounceProperty(effect, PROP_RESOLUTION_HZ);
    PinFormat format;
    std::memset(&format, 0, sizeof format);
    CallHostCallback(effect, HOST_GET_PIN_FORMAT, 0, &format);
    format.valuesPerBlock = count;
    format.valuesPerBlockAgain = count;
    CallHostCallback(effect, HOST_SET_PIN_FORMAT, 0, &format);
}

void SetXinf(PlugIn& effect, double value) {
    ChangeRangeLimit(effect, effect.xInf, value, 0.0, effect.xSup, PROP_X_INF);
}

void SetXsup(PlugIn& effect, double value) {
    ChangeRangeLimit(effect, effect.xSup, value, effect.xInf, effect.sampleRate * 0.5, PROP_X_SUP);
}

void SetYinf(PlugIn& effect, double value) {
    ChangeRangeLimit(effect, effect.yInf, value, -Y_LIMIT, effect.ySup, PROP_Y_INF);
}

void SetYsup(PlugIn& effect, double value) {
    ChangeRangeLimit(effect, effect.ySup, value, effect.yInf, Y_LIMIT, PROP_Y_SUP);
}

void ResyncBlockLength(PlugIn& effect, int length) {
    if (length == effect.blockLength) return;
    ChangeBracket bracket(effect);
    FreeStageBuffers(effect);
    FreeTrackerWorkspace(effect);
    DestroyFilterTree(effect);
    effect.blockLength = effect.hostBlockLength;
    UpdateSubbandGeometry(effect);
    const bool countChanged = FitSinusoidCount(effect);
    FitMatrixOrder(effect);
    CreateFilterTree(effect);
    AllocStageBuffers(effect);
    if (!countChanged) AllocTrackerWorkspace(effect);
    RestartTrackersForNewLength(effect);
    AnnounceProperty(effect, PROP_BLOCK_LENGTH);
}

void SetSmoothing(PlugIn& effect, double weight) {
    if (weight == effect.smoothing) return;
    ChangeBracket bracket(effect);
    effect.smoothing = ClampDouble(weight, 0.0, 1.0);
    AnnounceProperty(effect, PROP_SMOOTHING);
}

void SetEstimator(PlugIn& effect, int estimator) {
    if (estimator == effect.estimator || effect.running) return;
    ChangeBracket bracket(effect);
    estimator = ClampInt(estimator, ESTIMATOR_MUSIC, ESTIMATOR_PRONY);
    FreeWorkBuffers(effect);
    effect.estimator = estimator;
    const bool music = estimator == ESTIMATOR_MUSIC;
    SyncPropertyState(effect, effect.pisarenkoEnabled, music, PROP_PISARENKO);
    SyncPropertyState(effect, effect.matrixOrderEnabled, music, PROP_MATRIX_ORDER);
    SyncPropertyState(effect, effect.trackerEnabled, estimator == ESTIMATOR_ESPRIT, PROP_TRACKER);
    // K may lie above the new estimator's limit, and M may have outgrown the subband while another
    // estimator ran. Each fit allocates the groups sized from what it changed, for the final
    // settings: K first, whose change under MUSIC fits M to the new K itself, then M where K
    // stayed.
    const int orderBefore = effect.matrixOrder;
    const bool countChanged = FitSinusoidCount(effect);
    FitMatrixOrder(effect);
    const bool orderChanged = effect.matrixOrder != orderBefore;
    if (orderChanged || countChanged) {
        // Allocate the rest in the order of AllocateWorkBuffers.
        if (!orderChanged) AllocMusicEigenBuffers(effect);
        AllocSpectrumBuffers(effect);
        if (music && !orderChanged) AllocSteeringMatrix(effect);
        AllocStageBuffers(effect);
    } else {
        AllocateWorkBuffers(effect);
    }
    AnnounceProperty(effect, PROP_ESTIMATOR);
}

void SetDecimationFactor(PlugIn& effect, int factor) {
    if (factor == effect.decimationFactor) return;
    ChangeBracket bracket(effect);
    factor = ClampInt(factor, 1, MAX_DECIMATION_FACTOR);
    int power = 1;
    int stages = 0;
    while (power < factor) {
        power *= 2;
        ++stages;
    }
    FreeTrackerWorkspace(effect);
    FreeStageBuffers(effect);
    DestroyFilterTree(effect);
    effect.decimationFactor = power;
    effect.stageCount = stages;
    UpdateSubbandGeometry(effect);
    effect.badLength = IsBadBlockLength(effect.blockLength, power) ? 1 : 0;
    AnnounceProperty(effect, PROP_DECIMATE_INFO);
    if (!FitSinusoidCount(effect)) AllocTrackerWorkspace(effect);
    FitMatrixOrder(effect);
    CreateFilterTree(effect);
    AllocStageBuffers(effect);
    RestartTrackersForNewLength(effect);
    if (effect.subband >= power) SetSubband(effect, power - 1);
    AnnounceProperty(effect, PROP_DECIMATION_FACTOR);
    AnnounceProperty(effect, PROP_SUBBAND_RANGE);
    AnnounceProperty(effect, PROP_RESOLUTION_HZ);
}

void SetSubband(PlugIn& effect, int subband) {
    if (subband == effect.subband) return;
    ChangeBracket bracket(effect);
    effect.subband = ClampInt(subband, 0, effect.decimationFactor - 1);
    UpdateSubbandGeometry(effect);
    if (effect.sampleWindow != nullptr) {
        std::fill_n(effect.sampleWindow, std::max(2 * effect.subbandLength - 1, 0), 0.0);
    }
    AnnounceProperty(effect, PROP_SUBBAND);
    AnnounceProperty(effect, PROP_SUBBAND_RANGE);
}

void SetTracker(PlugIn& effect, int tracker) {
    if (tracker == effect.tracker || effect.estimator != ESTIMATOR_ESPRIT) return;
    effect.tracker = ClampInt(tracker, TRACKER_FAPI, TRACKER_NP1);
    AnnounceProperty(effect, PROP_TRACKER);
}

void SetRefreshTime(PlugIn& effect, double seconds) {
    if (seconds == effect.refreshTime) return;
    // The larger of the two; a NaN gives the block duration.
    effect.refreshTime = seconds >= effect.blockDuration ? seconds : effect.blockDuration;
    effect.elapsed = 0.0;
    AnnounceProperty(effect, PROP_REFRESH_TIME);
}

void SetProperty(PlugIn& effect, int index, const void* value) {
    switch (static_cast<unsigned>(index)) {
    case PROP_MATRIX_ORDER: SetMatrixOrder(effect, ReadInt(value)); break;
    case PROP_SINUSOID_COUNT: SetSinusoidCount(effect, ReadInt(value)); break;
    case PROP_POINT_COUNT: SetPointCount(effect, ReadInt(value)); break;
    case PROP_X_INF:
        SetXinf(effect, ReadDouble(value));
        ReapplyChartRange(effect);
        break;
    case PROP_X_SUP:
        SetXsup(effect, ReadDouble(value));
        ReapplyChartRange(effect);
        break;
    case PROP_Y_INF:
        SetYinf(effect, ReadDouble(value));
        ReapplyChartRange(effect);
        break;
    case PROP_Y_SUP:
        SetYsup(effect, ReadDouble(value));
        ReapplyChartRange(effect);
        break;
    case PROP_BLOCK_LENGTH: ResyncBlockLength(effect, ReadInt(value)); break;
    case PROP_SMOOTHING: SetSmoothing(effect, ReadDouble(value)); break;
    case PROP_PISARENKO: SwitchPisarenko(effect, ReadByte(value)); break;
    case PROP_ESTIMATOR: SetEstimator(effect, ReadInt(value)); break;
    case PROP_NORMALIZE: SwitchNormalize(effect, ReadByte(value)); break;
    case PROP_DECIMATION_FACTOR: SetDecimationFactor(effect, ReadInt(value)); break;
    case PROP_SUBBAND:
        SetSubband(effect, ReadInt(value));
        ReapplyChartRange(effect);
        break;
    case PROP_TRACKER: SetTracker(effect, ReadInt(value)); break;
    case PROP_REFRESH_TIME: SetRefreshTime(effect, ReadDouble(value)); break;
    case PROP_GRID: SwitchGrid(effect, ReadByte(value)); break;
    default: break;  // read-only texts, the undeclared 7, unknown indices: the value is not read
    }
}
