// The property declarations as the host receives them, byte for byte, and the values and texts
// that GetProperty reports.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "graph/graph_window.h"
#include "host/plugin.h"
#include "host/property_setters.h"
#include "host/property_table.h"
#include "tests/host/recording_host.h"

namespace {

// An effect built through LoadEffect against a recording host; the construction's calls are
// cleared.
struct Effect {
    // Members are initialised in declaration order, so the host exists before LoadEffectObject
    // first calls into it. Swapping the two members would break that.
    RecordingHost host;
    PlugIn* effect;

    explicit Effect(HostSettings settings = {})
        : host(settings),
          effect(static_cast<PlugIn*>(LoadEffectObject(RecordingHost::Callback(), 0, nullptr))) {
        // The tests compare the recorded list by length and position, so any call left over from
        // construction would shift every expected declaration.
        host.Clear();
    }
    // The effect is released through its own table while the host member is still alive, because
    // the destructor body runs before the members are destroyed.
    ~Effect() { effect->table->destroy(effect, 1); }
};

// Selects which attribute bytes a declaration must carry. NONE demands both a null attribute
// pointer and no captured bytes.
enum class Expected { NONE, LIMITS, LABELS, CHOICES };

// One row of the expected table, filled by position. The upper limit comes before the lower one,
// and a row with labels has to pass 0, 0 for the limits to reach the label fields.
struct ExpectedDeclaration {
    // Checked against the call's own argument; it is not part of the record bytes.
    int32_t p1;
    const char* name;
    uint8_t enabled;
    int32_t type;
    int32_t valueSize;
    int32_t index;
    Expected attribute;
    // The limits are compared for LIMITS rows only, so the zeros in other rows are placeholders.
    double upper = 0.0;
    double lower = 0.0;
    // Both labels must be set in a LABELS row, since ExpectedLabelBytes takes their length without
    // a null check.
    const char* trueLabel = nullptr;
    const char* falseLabel = nullptr;
};

// Rows follow the order of the calls, not the property index: the first call declares index 6 and
// the last one index 11. Indices 7 and 8 have no row, so declaring them would fail the count.
// Names are compared byte for byte, spelling and spaces included.
const std::vector<ExpectedDeclaration> DECLARATION_ORDER = {
    {1, "Ysup", 1, PROPERTY_DOUBLE, 8, 6, Expected::LIMITS, 3e9, -3e9},
    {1, "Yinf", 1, PROPERTY_DOUBLE, 8, 5, Expected::LIMITS, 3e9, -3e9},
    {1, "Xsup [Hz]", 1, PROPERTY_DOUBLE, 8, 4, Expected::LIMITS, 48000.0, 0.0},
    {1, "Xinf [Hz]", 1, PROPERTY_DOUBLE, 8, 3, Expected::LIMITS, 48000.0, 0.0},
    {1, "Frequency Resolution [Hz]", 0, PROPERTY_DOUBLE, 8, 21, Expected::NONE},
    {1, "Frequency Resolution [sample]", 1, PROPERTY_INT, 4, 2, Expected::NONE},
    {1, "Normalize Output", 1, PROPERTY_BOOL, 1, 15, Expected::LABELS, 0, 0, "ON", "OFF"},
    {1, "Refresh Time [sec]", 1, PROPERTY_DOUBLE, 8, 23, Expected::NONE},
    {0, "Grid ON", 1, PROPERTY_BOOL, 1, 24, Expected::LABELS, 0, 0, "enable", "disable"},
    {0, "", 0, PROPERTY_TEXT, 1024, 12, Expected::NONE},
    {1, "Subspace Tracker Algorithm", 0, PROPERTY_INT, 4, 19, Expected::CHOICES},
    {0, "", 0, PROPERTY_TEXT, 1024, 14, Expected::NONE},
    {1, "Pisarenko Algorithm", 1, PROPERTY_BOOL, 1, 10, Expected::LABELS, 0, 0, "ON (M = K+1)",
     "OFF (M > K+1)"},
    {1, "Autocorrelation Matrix Order (M)", 1, PROPERTY_INT, 4, 0, Expected::NONE},
    {0, "", 0, PROPERTY_TEXT, 1024, 13, Expected::NONE},
    {0, "Info Decimate Domain", 0, PROPERTY_TEXT, 512, 22, Expected::NONE},
    {0, "Current Subband Range", 0, PROPERTY_TEXT, 1024, 18, Expected::NONE},
    {1, "Current Subband", 1, PROPERTY_INT, 4, 17, Expected::LIMITS, 256.0, 0.0},
    {1, "Decimator Factor", 1, PROPERTY_INT, 4, 16, Expected::NONE},
    {0, "", 0, PROPERTY_TEXT, 1024, 20, Expected::NONE},
    {1, "Smoothing", 1, PROPERTY_DOUBLE, 8, 9, Expected::LIMITS, 1.0, 0.0},
    {1, "Estimated Complex Sinusoids (K)", 1, PROPERTY_INT, 4, 1, Expected::NONE},
    {1, "Specral Estimation", 1, PROPERTY_INT, 4, 11, Expected::CHOICES},
};

// The record the host must receive, with the attribute pointer left 0 (it points at the effect's
// stack and is compared separately).
std::vector<uint8_t> ExpectedRecordBytes(const ExpectedDeclaration& expected) {
    // Starting from zeros makes the comparison strict: the rest of the name field after the text,
    // its terminator and the three bytes between the flag at 280 and the type at 284 must all be
    // zero in the received record.
    std::vector<uint8_t> bytes(sizeof(PropertyRecord), 0);
    std::memcpy(bytes.data(), expected.name, std::strlen(expected.name));
    // The offsets are written as numbers instead of being taken from PropertyRecord, so a change
    // in the structure's layout fails the comparison rather than moving both sides together.
    bytes[280] = expected.enabled;
    std::memcpy(&bytes[284], &expected.type, 4);
    std::memcpy(&bytes[288], &expected.valueSize, 4);
    std::memcpy(&bytes[292], &expected.index, 4);
    return bytes;
}

// Builds the 32 bytes of a limits attribute: kind 1 and the total size, a byte set to 1 at offset
// 8, then the upper limit at 16 and the lower at 24. The seven bytes after the one at offset 8
// must arrive as zeros.
std::vector<uint8_t> ExpectedLimitsBytes(double upper, double lower) {
    std::vector<uint8_t> bytes(32, 0);
    const int32_t header[2] = {1, 32};
    std::memcpy(&bytes[0], header, 8);
    bytes[8] = 1;
    std::memcpy(&bytes[16], &upper, 8);
    std::memcpy(&bytes[24], &lower, 8);
    return bytes;
}

// Builds the 572 bytes of a label attribute: kind 4 and the total size, the true label at offset 8
// and the false label at 288. Only the characters are copied, so the zero fill supplies the
// terminators and requires that nothing stale follows a label.
std::vector<uint8_t> ExpectedLabelBytes(const char* trueLabel, const char* falseLabel) {
    std::vector<uint8_t> bytes(572, 0);
    const int32_t header[2] = {4, 572};
    std::memcpy(&bytes[0], header, 8);
    std::memcpy(&bytes[8], trueLabel, std::strlen(trueLabel));
    std::memcpy(&bytes[288], falseLabel, std::strlen(falseLabel));
    return bytes;
}

// Number and storage are listed separately because they differ for the tracker: FAPI has the value
// 0 but lives in entry 3, NP1 has the value 1 in entry 4.
struct ExpectedChoice {
    const char* label;
    int32_t value;
    int valueEntry;  // which of the effect's five choiceValues the item points at
};

// Checks a choice list from the bytes the host recorded. A failed ASSERT leaves only this helper,
// so ExpectDeclarations still goes on to the next declaration.
void ExpectChoices(const RecordedCall& call, const PlugIn& effect,
                   const std::vector<ExpectedChoice>& choices) {
    // The sizes are asserted before the recorded bytes are read as structures, which keeps a short
    // recording from being read past its end.
    ASSERT_EQ(call.attribute.size(), sizeof(ChoiceList));
    const ChoiceList& list = *reinterpret_cast<const ChoiceList*>(call.attribute.data());
    EXPECT_EQ(list.kind, 2);
    EXPECT_EQ(list.size, 16);
    ASSERT_EQ(list.count, static_cast<int32_t>(choices.size()));
    ASSERT_EQ(call.choiceItems.size(), choices.size() * sizeof(ChoiceItem));
    const auto* items = reinterpret_cast<const ChoiceItem*>(call.choiceItems.data());
    for (std::size_t i = 0; i < choices.size(); ++i) {
        EXPECT_STREQ(items[i].label, choices[i].label);
        // The address is compared as well as the number, so an item pointing at an equal value
        // stored elsewhere, such as a temporary, is rejected.
        EXPECT_EQ(items[i].value, &effect.choiceValues[choices[i].valueEntry]) << choices[i].label;
        EXPECT_EQ(*items[i].value, choices[i].value) << choices[i].label;
    }
}

// Expects the list to hold the declarations and nothing else. The effect is needed because choice
// items point into its choiceValues.
void ExpectDeclarations(const std::vector<RecordedCall>& calls, const PlugIn& effect) {
    ASSERT_EQ(calls.size(), DECLARATION_ORDER.size());
    for (std::size_t i = 0; i < calls.size(); ++i) {
        const ExpectedDeclaration& expected = DECLARATION_ORDER[i];
        const RecordedCall& call = calls[i];
        SCOPED_TRACE("declaration " + std::to_string(i + 1) + " (index " +
                     std::to_string(expected.index) + ")");
        EXPECT_EQ(call.code, HOST_DECLARE_PROPERTY);
        EXPECT_EQ(call.p1, expected.p1);
        ASSERT_EQ(call.record.size(), sizeof(PropertyRecord));
        // Works on a copy, because the attribute pointer has to be blanked for the byte comparison
        // and the call is const.
        std::vector<uint8_t> record = call.record;
        const bool hasAttribute = call.As<PropertyRecord>().attribute != nullptr;
        // Presence of the pointer is tested here, as the blanking below removes it from the
        // comparison.
        EXPECT_EQ(hasAttribute, expected.attribute != Expected::NONE);
        std::memset(&record[offsetof(PropertyRecord, attribute)], 0, sizeof(void*));
        EXPECT_EQ(record, ExpectedRecordBytes(expected));

        switch (expected.attribute) {
        case Expected::LIMITS:
            EXPECT_EQ(call.attribute, ExpectedLimitsBytes(expected.upper, expected.lower));
            break;
        case Expected::LABELS:
            EXPECT_EQ(call.attribute, ExpectedLabelBytes(expected.trueLabel, expected.falseLabel));
            break;
        case Expected::CHOICES:
            // Two rows carry choices, indices 11 and 19, and the else branch serves whichever is
            // not the estimator. A third choice list would need a branch of its own.
            if (expected.index == PROP_ESTIMATOR) {
                ExpectChoices(call, effect, {{"PRONY", 2, 2}, {"ESPRIT", 1, 1}, {"MUSIC", 0, 0}});
            } else {
                ExpectChoices(call, effect, {{"FAPI", 0, 3}, {"NP1", 1, 4}});
            }
            break;
        case Expected::NONE: EXPECT_TRUE(call.attribute.empty()); break;
        }
    }
}

TEST(PropertyDeclaration, TwentyThreeRecordsInOrderByteForByte) {
    Effect fixture;
    DeclareProperties(*fixture.effect);
    ExpectDeclarations(fixture.host.Calls(), *fixture.effect);
}

// The same fixed table must match after a switch to ESPRIT, and declaring must leave the three
// cached enable flags as they were.
TEST(PropertyDeclaration, DoesNotFollowTheEstimatorOrItsCachedStates) {
    Effect fixture;
    int esprit = ESTIMATOR_ESPRIT;
    SetProperty(*fixture.effect, PROP_ESTIMATOR, &esprit);
    // Drops whatever the setter reported, so that only the declarations remain to be counted.
    fixture.host.Clear();
    // Taken after the estimator change and before the declarations, so a difference later can come
    // only from DeclareProperties.
    const uint8_t flags[3] = {fixture.effect->pisarenkoEnabled, fixture.effect->matrixOrderEnabled,
                              fixture.effect->trackerEnabled};
    DeclareProperties(*fixture.effect);
    ExpectDeclarations(fixture.host.Calls(), *fixture.effect);
    EXPECT_EQ(fixture.effect->pisarenkoEnabled, flags[0]);
    EXPECT_EQ(fixture.effect->matrixOrderEnabled, flags[1]);
    EXPECT_EQ(fixture.effect->trackerEnabled, flags[2]);
}

// ---- GetProperty ----

template <typename T>
T Read(PlugIn& effect, int index) {
    // GetProperty receives a bare pointer and no size, so T must be as large as the property's
    // value. The zero start means that an index which writes nothing reads as 0.
    T value{};
    EXPECT_EQ(GetProperty(effect, index, &value), 0);
    return value;
}

std::string ReadText(PlugIn& effect, int index) {
    // 1024 bytes is the largest text size in the declarations. The non-zero fill means the
    // terminator has to come from GetProperty.
    std::vector<char> text(1024, '\x7f');
    EXPECT_EQ(GetProperty(effect, index, text.data()), 0);
    return std::string(text.data());
}

TEST(PropertyValues, DefaultsAfterConstruction) {
    Effect fixture;
    PlugIn& effect = *fixture.effect;
    EXPECT_EQ(Read<int32_t>(effect, PROP_MATRIX_ORDER), 7);  // fitted to n 8
    EXPECT_EQ(Read<int32_t>(effect, PROP_SINUSOID_COUNT), 4);
    EXPECT_EQ(Read<int32_t>(effect, PROP_POINT_COUNT), 2048);
    EXPECT_EQ(Read<double>(effect, PROP_X_INF), 0.0);
    EXPECT_EQ(Read<double>(effect, PROP_X_SUP), 750.0);
    EXPECT_EQ(Read<double>(effect, PROP_Y_INF), 0.0);
    EXPECT_EQ(Read<double>(effect, PROP_Y_SUP), 32768.0);
    EXPECT_EQ(Read<int32_t>(effect, PROP_RESERVED_7), 0);
    EXPECT_EQ(Read<int32_t>(effect, PROP_BLOCK_LENGTH), 256);
    EXPECT_EQ(Read<double>(effect, PROP_SMOOTHING), 0.9);
    EXPECT_EQ(Read<uint8_t>(effect, PROP_PISARENKO), 0);
    EXPECT_EQ(Read<int32_t>(effect, PROP_ESTIMATOR), 0);
    EXPECT_EQ(Read<uint8_t>(effect, PROP_NORMALIZE), 0);
    EXPECT_EQ(Read<int32_t>(effect, PROP_DECIMATION_FACTOR), 32);
    EXPECT_EQ(Read<int32_t>(effect, PROP_SUBBAND), 0);
    EXPECT_EQ(Read<int32_t>(effect, PROP_TRACKER), 0);
    // The band of 750 Hz divided by 2048 points, which a double holds exactly, so no tolerance is
    // needed.
    EXPECT_EQ(Read<double>(effect, PROP_RESOLUTION_HZ), 0.3662109375);
    EXPECT_EQ(Read<double>(effect, PROP_REFRESH_TIME), 0.1);
    EXPECT_EQ(Read<uint8_t>(effect, PROP_GRID), 0);
    // Reading values must not call back into the host.
    EXPECT_TRUE(fixture.host.Calls().empty());
}

TEST(PropertyValues, Texts) {
    Effect fixture;
    PlugIn& effect = *fixture.effect;
    EXPECT_EQ(ReadText(effect, PROP_TITLE_GRAPH), "---- GRAPH CONTROL ---");
    EXPECT_EQ(ReadText(effect, PROP_TITLE_MUSIC), "---- MUSIC CONTROL ---");
    EXPECT_EQ(ReadText(effect, PROP_TITLE_ESPRIT), "---- ESPRIT CONTROL ---");
    EXPECT_EQ(ReadText(effect, PROP_TITLE_DECIMATE), "---- DECIMATE DOMAIN CONTROL ---");
    EXPECT_EQ(ReadText(effect, PROP_SUBBAND_RANGE), "0.00 Hz - 750.00 Hz");
    // With the default settings, 48000 / 32 gives the rate 1500 and 256 / 32 the length 8.
    EXPECT_EQ(ReadText(effect, PROP_DECIMATE_INFO),
              "Decimate Sample Rate 1500.00   Decimate Len Signal 8");
}

TEST(PropertyValues, BadLengthText) {
    HostSettings settings;
    // 1000 is 31 * 32 with 8 samples left over, so the block cannot be split evenly by 32. It is
    // set before the effect is built, as the fixture takes the settings at construction.
    settings.blockLength = 1000;
    Effect fixture(settings);
    EXPECT_EQ(ReadText(*fixture.effect, PROP_DECIMATE_INFO),
              "Bad Length of Input Signal!! (lenght must be multiple of 32)");
}

TEST(PropertyValues, ResolutionIsInfiniteWithoutPoints) {
    Effect fixture;
    // Written straight into the field, so no setter has a chance to adjust the zero.
    fixture.effect->pointCount = 0;
    EXPECT_TRUE(std::isinf(Read<double>(*fixture.effect, PROP_RESOLUTION_HZ)));
}

TEST(PropertyValues, FlagBytesAsStored) {
    Effect fixture;
    // Values other than 0 and 1 show that the stored byte is returned unchanged. The grid flag is
    // kept by the graph object, the other two by the effect.
    fixture.effect->pisarenko = 7;
    fixture.effect->normalize = 3;
    fixture.effect->graph->gridOn = 5;
    EXPECT_EQ(Read<uint8_t>(*fixture.effect, PROP_PISARENKO), 7);
    EXPECT_EQ(Read<uint8_t>(*fixture.effect, PROP_NORMALIZE), 3);
    EXPECT_EQ(Read<uint8_t>(*fixture.effect, PROP_GRID), 5);
}

TEST(PropertyValues, IndicesOutsideTheListWriteNothing) {
    Effect fixture;
    // 25 is the first index past the highest declared one, 24. The return value is 0 here too, so
    // a caller cannot tell an unknown index from a successful read.
    for (int index : {25, -1, 1000}) {
        std::vector<uint8_t> buffer(1024, 0xAB);
        EXPECT_EQ(GetProperty(*fixture.effect, index, buffer.data()), 0) << index;
        EXPECT_EQ(buffer, std::vector<uint8_t>(1024, 0xAB)) << index;
    }
}

TEST(PropertyValues, IntegerPropertiesWriteFourBytesOnly) {
    Effect fixture;
    // Twice the size of the value, so a write that is too wide lands in bytes the test owns and
    // shows up in buffer[4].
    uint8_t buffer[8];
    std::memset(buffer, 0xAB, sizeof buffer);
    GetProperty(*fixture.effect, PROP_BLOCK_LENGTH, buffer);
    int32_t value;
    std::memcpy(&value, buffer, 4);
    EXPECT_EQ(value, 256);
    EXPECT_EQ(buffer[4], 0xAB);
}

}  // namespace
