/*
 * Describes the plug-in's properties to the host and answers the host's reads of their current
 * values. A constant table drives DeclareProperties, which turns its rows into records, with
 * limits, labels or choices attached where a row asks for them, and sends them through the host
 * callback. GetProperty works from the live effect state instead of the table, so the two are tied
 * by index, value type and size: a change to one side needs the same change in the other and in
 * SetProperty. Texts such as group titles are produced on reading and are not stored.
 */
#include "host/property_table.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "graph/graph_window.h"
#include "host/plugin.h"

namespace {

// Serves both as the value size declared to the host and as the snprintf bound in GetProperty, so
// the buffer size promised and the most that is written cannot drift apart.
constexpr int32_t TITLE_TEXT_SIZE = 1024;
constexpr int32_t INFO_TEXT_SIZE = 512;

enum class Attribute { NONE, LIMITS, LABELS, ESTIMATOR_CHOICES, TRACKER_CHOICES };

// One declaration as the host receives it. Limits are upper then lower; labels are the texts of
// the values 1 and 0.
struct Declaration {
    int32_t index;
    const char* name;
    PropertyType type;
    int32_t valueSize;
    // Initial state only; SetEstimator changes it later through SyncPropertyState. That function
    // sends nothing when its cached flag already equals the wanted state, so the effect's cached
    // flags for Pisarenko, matrix order and tracker must start out equal to the values in this
    // table.
    uint8_t enabled;
    // Passed as the integer argument of HOST_DECLARE_PROPERTY and not stored in the record.
    int32_t p1;
    Attribute attribute;
    // Fixed outer bounds for the host. The setters clamp against live state and may be stricter:
    // the subband row says 256, but with a decimation factor of 8 SetSubband stops at 7.
    double upper = 0.0;
    double lower = 0.0;
    const char* trueLabel = nullptr;
    const char* falseLabel = nullptr;
};

// Declared in this order so that, listed from the last declaration to the first, every group title
// stands directly above its members. The estimator-dependent properties (0, 10, 19) are declared
// in the states that belong to MUSIC, the default estimator.
constexpr Declaration DECLARATIONS[DECLARED_PROPERTY_COUNT] = {
    {PROP_Y_SUP, "Ysup", PROPERTY_DOUBLE, 8, 1, 1, Attribute::LIMITS, 3e9, -3e9},
    {PROP_Y_INF, "Yinf", PROPERTY_DOUBLE, 8, 1, 1, Attribute::LIMITS, 3e9, -3e9},
    {PROP_X_SUP, "Xsup [Hz]", PROPERTY_DOUBLE, 8, 1, 1, Attribute::LIMITS, 48000.0, 0.0},
    {PROP_X_INF, "Xinf [Hz]", PROPERTY_DOUBLE, 8, 1, 1, Attribute::LIMITS, 48000.0, 0.0},
    {PROP_RESOLUTION_HZ, "Frequency Resolution [Hz]", PROPERTY_DOUBLE, 8, 0, 1, Attribute::NONE},
    {PROP_POINT_COUNT, "Frequency Resolution [sample]", PROPERTY_INT, 4, 1, 1, Attribute::NONE},
    {PROP_NORMALIZE, "Normalize Output", PROPERTY_BOOL, 1, 1, 1, Attribute::LABELS, 0.0, 0.0, "ON",
     "OFF"},
    {PROP_REFRESH_TIME, "Refresh Time [sec]", PROPERTY_DOUBLE, 8, 1, 1, Attribute::NONE},
    {PROP_GRID, "Grid ON", PROPERTY_BOOL, 1, 1, 0, Attribute::LABELS, 0.0, 0.0, "enable",
     "disable"},
    {PROP_TITLE_GRAPH, "", PROPERTY_TEXT, TITLE_TEXT_SIZE, 0, 0, Attribute::NONE},
    {PROP_TRACKER, "Subspace Tracker Algorithm", PROPERTY_INT, 4, 0, 1, Attribute::TRACKER_CHOICES},
    {PROP_TITLE_ESPRIT, "", PROPERTY_TEXT, TITLE_TEXT_SIZE, 0, 0, Attribute::NONE},
    {PROP_PISARENKO, "Pisarenko Algorithm", PROPERTY_BOOL, 1, 1, 1, Attribute::LABELS, 0.0, 0.0,
     "ON (M = K+1)", "OFF (M > K+1)"},
    {PROP_MATRIX_ORDER, "Autocorrelation Matrix Order (M)", PROPERTY_INT, 4, 1, 1, Attribute::NONE},
    {PROP_TITLE_MUSIC, "", PROPERTY_TEXT, TITLE_TEXT_SIZE, 0, 0, Attribute::NONE},
    {PROP_DECIMATE_INFO, "Info Decimate Domain", PROPERTY_TEXT, INFO_TEXT_SIZE, 0, 0,
     Attribute::NONE},
    {PROP_SUBBAND_RANGE, "Current Subband Range", PROPERTY_TEXT, TITLE_TEXT_SIZE, 0, 0,
     Attribute::NONE},
    {PROP_SUBBAND, "Current Subband", PROPERTY_INT, 4, 1, 1, Attribute::LIMITS, 256.0, 0.0},
    {PROP_DECIMATION_FACTOR, "Decimator Factor", PROPERTY_INT, 4, 1, 1, Attribute::NONE},
    {PROP_TITLE_DECIMATE, "", PROPERTY_TEXT, TITLE_TEXT_SIZE, 0, 0, Attribute::NONE},
    {PROP_SMOOTHING, "Smoothing", PROPERTY_DOUBLE, 8, 1, 1, Attribute::LIMITS, 1.0, 0.0},
    {PROP_SINUSOID_COUNT, "Estimated Complex Sinusoids (K)", PROPERTY_INT, 4, 1, 1,
     Attribute::NONE},
    {PROP_ESTIMATOR, "Specral Estimation", PROPERTY_INT, 4, 1, 1, Attribute::ESTIMATOR_CHOICES},
};

// Choice labels with the index of the effect's choiceValues entry each item points at (MUSIC 0,
// ESPRIT 1, PRONY 2, FAPI 0, NP1 1 stored in entries 0 to 4).
struct Choice {
    const char* label;
    int valueEntry;
};
constexpr Choice ESTIMATOR_CHOICES[] = {{"PRONY", 2}, {"ESPRIT", 1}, {"MUSIC", 0}};
constexpr Choice TRACKER_CHOICES[] = {{"FAPI", 3}, {"NP1", 4}};
// Capacity of AttributeBlocks::items; a longer choice list must raise it, or the static_assert in
// FillChoices stops the build.
constexpr int MAX_CHOICES = 3;

const char* GroupTitle(int index) {
    switch (index) {
    case PROP_TITLE_GRAPH: return "---- GRAPH CONTROL ---";
    case PROP_TITLE_MUSIC: return "---- MUSIC CONTROL ---";
    case PROP_TITLE_ESPRIT: return "---- ESPRIT CONTROL ---";
    // Stands for PROP_TITLE_DECIMATE, since GetProperty calls this for the four title indices
    // alone.
    default: return "---- DECIMATE DOMAIN CONTROL ---";
    }
}

// Truncates to PROPERTY_NAME_SIZE - 1 characters plus the terminator. The destination must
// therefore have the full PROPERTY_NAME_SIZE bytes, and the label must not be null, so a LABELS
// row has to give both texts.
void CopyLabel(char* destination, const char* label) {
    std::snprintf(destination, PROPERTY_NAME_SIZE, "%s", label);
}

// The attribute blocks of one declaration; they live only during its HOST_DECLARE_PROPERTY call.
struct AttributeBlocks {
    LimitsBlock limits;
    BoolLabels labels;
    ChoiceList choices;
    ChoiceItem items[MAX_CHOICES];
};

template <std::size_t COUNT>
const void* FillChoices(AttributeBlocks& blocks, const Choice (&choices)[COUNT],
                        const PlugIn& effect) {
    static_assert(COUNT <= MAX_CHOICES);
    std::memset(&blocks.choices, 0, sizeof blocks.choices);
    blocks.choices.kind = ATTRIBUTE_CHOICES;
    blocks.choices.size = 16;
    blocks.choices.count = static_cast<int32_t>(COUNT);
    // Points into the same AttributeBlocks object, so a copied block would still refer to the
    // items of the first one.
    blocks.choices.items = blocks.items;
    for (std::size_t i = 0; i < COUNT; ++i) {
        CopyLabel(blocks.items[i].label, choices[i].label);
        // The host gets an address inside the effect's choiceValues, not one in this temporary
        // block, so it stays usable after the declaration call as long as choiceValues does.
        blocks.items[i].value = &effect.choiceValues[choices[i].valueEntry];
    }
    return &blocks.choices;
}

// Fills just the block the row asks for and returns its address, or null for NONE. The other
// blocks stay uninitialised and must not be read.
const void* FillAttribute(AttributeBlocks& blocks, const Declaration& declaration,
                          const PlugIn& effect) {
    switch (declaration.attribute) {
    case Attribute::LIMITS:
        std::memset(&blocks.limits, 0, sizeof blocks.limits);
        blocks.limits.kind = ATTRIBUTE_LIMITS;
        blocks.limits.size = 32;
        blocks.limits.flag = 1;
        blocks.limits.upper = declaration.upper;
        blocks.limits.lower = declaration.lower;
        return &blocks.limits;
    case Attribute::LABELS:
        std::memset(&blocks.labels, 0, sizeof blocks.labels);
        blocks.labels.kind = ATTRIBUTE_BOOL_LABELS;
        blocks.labels.size = 572;
        CopyLabel(blocks.labels.trueLabel, declaration.trueLabel);
        CopyLabel(blocks.labels.falseLabel, declaration.falseLabel);
        return &blocks.labels;
    case Attribute::ESTIMATOR_CHOICES: return FillChoices(blocks, ESTIMATOR_CHOICES, effect);
    case Attribute::TRACKER_CHOICES: return FillChoices(blocks, TRACKER_CHOICES, effect);
    case Attribute::NONE: break;
    }
    return nullptr;
}

// T sets how many bytes reach the host and must match the row's valueSize. Where T is deduced, the
// member's type decides: a double limit changed to float would write 4 bytes under a declared size
// of 8. Copying bytes also puts no alignment demand on the buffer.
template <typename T>
void WriteValue(void* buffer, T value) {
    std::memcpy(buffer, &value, sizeof value);
}

}  // namespace

void DeclareProperties(PlugIn& effect) {
    for (const Declaration& declaration : DECLARATIONS) {
        PropertyRecord record;
        std::memset(&record, 0, sizeof record);
        CopyLabel(record.name, declaration.name);
        record.enabled = declaration.enabled;
        record.type = declaration.type;
        record.valueSize = declaration.valueSize;
        record.index = declaration.index;
        // Must outlive the callback below, because record.attribute points into it.
        AttributeBlocks blocks;
        record.attribute = FillAttribute(blocks, declaration, effect);
        CallHostCallback(effect, HOST_DECLARE_PROPERTY, declaration.p1, &record);
    }
}

// Returns 0 for unknown indices too, so the result does not tell whether anything was written.
// Values are those stored after clamping and can differ from what the host last set: a decimation
// factor of 5 is rounded up through 1, 2, 4 to 8 and reads back as 8. The buffer must hold the
// declared size, up to 1024 bytes for titles and the subband range.
int GetProperty(PlugIn& effect, int index, void* buffer) {
    char* text = static_cast<char*>(buffer);
    // The cast turns a negative index into a large unsigned one, which falls to default.
    switch (static_cast<unsigned>(index)) {
    case PROP_MATRIX_ORDER: WriteValue<int32_t>(buffer, effect.matrixOrder); break;
    case PROP_SINUSOID_COUNT: WriteValue<int32_t>(buffer, effect.sinusoidCount); break;
    case PROP_POINT_COUNT: WriteValue<int32_t>(buffer, effect.pointCount); break;
    case PROP_X_INF: WriteValue(buffer, effect.xInf); break;
    case PROP_X_SUP: WriteValue(buffer, effect.xSup); break;
    case PROP_Y_INF: WriteValue(buffer, effect.yInf); break;
    case PROP_Y_SUP: WriteValue(buffer, effect.ySup); break;
    case PROP_RESERVED_7: WriteValue<int32_t>(buffer, effect.property7Value); break;
    // Readable although the table has no row for it. After a resync this is the effect's
    // hostBlockLength, not the length passed to ResyncBlockLength.
    case PROP_BLOCK_LENGTH: WriteValue<int32_t>(buffer, effect.blockLength); break;
    case PROP_SMOOTHING: WriteValue(buffer, effect.smoothing); break;
    case PROP_PISARENKO: WriteValue<uint8_t>(buffer, effect.pisarenko); break;
    case PROP_ESTIMATOR: WriteValue<int32_t>(buffer, effect.estimator); break;
    case PROP_TITLE_GRAPH:
    case PROP_TITLE_MUSIC:
    case PROP_TITLE_ESPRIT:
    case PROP_TITLE_DECIMATE: std::snprintf(text, TITLE_TEXT_SIZE, "%s", GroupTitle(index)); break;
    case PROP_NORMALIZE: WriteValue<uint8_t>(buffer, effect.normalize); break;
    case PROP_DECIMATION_FACTOR: WriteValue<int32_t>(buffer, effect.decimationFactor); break;
    case PROP_SUBBAND: WriteValue<int32_t>(buffer, effect.subband); break;
    case PROP_SUBBAND_RANGE:
        std::snprintf(text, TITLE_TEXT_SIZE, "%.2f Hz - %.2f Hz", effect.subbandLow,
                      effect.subbandHigh);
        break;
    case PROP_TRACKER: WriteValue<int32_t>(buffer, effect.tracker); break;
    case PROP_RESOLUTION_HZ:
        // Spacing of pointCount points over half the subband rate: 8000 Hz with 512 points gives
        // 8000 / 1024 = 7.8125 Hz.
        WriteValue(buffer, effect.subbandRate / (static_cast<double>(effect.pointCount) * 2.0));
        break;
    case PROP_DECIMATE_INFO:
        // SetDecimationFactor updates this flag before announcing the property, so a host that
        // reads on the announcement gets the text for the new factor.
        if (effect.badLength) {
            std::snprintf(text, INFO_TEXT_SIZE,
                          "Bad Length of Input Signal!! (lenght must be multiple of %d)",
                          effect.decimationFactor);
        } else {
            std::snprintf(text, INFO_TEXT_SIZE,
                          "Decimate Sample Rate %.2f   Decimate Len Signal %d", effect.subbandRate,
                          effect.subbandLength);
        }
        break;
    case PROP_REFRESH_TIME: WriteValue<double>(buffer, effect.refreshTime); break;
    case PROP_GRID:
        // The grid state lives in the chart window, so without a chart it reads 0, and SwitchGrid
        // stores nothing then.
        WriteValue<uint8_t>(buffer, effect.graph != nullptr ? effect.graph->gridOn.load() : 0);
        break;
    default: break;  // outside the list: nothing written
    }
    return 0;
}
