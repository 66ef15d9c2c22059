/*
 * Drives an EffectHost against a fake effect to pin down how the two talk. The host loads the
 * effect, calls its function table, and the effect answers back through the host's callback, often
 * from inside a call the host is still making. The main rule under test is the bracket: between
 * HOST_BEGIN_CHANGE and HOST_END_CHANGE no Process call may run, whichever thread opened the
 * bracket. The fake watches this from inside with atomic flags and counters, and the tests compare
 * its view with the host's own counters. The fixture creates and declares before a test, and
 * destroys after it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "hostapp/effect_host.h"

namespace {

// A stand-in effect with the host's view of an effect object: the table pointer first. Its slots
// talk to the host through the callback the way an effect does, and check from the inside that no
// Process call overlaps a reconfiguration.
struct FakeEffect {
    const ZQEffectTable* table = nullptr;
    HostCallback callback = nullptr;
    int32_t askedBlockLength = 0;
    int32_t askedSampleRate = 0;
    int32_t askedSampleFormat = 0;
    int32_t value = 7;                       // property 3, an int
    std::atomic<bool> reconfiguring{false};  // set between BEGIN and END
    std::atomic<int> processCalls{0};
    std::atomic<int> processDuringReconfiguration{0};
    bool leaveBracketOpen = false;
    bool closeUnopenedBracket = false;
    bool destroyed = false;
    // What the host last answered to HOST_GET_PIN_FORMAT, kept as it was before FakeSetProperty
    // changed it.
    PinFormat pinFromHost{};

    ZQEffect* AsEffect() { return reinterpret_cast<ZQEffect*>(this); }
    int32_t Call(int32_t code, int32_t p1 = 0, intptr_t p2 = 0) {
        return callback(AsEffect(), code, p1, p2);
    }
    // A reconfiguration as a setter makes it: the bracket around work that Process must not see.
    void Reconfigure(std::chrono::microseconds work) {
        // The flag goes up after BEGIN has returned and comes down before END is sent, so it is
        // set strictly inside the bracket. The other order would count Process calls the host may
        // rightly let through.
        Call(HOST_BEGIN_CHANGE);
        reconfiguring = true;
        std::this_thread::sleep_for(work);
        reconfiguring = false;
        Call(HOST_END_CHANGE);
    }
};

// The load function's signature has no room for the test's object, so FakeLoadEffect finds it
// here. It must be set before Create.
FakeEffect* fake = nullptr;
FakeEffect* Self(ZQEffect* effect) { return reinterpret_cast<FakeEffect*>(effect); }

ZQEffect* WINAPI FakeDestroy(ZQEffect* self, int32_t) {
    // Nothing is freed: the object is a member of the fixture, which reads the flag after Destroy.
    Self(self)->destroyed = true;
    return self;
}
void WINAPI FakeStart(ZQEffect*) {}
void WINAPI FakeStop(ZQEffect*) {}
int32_t WINAPI FakeProcess(ZQEffect* self, const double* const* const* inputs, HostWord, HostWord) {
    FakeEffect& effect = *Self(self);
    // The flag is looked at before and after the sleep, so a bracket that opens in the middle of
    // this call is noticed as well as one already open.
    if (effect.reconfiguring) ++effect.processDuringReconfiguration;
    EXPECT_EQ(inputs[0][0][0], 1.5);
    std::this_thread::sleep_for(std::chrono::microseconds(50));
    if (effect.reconfiguring) ++effect.processDuringReconfiguration;
    // Counted at the end, so a test that sees the number move knows a whole call has gone through.
    ++effect.processCalls;
    return 1;
}
void WINAPI FakeSetProperty(ZQEffect* self, int32_t index, const void* value, HostWord) {
    FakeEffect& effect = *Self(self);
    if (effect.closeUnopenedBracket) {
        effect.Call(HOST_END_CHANGE);
        return;
    }
    if (effect.leaveBracketOpen) {
        effect.Call(HOST_BEGIN_CHANGE);
        return;
    }
    // With the bracket inside Reconfigure the depth goes 1, 2, 1, 0, so the inner END must not
    // count as the end of the change.
    effect.Call(HOST_BEGIN_CHANGE);
    effect.Reconfigure(std::chrono::microseconds(100));  // a nested setter
    // Stored before the announcement, so that a host which reads the property on hearing of it
    // gets the new value.
    std::memcpy(&effect.value, value, sizeof effect.value);
    effect.Call(HOST_PROPERTY_CHANGED, index);
    // The pin format exchange of a point-count change.
    PinFormat format;
    // Cleared so that what pinFromHost shows afterwards can only have come from the host.
    std::memset(&format, 0, sizeof format);
    effect.Call(HOST_GET_PIN_FORMAT, 0, reinterpret_cast<intptr_t>(&format));
    effect.pinFromHost = format;
    // The other fields go back as the host gave them. The next exchange should then be answered
    // with this value.
    format.valuesPerBlock = format.valuesPerBlockAgain = effect.value;
    effect.Call(HOST_SET_PIN_FORMAT, 0, reinterpret_cast<intptr_t>(&format));
    effect.Call(HOST_END_CHANGE);
}
int32_t WINAPI FakeGetProperty(ZQEffect* self, int32_t index, void* buffer) {
    // Property 3 is copied as four raw bytes, property 12 as text with its terminating zero. Any
    // other index leaves the buffer untouched and still returns 0.
    if (index == 3) std::memcpy(buffer, &Self(self)->value, sizeof(int32_t));
    if (index == 12) std::strcpy(static_cast<char*>(buffer), "---- TITLE ---");
    return 0;
}
int32_t WINAPI FakeGetPinFormat(ZQEffect*, HostWord, int32_t pin, PinFormat* format) {
    if (pin != 0) return -1;
    format->formatCode = 2;
    format->formatFlag = 1;
    // 2048 differs from the values the tests set, so a format that came from here can be told from
    // one set later.
    format->valuesPerBlock = format->valuesPerBlockAgain = 2048;
    return 0;
}
HWND WINAPI FakeGetWindow(ZQEffect*) { return nullptr; }
void WINAPI FakeDeclare(ZQEffect* self) {
    FakeEffect& effect = *Self(self);
    PropertyRecord record;
    std::memset(&record, 0, sizeof record);
    std::strcpy(record.name, "Count");
    record.enabled = 1;
    record.type = PROPERTY_INT;
    record.valueSize = 4;
    record.index = 3;
    effect.Call(HOST_DECLARE_PROPERTY, 1, reinterpret_cast<intptr_t>(&record));
    // The same record serves both declarations. Without this the second one would carry the name
    // and the enabled flag of the first.
    std::memset(&record, 0, sizeof record);
    record.type = PROPERTY_TEXT;
    record.valueSize = 1024;
    record.index = 12;
    effect.Call(HOST_DECLARE_PROPERTY, 0, reinterpret_cast<intptr_t>(&record));
    std::memset(&record, 0xFF, sizeof record);  // the host must have copied what it keeps
}

const ZQEffectTable FAKE_TABLE = [] {
    // The braces zero the table, so a slot not assigned below is null.
    ZQEffectTable table{};
    table.destroy = FakeDestroy;
    table.start = FakeStart;
    table.process = FakeProcess;
    table.stop = FakeStop;
    table.setProperty = FakeSetProperty;
    table.getProperty = FakeGetProperty;
    table.getPinFormat = FakeGetPinFormat;
    table.getWindow = FakeGetWindow;
    table.declareProperties = FakeDeclare;
    return table;
}();

ZQEffect* WINAPI FakeLoadEffect(HostCallback callback, int32_t, HWND) {
    fake->table = &FAKE_TABLE;
    // The callback has to be stored before the first Call. All the questions below reach the host
    // while its Create is still running, so it must answer them before it has the effect's pointer
    // as a return value.
    fake->callback = callback;
    fake->askedBlockLength = fake->Call(HOST_GET_STREAM_INFO, 0, 1);
    fake->askedSampleRate = fake->Call(HOST_GET_STREAM_INFO, 1, 1);
    fake->askedSampleFormat = fake->Call(HOST_GET_SAMPLE_FORMAT, 1, 0);
    fake->Reconfigure(std::chrono::microseconds(0));
    return fake->AsEffect();
}

class EffectHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        fake = &effect_;
        ASSERT_TRUE(host_.Create(FakeLoadEffect, nullptr));
        ASSERT_TRUE(host_.Declare());
    }
    void TearDown() override {
        host_.Destroy();
        EXPECT_TRUE(effect_.destroyed);
        fake = nullptr;
    }
    // Calls Process on a thread of its own until stopped; returns the thread.
    std::thread ProcessUntil(const std::atomic<bool>& stop) {
        // The thread holds stop by reference, so a caller has to set it and join before that
        // variable goes out of scope.
        return std::thread([this, &stop] {
            while (!stop) host_.ProcessBlock(block_);
        });
    }

    // Declared before host_, and members are destroyed in reverse order, so the effect outlives
    // the host that points to it.
    FakeEffect effect_;
    EffectHost host_{StreamSettings{256, 44100, 32}};
    double block_[256] = {1.5};
};

TEST_F(EffectHostTest, AnswersStreamInfoAndSampleFormatFromItsSettings) {
    EXPECT_EQ(effect_.askedBlockLength, 256);
    EXPECT_EQ(effect_.askedSampleRate, 44100);
    EXPECT_EQ(effect_.askedSampleFormat, 2);
    EffectHost sixteenBit(StreamSettings{256, 44100, 16});
    // Callback is static and is passed no host. The answer 1 shows that it speaks for the host
    // constructed last, with 16 bits, and not for host_, which answered 2 for 32 bits.
    EXPECT_EQ(EffectHost::Callback(effect_.AsEffect(), HOST_GET_SAMPLE_FORMAT, 1, 0), 1);
}

TEST_F(EffectHostTest, KeepsCopiesOfTheDeclarationsAndRereadsAnnouncedValues) {
    PropertyCatalogue catalogue = host_.Catalogue();
    ASSERT_EQ(catalogue.All().size(), 2u);
    const HostProperty* count = catalogue.FindByIndex(3);
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->name, "Count");
    // 7 is the fake's initial value, so declaring a property also reads it.
    EXPECT_EQ(FormatPropertyValue(*count), "7");
    EXPECT_EQ(PropertyText(*catalogue.FindByIndex(12)), "---- TITLE ---");

    const int32_t newValue = 512;
    std::vector<uint8_t> bytes(4);
    std::memcpy(bytes.data(), &newValue, 4);
    ASSERT_TRUE(host_.SetProperty(3, bytes));
    EXPECT_EQ(FormatPropertyValue(*host_.Catalogue().FindByIndex(3)), "512");
    EXPECT_EQ(host_.AnnouncementCount(3), 1);

    // The pin format the host kept from GetPinFormat, then the one the effect set.
    EXPECT_EQ(effect_.pinFromHost.valuesPerBlock, 2048);
    // The first change found 2048 and put 512 in its place; this second one has to find that 512.
    ASSERT_TRUE(host_.SetProperty(3, bytes));
    EXPECT_EQ(effect_.pinFromHost.valuesPerBlock, 512);

    // A state change greys the property out.
    PropertyRecord state;
    // A zeroed record has enabled at 0, which is what makes property 3 no longer editable.
    std::memset(&state, 0, sizeof state);
    state.index = 3;
    EffectHost::Callback(effect_.AsEffect(), HOST_SET_PROPERTY_STATE, 2,
                         reinterpret_cast<intptr_t>(&state));
    EXPECT_FALSE(host_.IsEditable(3));
    EXPECT_TRUE(host_.Errors().empty());
}

// What the host compares a change by: every declared value read anew, also one the effect changed
// without announcing it.
TEST_F(EffectHostTest, ReadingEveryValueSeesUnannouncedChanges) {
    effect_.value = 99;
    // The write above sent no callback, so the kept catalogue still has the old value until
    // ReadEveryValue refreshes it.
    EXPECT_EQ(FormatPropertyValue(*host_.Catalogue().FindByIndex(3)), "7");
    const PropertyCatalogue read = host_.ReadEveryValue();
    EXPECT_EQ(FormatPropertyValue(*read.FindByIndex(3)), "99");
    EXPECT_EQ(PropertyText(*read.FindByIndex(12)), "---- TITLE ---");
    EXPECT_EQ(FormatPropertyValue(*host_.Catalogue().FindByIndex(3)), "99");
}

TEST_F(EffectHostTest, NoProcessRunsWhileAPropertyChangeReconfigures) {
    std::atomic<bool> stop{false};
    std::thread processing = ProcessUntil(stop);
    std::vector<uint8_t> bytes(4, 0);
    for (int i = 0; i < 50; ++i) {
        // Each change starts while the processing thread is busy calling Process.
        const int before = effect_.processCalls.load();
        while (effect_.processCalls.load() == before) std::this_thread::yield();
        bytes[0] = static_cast<uint8_t>(i);
        ASSERT_TRUE(host_.SetProperty(3, bytes));
    }
    stop = true;
    processing.join();
    EXPECT_GT(effect_.processCalls.load(), 0);
    EXPECT_EQ(effect_.processDuringReconfiguration.load(), 0);
    // Read after the join, when no call is under way. The fake's flag and the host's counter check
    // the same rule independently.
    EXPECT_EQ(host_.Counters().processInsideBracket, 0);
}

TEST_F(EffectHostTest, ABracketFromAnyThreadKeepsProcessOutUntilItCloses) {
    // Brackets count as made while running from here on. The one from loading came earlier, hence
    // 50 of those below but 51 outermost ones.
    host_.Start();
    std::atomic<bool> stop{false};
    std::thread processing = ProcessUntil(stop);
    // Brackets sent outside any call of the host, e.g. from the effect's own window thread.
    for (int i = 0; i < 50; ++i) {
        const int before = effect_.processCalls.load();
        while (effect_.processCalls.load() == before) std::this_thread::yield();
        effect_.Reconfigure(std::chrono::microseconds(200));
    }
    stop = true;
    processing.join();
    const BracketCounters counters = host_.Counters();
    EXPECT_EQ(effect_.processDuringReconfiguration.load(), 0);
    EXPECT_EQ(counters.processInsideBracket, 0);
    EXPECT_EQ(counters.bracketsWhileRunning, 50);
    EXPECT_EQ(counters.outermostBrackets, 51);  // with the one made while the effect was created
    EXPECT_EQ(counters.processCalls, effect_.processCalls.load());
    host_.Stop();
}

TEST_F(EffectHostTest, AnUnbalancedBracketIsAnErrorOfTheEffectAndDoesNotBlockProcess) {
    effect_.leaveBracketOpen = true;
    // The fake returns from this call with its bracket still open, and the host has to report that
    // as a failure.
    EXPECT_FALSE(host_.SetProperty(3, std::vector<uint8_t>(4, 0)));
    ASSERT_EQ(host_.Errors().size(), 1u);
    EXPECT_NE(host_.Errors()[0].find("SetProperty(3) returned with 1 HOST_BEGIN_CHANGE left"),
              std::string::npos)
        << host_.Errors()[0];
    host_.ProcessBlock(block_);  // the gate is open again
    EXPECT_EQ(effect_.processCalls.load(), 1);

    effect_.leaveBracketOpen = false;
    effect_.closeUnopenedBracket = true;
    // Errors add up: the message from the open bracket stays at index 0 and this one follows it.
    host_.SetProperty(3, std::vector<uint8_t>(4, 0));
    ASSERT_EQ(host_.Errors().size(), 2u);
    EXPECT_NE(host_.Errors()[1].find("HOST_END_CHANGE without a HOST_BEGIN_CHANGE"),
              std::string::npos);
}

}  // namespace
