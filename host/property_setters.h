#pragma once

// Property changes. SetProperty reads the host's value with the property's type and hands it to one
// setter. Each setter ignores a value equal to the current one (compared exactly, before any
// clamp), ignores a change that does not apply in the current state, clamps, stores, renews the
// work buffers that depend on the value, and announces every property it changed with
// HOST_PROPERTY_CHANGED. Setters that free or reallocate buffers or move the chart's ranges send
// HOST_BEGIN_CHANGE ... HOST_END_CHANGE around their work; a setter called from another one nests
// its bracket inside the caller's (three deep at most). No setter reports an error.
//
// [property-thread] every function here: the host's thread for property and life-cycle calls,
// never while Process runs (the host keeps Process out of a bracket, and calls the unbracketed
// switches and setters only while no block is processed).

struct PlugIn;

// Slot 10: index, pointer to the value (int, double or one byte by index). Indices without a
// setter (7, 12, 13, 14, 18, 20, 21, 22 and anything above 24, negative ones included) do nothing
// and do not read the value.
void SetProperty(PlugIn& effect, int index, const void* value);

// Brings K and then M within their limits for the subband block n by plain stores, as the setters'
// fits would: for the constructor, once n is first known and before any work buffer exists (so
// there is nothing to renew), and before the host has read any value (so nothing to announce).
void FitSettingsToFirstSubband(PlugIn& effect);

void SetMatrixOrder(PlugIn& effect, int order);        // 0: MUSIC only; 2 .. the limit for n, K
void SetSinusoidCount(PlugIn& effect, int count);      // 1: 1 .. the estimator's limit (at least 1)
void SetPointCount(PlugIn& effect, int count);         // 2: at least 0; new data set, pin format
void SetXinf(PlugIn& effect, double value);            // 3: 0 .. xSup
void SetXsup(PlugIn& effect, double value);            // 4: xInf .. sampleRate / 2
void SetYinf(PlugIn& effect, double value);            // 5: -3e9 .. ySup
void SetYsup(PlugIn& effect, double value);            // 6: yInf .. 3e9
void ResyncBlockLength(PlugIn& effect, int length);    // 8: rebuilds for hostBlockLength
void SetSmoothing(PlugIn& effect, double weight);      // 9: 0 .. 1
void SetEstimator(PlugIn& effect, int estimator);      // 11: 0 .. 2, only while stopped
void SetDecimationFactor(PlugIn& effect, int factor);  // 16: next power of two in 1 .. 256
void SetSubband(PlugIn& effect, int subband);          // 17: 0 .. D - 1
void SetTracker(PlugIn& effect, int tracker);          // 19: ESPRIT only; 0 .. 1; no bracket
void SetRefreshTime(PlugIn& effect, double seconds);   // 23: at least blockDuration; no bracket
