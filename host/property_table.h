#pragma once

// The property list: the 25 indices by which the host and the effect address a setting, the
// declaration of 23 of them to the host, and the reading of any of them.

struct PlugIn;

enum PropertyIndex : int {
    PROP_MATRIX_ORDER = 0,
    PROP_SINUSOID_COUNT = 1,
    PROP_POINT_COUNT = 2,
    PROP_X_INF = 3,
    PROP_X_SUP = 4,
    PROP_Y_INF = 5,
    PROP_Y_SUP = 6,
    PROP_RESERVED_7 = 7,    // never declared; always reads 0
    PROP_BLOCK_LENGTH = 8,  // never declared
    PROP_SMOOTHING = 9,
    PROP_PISARENKO = 10,
    PROP_ESTIMATOR = 11,
    PROP_TITLE_GRAPH = 12,
    PROP_TITLE_MUSIC = 13,
    PROP_TITLE_ESPRIT = 14,
    PROP_NORMALIZE = 15,
    PROP_DECIMATION_FACTOR = 16,
    PROP_SUBBAND = 17,
    PROP_SUBBAND_RANGE = 18,
    PROP_TRACKER = 19,
    PROP_TITLE_DECIMATE = 20,
    PROP_RESOLUTION_HZ = 21,
    PROP_DECIMATE_INFO = 22,
    PROP_REFRESH_TIME = 23,
    PROP_GRID = 24,
};

inline constexpr int PROPERTY_INDEX_COUNT = 25;
inline constexpr int DECLARED_PROPERTY_COUNT = 23;

// [property-thread] Slot 25: 23 HOST_DECLARE_PROPERTY calls in a fixed order and nothing else; the
// declaration never depends on the effect's state. Choice items point into effect.choiceValues.
void DeclareProperties(PlugIn& effect);

// [property-thread] Slot 11: writes the value or text of the property into buffer, which holds
// the property's value size (4 for the undeclared 7 and 8). An index outside 0 .. 24 writes
// nothing. Always returns 0.
int GetProperty(PlugIn& effect, int index, void* buffer);
