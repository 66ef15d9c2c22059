// Subband geometry: length, rate, band edges, the axis and the x range, and the length check.

#include <gtest/gtest.h>

#include "host/property_table.h"
#include "tests/host/effect_fixture.h"

namespace {

using Codes = std::vector<std::pair<int32_t, int32_t>>;

TEST(SubbandGeometry, Examples) {
    struct Case {
        const char* name;
        int blockLength, sampleRate, decimationFactor, subband;
        int length;
        double rate, low, high;
    };
    // For 44100 Hz, 44100 / 32 = 1378.125 is cut to 1378, yet the upper edge keeps its fraction:
    // 44100 / 64 = 689.0625. Subband 10 begins at 10 * 750 = 7500, and a block of 100 leaves 3
    // whole samples.
    const Case cases[] = {
        {"defaults", 256, 48000, 32, 0, 8, 1500.0, 0.0, 750.0},
        {"44100 Hz truncates the rate", 256, 44100, 32, 0, 8, 1378.0, 0.0, 689.0625},
        {"subband 10", 256, 48000, 32, 10, 8, 1500.0, 7500.0, 8250.0},
        {"block 100", 100, 48000, 32, 0, 3, 1500.0, 0.0, 750.0},
        {"rate 0", 256, 0, 32, 3, 8, 0.0, 0.0, 0.0},
        {"D 1", 256, 48000, 1, 0, 256, 48000.0, 0.0, 24000.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestEffect e(Settings(c.blockLength, c.sampleRate));
        // The fields are written directly, so the derived values follow only once
        // UpdateSubbandGeometry is called.
        e->decimationFactor = c.decimationFactor;
        e->subband = c.subband;
        UpdateSubbandGeometry(*e.effect);
        EXPECT_EQ(e->subbandLength, c.length);
        EXPECT_EQ(e->subbandRate, c.rate);
        EXPECT_EQ(e->subbandLow, c.low);
        EXPECT_EQ(e->subbandHigh, c.high);
        EXPECT_EQ(e->xInf, c.low);
        EXPECT_EQ(e->xSup, c.high);
        const int N = e->pointCount;
        for (int i : {0, 1, N - 1}) {
            // The formula is compared exactly, so its order of operations matters. The last point
            // stays one step below the band's upper edge when the rate divides evenly:
            // 749.6337890625 for the defaults.
            EXPECT_EQ(e->frequencyAxis[i], ((c.rate * 0.5) / N) * i + c.low) << i;
        }
    }
}

TEST(SubbandGeometry, RangeEndsExactlyOnTheBandWhicheverWayItMoves) {
    struct Step {
        int subband;
        double low, high;
        Codes expected;
    };
    // Each limit moves in a bracket of its own, the one that leads the move first.
    const auto limitsMoved = [](int first, int second) {
        return Codes{{HOST_BEGIN_CHANGE, 0},
                     {HOST_PROPERTY_CHANGED, first},
                     {HOST_END_CHANGE, 0},
                     {HOST_BEGIN_CHANGE, 0},
                     {HOST_PROPERTY_CHANGED, second},
                     {HOST_END_CHANGE, 0},
                     {HOST_PROPERTY_CHANGED, PROP_DECIMATE_INFO}};
    };
    const Codes upperFirst = limitsMoved(PROP_X_SUP, PROP_X_INF);
    const Codes lowerFirst = limitsMoved(PROP_X_INF, PROP_X_SUP);
    // The steps share one effect, and each starts from the range the previous one left, so their
    // order matters. Moving up from 750-1500 to 7500-8250, a lower limit set first would pass the
    // old upper limit of 1500.
    const Step steps[] = {
        {1, 750.0, 1500.0, upperFirst},
        {10, 7500.0, 8250.0, upperFirst},
        // Down: the lower limit goes first, or the upper one would be clamped to it.
        {0, 0.0, 750.0, lowerFirst},
        // Nothing changed: only the announcement.
        {0, 0.0, 750.0, {{HOST_PROPERTY_CHANGED, PROP_DECIMATE_INFO}}},
        {10, 7500.0, 8250.0, upperFirst},
    };
    TestEffect e;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.subband);
        // Keeps only the calls of this step, as the whole list is compared.
        e.host.Clear();
        e->subband = step.subband;
        UpdateSubbandGeometry(*e.effect);
        EXPECT_EQ(e.host.Codes(), step.expected);
        EXPECT_EQ(e->xInf, step.low);
        EXPECT_EQ(e->xSup, step.high);
    }
}

TEST(SubbandGeometry, ZeroDecimationFactorFallsBackTo32) {
    TestEffect e;
    e->decimationFactor = 0;
    UpdateSubbandGeometry(*e.effect);
    // The fallback is written back to the field, and the other values are derived from it: 2 to
    // the power of 5 is 32, hence five stages.
    EXPECT_EQ(e->decimationFactor, 32);
    EXPECT_EQ(e->stageCount, 5);
    EXPECT_EQ(e->subbandLength, 8);
    EXPECT_EQ(e->xSup, 750.0);
}

TEST(LengthCheck, MultiplesOfTheDecimationFactor) {
    struct Case {
        int blockLength, decimationFactor;
        bool bad;
    };
    // A block of 0 counts as a multiple, 31 fails because it is shorter than the factor, and a
    // factor of 1 accepts 7.
    for (const Case c : {Case{256, 32, false}, Case{1000, 32, true}, Case{100, 32, true},
                         Case{0, 32, false}, Case{31, 32, true}, Case{7, 1, false}}) {
        EXPECT_EQ(IsBadBlockLength(c.blockLength, c.decimationFactor), c.bad)
            << c.blockLength << " / " << c.decimationFactor;
    }
    // Construction alone sets the flag, and the geometry is still computed for a bad length: 100 /
    // 32 gives 3.
    TestEffect e(Settings(100, 48000));
    EXPECT_EQ(e->badLength, 1);
    EXPECT_EQ(e->subbandLength, 3);
}

}  // namespace
