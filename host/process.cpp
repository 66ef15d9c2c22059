#include <cmath>

#include "estimation/esprit.h"
#include "estimation/music.h"
#include "estimation/prony.h"
#include "estimation/subband_tree.h"
#include "graph/graph_window.h"
#include "host/plugin.h"
#include "platform/vectorkit/vector_ops.h"

namespace {

// Runs the block through every split stage, branches in increasing order, and returns the chosen
// leaf. With no stage the block is copied into the single leaf buffer.
double* SplitIntoSubbands(PlugIn& effect, const double* block) {
    const int stages = effect.stageCount;
    double*** buffers = effect.stageBuffers;
    if (stages == 0) {
        vector_copy(block, buffers[0][0], effect.subbandLength);
        return buffers[0][0];
    }
    for (int s = 0; s < stages; ++s) {
        const int branches = 1 << s;
        for (int j = 0; j < branches; ++j) {
            const double* input = s == 0 ? block : buffers[s - 1][j];
            SubbandSplit(effect, s, j, input, buffers[s][2 * j], buffers[s][2 * j + 1]);
        }
    }
    return buffers[stages - 1][effect.subband];
}

bool AllFinite(const double* values, int count) {
    for (int i = 0; i < count; ++i) {
        if (!std::isfinite(values[i])) return false;
    }
    return true;
}

// Writes the estimator's spectrum of the scaled subband x into effect.spectrum. An estimator value
// without an estimator, or a line estimator on fewer than 2 subband samples, leaves it untouched.
void EstimateSpectrum(PlugIn& effect, const double* x) {
    const int n = effect.subbandLength;
    switch (effect.estimator) {
    case ESTIMATOR_MUSIC:
        MusicPseudoSpectrum(effect, effect.matrixOrder, x, n, effect.sinusoidCount,
                            effect.pointCount, effect.spectrum);
        break;
    case ESTIMATOR_ESPRIT:
        if (n >= 2) EspritBlockSpectrum(effect, x);
        break;
    case ESTIMATOR_PRONY:
        if (n >= 2) PronyBlockSpectrum(effect, x);
        break;
    default: break;
    }
}

void NormaliseSpectrum(PlugIn& effect) {
    double largest = 0.0;
    vector_maximum(effect.spectrum, effect.pointCount, &largest);
    // A largest value of 0 leaves the spectrum as it is; so does a non-finite one, whose points
    // the smoothing keeps out.
    if (largest != 0.0 && std::isfinite(largest)) {
        vector_divide_constant_in_place(largest, effect.spectrum, effect.pointCount);
    }
}

// spectrum = (1 - a) * spectrum + a * averageSpectrum, then copied into averageSpectrum. A point
// that is not finite does not enter: the smoothed value there stays the previous one, so one bad
// block cannot blank the chart for good.
void SmoothSpectrum(PlugIn& effect) {
    const int N = effect.pointCount;
    double* spectrum = effect.spectrum;
    double* average = effect.averageSpectrum;
    const double weight = effect.smoothing;
    for (int i = 0; i < N; ++i) {
        if (!std::isfinite(spectrum[i])) spectrum[i] = average[i];
    }
    vector_multiply_constant_in_place(weight, average, N);
    vector_multiply_constant_in_place(1.0 - weight, spectrum, N);
    vector_add_in_place(average, spectrum, N);
    vector_copy(spectrum, average, N);
}

// Hands the spectrum to the chart once refreshTime of block time has passed. The chart is never
// waited for: while it draws, the refresh stays due for the next block.
void RefreshChart(PlugIn& effect) {
    effect.elapsed += effect.blockDuration;
    if (!(effect.elapsed > effect.refreshTime)) return;
    GraphWindow* graph = effect.graph;
    if (graph != nullptr) {
        const int result =
            TryUpdateFirstDataSet(graph, effect.frequencyAxis, effect.spectrum, effect.pointCount);
        if (result == GRAPH_BUSY) return;
        PostMessage(graph->hwnd, WM_GRAPH_REFRESH, 0, 0);
    }
    effect.elapsed = 0.0;
}

}  // namespace

void RestartSpectrum(PlugIn& effect) {
    if (effect.spectrum != nullptr) vector_zero(effect.spectrum, effect.pointCount);
    if (effect.averageSpectrum != nullptr) vector_zero(effect.averageSpectrum, effect.pointCount);
}

int Process(PlugIn& effect, const double* block) {
    // A work-buffer group that could not be allocated for the current settings leaves nothing to
    // run on until a setting makes it fit.
    if (effect.badLength != 0 || effect.sampleRate == 0 || effect.absentBufferGroups != 0) return 1;

    // The normalising switch is read once per block. Spectra on the other scale (raw values or
    // fractions of their maximum) do not enter the smoothed spectrum of this one.
    const bool normalise = effect.normalize.load(std::memory_order_relaxed) == 1;
    if (normalise != effect.normalisedAverage) {
        RestartSpectrum(effect);
        effect.normalisedAverage = normalise;
    }

    double* x = SplitIntoSubbands(effect, block);
    const int n = effect.subbandLength;
    vector_divide_constant_in_place(effect.fullScale, x, n);
    // A subband block with a non-finite sample never reaches the estimator, whose carried state
    // it would spoil; the spectrum keeps what the previous block left.
    if (AllFinite(x, n)) EstimateSpectrum(effect, x);

    if (normalise) NormaliseSpectrum(effect);
    SmoothSpectrum(effect);
    RefreshChart(effect);
    return 1;
}
