// A thousand life cycles through the library's two exports, made as the host application makes
// them: LoadEffect, the declarations, a few property changes, Start, blocks with the chart's
// refresh messages handled, Stop and the destructor, over every estimator and a few stream
// formats. After a short warm-up (font faces, message queues and the like are made once per
// process), the windowing layer's live objects and the heap stay exactly where they were.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/property_table.h"
#include "hostapp/effect_host.h"
#include "hostapp/effect_library.h"
#include "platform/win32/tamvero_win32.h"
#include "tests/reliability/counting_allocator.h"

namespace {

constexpr int CYCLES = 1000;
constexpr int BLOCKS_PER_CYCLE = 6;

struct Variant {
    StreamSettings stream;
    int estimator;
    int tracker;
    unsigned char normalise;
};

// Every estimator and tracker, a block length that does not fit the decimation factor, 32-bit
// samples and a low rate.
const Variant VARIANTS[] = {
    {{256, 48000, 16}, 0, 0, 0},  {{2048, 44100, 32}, 1, 0, 1}, {{512, 8000, 16}, 1, 1, 0},
    {{1024, 96000, 16}, 2, 0, 1}, {{1000, 48000, 16}, 0, 0, 1},
};
constexpr int VARIANT_COUNT = sizeof VARIANTS / sizeof VARIANTS[0];
// Two rounds of every variant before the starting point is taken.
constexpr int WARM_UP_CYCLES = 2 * VARIANT_COUNT;

std::vector<uint8_t> Bytes(const void* value, std::size_t size) {
    const auto* first = static_cast<const uint8_t*>(value);
    return std::vector<uint8_t>(first, first + size);
}

std::vector<double> Block(const StreamSettings& stream, int index) {
    const double fullScale = stream.sampleFormatBits == 32 ? 2147483520.0 : 32768.0;
    std::vector<double> block(static_cast<std::size_t>(stream.blockLength));
    for (std::size_t i = 0; i < block.size(); ++i) {
        const double t = static_cast<double>(index * stream.blockLength + static_cast<long>(i)) /
                         stream.sampleRate;
        block[i] =
            0.3 * fullScale *
            (std::sin(2.0 * M_PI * 440.0 * t) + std::sin(2.0 * M_PI * 0.1 * stream.sampleRate * t));
    }
    return block;
}

// One life cycle; the host's record of protocol faults comes back, and the heap in use while the
// effect ran.
std::vector<std::string> RunCycle(const EffectLibrary& library, const Variant& variant,
                                  std::ptrdiff_t& heapWhileRunning) {
    EffectHost host(variant.stream);
    if (!host.Create(library.loadEffect(), nullptr)) return host.Errors();
    const EffectLibrary::Description description = library.Describe();
    if (description.name != "Brontavelle") return {"ZQVELTDefProps named " + description.name};
    host.Declare();
    host.SetProperty(PROP_ESTIMATOR, Bytes(&variant.estimator, sizeof variant.estimator));
    host.SetProperty(PROP_TRACKER, Bytes(&variant.tracker, sizeof variant.tracker));
    host.SetProperty(PROP_NORMALIZE, Bytes(&variant.normalise, 1));
    const double refresh = 0.0;  // raised to one block by Start: the chart refreshes often
    host.SetProperty(PROP_REFRESH_TIME, Bytes(&refresh, sizeof refresh));
    host.Start();
    heapWhileRunning = HeapBytesInUse();
    for (int b = 0; b < BLOCKS_PER_CYCLE; ++b) {
        const std::vector<double> block = Block(variant.stream, b);
        host.ProcessBlock(block.data());
        TamveroPumpMessages();
    }
    host.Stop();
    TamveroPumpMessages();
    host.Destroy();
    TamveroPumpMessages();
    return host.Errors();
}

std::string Describe(const TAMVERO_LIVE_COUNTS& c) {
    char text[256];
    std::snprintf(
        text, sizeof text,
        "windows %ld, DCs %ld, pens %ld, brushes %ld, fonts %ld, regions %ld, bitmaps %ld, "
        "timers %ld, icons %ld, deleted while selected %ld",
        static_cast<long>(c.windows), static_cast<long>(c.deviceContexts),
        static_cast<long>(c.pens), static_cast<long>(c.brushes), static_cast<long>(c.fonts),
        static_cast<long>(c.regions), static_cast<long>(c.bitmaps), static_cast<long>(c.timers),
        static_cast<long>(c.icons), static_cast<long>(c.deletedWhileSelected));
    return text;
}

std::string LiveObjects() {
    TAMVERO_LIVE_COUNTS counts{};
    TamveroGetLiveCounts(&counts);
    return Describe(counts);
}

TEST(Soak, LifeCyclesLeaveObjectsAndHeapWhereTheyWere) {
    EffectLibrary library;
    std::string error;
    ASSERT_TRUE(library.Open(EFFECT_LIBRARY, error)) << error;

    const std::string objectsBefore = LiveObjects();
    std::string objectsAtStart;
    std::ptrdiff_t heapAtStart = 0;
    long heapMark = 0;
    std::ptrdiff_t largestHeapDrift = 0;
    std::ptrdiff_t heapWhileRunning = 0;
    const auto began = std::chrono::steady_clock::now();
    for (int cycle = 0; cycle < CYCLES; ++cycle) {
        const std::vector<std::string> faults =
            RunCycle(library, VARIANTS[cycle % VARIANT_COUNT], heapWhileRunning);
        ASSERT_TRUE(faults.empty()) << "cycle " << cycle << ": " << faults.front();
        if (cycle + 1 == WARM_UP_CYCLES) {
            objectsAtStart = LiveObjects();
            heapMark = counting_allocator::HeapMark();
            heapAtStart = HeapBytesInUse();
        } else if (cycle + 1 > WARM_UP_CYCLES && (cycle + 1) % VARIANT_COUNT == 0) {
            const std::ptrdiff_t drift = HeapBytesInUse() - heapAtStart;
            if (std::abs(drift) > std::abs(largestHeapDrift)) largestHeapDrift = drift;
        }
    }
    const std::ptrdiff_t heapGrowth = HeapBytesInUse() - heapAtStart;  // before any report
    const std::string objectsAtEnd = LiveObjects();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();

    // The one icon the dialog loads stays shared, as a loaded icon does; every other object lives
    // and dies with its effect.
    EXPECT_EQ(objectsAtEnd, objectsAtStart);
    // The meter sees the library's own blocks: the last effect's spectrum arrays alone (five
    // arrays of 2048 doubles) were in use while it ran.
    EXPECT_GT(heapWhileRunning - heapAtStart, 5 * 2048 * 8);
    EXPECT_EQ(heapGrowth, 0) << counting_allocator::UnbalancedSince(heapMark);
    EXPECT_EQ(largestHeapDrift, 0) << "the heap moved between full rounds of the variants";
    std::printf("%d cycles in %.1f s (%.2f ms each); heap in use after warm-up %td bytes\n", CYCLES,
                seconds, 1000.0 * seconds / CYCLES, heapAtStart);
}

}  // namespace
