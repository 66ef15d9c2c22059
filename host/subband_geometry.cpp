#include "estimation/work_buffers.h"
#include "host/plugin.h"
#include "host/property_setters.h"
#include "host/property_table.h"

double FullScaleForSampleFormat(int32_t sampleFormat) {
    // 32-bit samples reach 2^31 - 128, the largest value a float sample converts to.
    return sampleFormat == 2 ? 2147483520.0 : 32768.0;
}

bool IsBadBlockLength(int blockLength, int decimationFactor) {
    return decimationFactor != 0 && blockLength % decimationFactor != 0;
}

void UpdateSubbandGeometry(PlugIn& effect) {
    if (effect.decimationFactor == 0) SetDecimationFactor(effect, 32);
    const int D = effect.decimationFactor;
    const double previousLow = effect.subbandLow;
    const double previousRate = effect.subbandRate;

    effect.subbandLength = effect.blockLength / D;
    // The subband rate is truncated to whole Hz before it becomes a double.
    effect.subbandRate = static_cast<double>(effect.sampleRate / D);
    const double rate = effect.sampleRate;
    effect.subbandLow = ((static_cast<double>(effect.subband) / D) * rate) * 0.5;
    effect.subbandHigh = ((static_cast<double>(effect.subband + 1) / D) * rate) * 0.5;
    FillFrequencyAxis(effect);
    // Values estimated in another band lie on another frequency axis: a new band starts both the
    // spectrum and its smoothed copy from zero, so the chart shows only what was measured on the
    // axis it is drawn against. A new block length keeps the axis, and the smoothed spectrum.
    if (effect.subbandLow != previousLow || effect.subbandRate != previousRate) {
        RestartSpectrum(effect);
    }

    // Whichever limit moves away from the other goes first, so neither clamp interferes and the
    // range ends exactly on the band.
    if (effect.subbandHigh < effect.xInf) {
        SetXinf(effect, effect.subbandLow);
        SetXsup(effect, effect.subbandHigh);
    } else {
        SetXsup(effect, effect.subbandHigh);
        SetXinf(effect, effect.subbandLow);
    }
    AnnounceProperty(effect, PROP_DECIMATE_INFO);
}
