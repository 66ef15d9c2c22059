/*
 * Checks how declared properties are copied out of an effect's records, how their values are shown
 * and parsed, and how they are looked up and grouped. Three helpers build a record with its
 * attribute block in local variables and return what CopyDeclaredProperty makes of it, so the
 * tests work on copies whose sources are already gone. The formatting test puts raw bytes into
 * such copies, and the parsing test expects raw bytes of the same form back from text. The
 * catalogue tests share a fixture that adds properties in a fixed order, because grouping depends
 * on that order.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "hostapp/property_catalogue.h"

namespace {

// Declarations as an effect makes them: records and blocks on its stack, gone after the call.
PropertyRecord Record(const char* name, int32_t type, int32_t valueSize, int32_t index,
                      uint8_t enabled, const void* attribute = nullptr) {
    PropertyRecord record;
    // Zeroing comes first because strncpy stops one byte short of the array: the last byte stays
    // zero, so even a name that fills the field ends in a terminator.
    std::memset(&record, 0, sizeof record);
    std::strncpy(record.name, name, sizeof record.name - 1);
    record.type = type;
    record.valueSize = valueSize;
    record.index = index;
    record.enabled = enabled;
    // Only the pointer is stored, so the block it points to must live until CopyDeclaredProperty
    // has read it.
    record.attribute = attribute;
    return record;
}

template <typename T>
std::vector<uint8_t> Bytes(T value) {
    // The result is the value's memory image in the machine's own byte order, such as four bytes
    // for an int32_t or eight for a double.
    std::vector<uint8_t> bytes(sizeof value);
    std::memcpy(bytes.data(), &value, sizeof value);
    return bytes;
}

// An int property with three labelled values. They run 2, 1, 0 at positions 0, 1, 2, so a copy
// that took an item's position for its value would be caught at PRONY and MUSIC.
HostProperty EstimatorChoice() {
    static const int32_t values[3] = {2, 1, 0};
    ChoiceItem items[3];
    std::memset(items, 0x5A, sizeof items);  // label bytes after the terminator are left as found
    const char* labels[3] = {"PRONY", "ESPRIT", "MUSIC"};
    for (int i = 0; i < 3; ++i) {
        // The + 1 brings the terminator along. The bytes after it keep the 0x5A fill, so a copy
        // that read the whole label field would not compare equal to "PRONY".
        std::memcpy(items[i].label, labels[i], std::strlen(labels[i]) + 1);
        // An item points to its value instead of holding it, so the copy has to read through the
        // pointer before the items are wiped below.
        items[i].value = &values[i];
    }
    ChoiceList list{ATTRIBUTE_CHOICES, 16, 3, items};
    HostProperty property =
        CopyDeclaredProperty(Record("Specral Estimation", PROPERTY_INT, 4, 11, 1, &list), 1);
    std::memset(items, 0, sizeof items);  // the copy must not depend on the effect's stack
    return property;
}

// A one-byte bool with its own words for the two states. The label block ends with this function,
// so tests that later read ON and OFF depend on the copy holding its own text.
HostProperty NormalizeSwitch() {
    BoolLabels labels;
    std::memset(&labels, 0, sizeof labels);
    labels.kind = ATTRIBUTE_BOOL_LABELS;
    labels.size = sizeof labels;
    std::strcpy(labels.trueLabel, "ON");
    std::strcpy(labels.falseLabel, "OFF");
    return CopyDeclaredProperty(Record("Normalize Output", PROPERTY_BOOL, 1, 15, 1, &labels), 1);
}

// A double with the bounds 0 and 1 attached. They show up in the property's description, while
// parsing does not enforce them: the parsing test below accepts -0.3 for this property.
HostProperty SmoothingLimits() {
    LimitsBlock limits;
    std::memset(&limits, 0, sizeof limits);
    limits.kind = ATTRIBUTE_LIMITS;
    limits.size = sizeof limits;
    limits.flag = 1;
    limits.upper = 1.0;
    limits.lower = 0.0;
    return CopyDeclaredProperty(Record("Smoothing", PROPERTY_DOUBLE, 8, 9, 1, &limits), 1);
}

TEST(PropertyCopy, KeepsNamesTypesAndEveryAttributeKind) {
    const HostProperty estimator = EstimatorChoice();
    EXPECT_EQ(estimator.name, "Specral Estimation");
    EXPECT_EQ(estimator.index, 11);
    EXPECT_EQ(estimator.declareFlag, 1);
    EXPECT_TRUE(estimator.enabled);
    ASSERT_EQ(estimator.choices.size(), 3u);
    EXPECT_EQ(estimator.choices[0].label, "PRONY");
    EXPECT_EQ(estimator.choices[0].value, 2);
    EXPECT_EQ(estimator.choices[2].label, "MUSIC");
    EXPECT_EQ(estimator.choices[2].value, 0);
    // The choices are listed in declared order, not sorted by value, and each is joined to the
    // number that is stored for it.
    EXPECT_EQ(DescribePropertyType(estimator), "choice PRONY=2 | ESPRIT=1 | MUSIC=0");

    const HostProperty normalize = NormalizeSwitch();
    ASSERT_TRUE(normalize.boolLabels);
    EXPECT_EQ(normalize.boolLabels->whenTrue, "ON");
    EXPECT_EQ(normalize.boolLabels->whenFalse, "OFF");

    const HostProperty smoothing = SmoothingLimits();
    ASSERT_TRUE(smoothing.limits);
    EXPECT_EQ(smoothing.limits->upper, 1.0);
    // The lower bound is printed first, although the block is filled with the upper one first.
    EXPECT_EQ(DescribePropertyType(smoothing), "double in [0, 1]");
    EXPECT_EQ(smoothing.attributeProblem, "");
}

// Malformed declarations still give a usable property: the name is cut at the size of its field,
// and an attribute block of an unrecognised kind leaves a message in attributeProblem instead of
// limits.
TEST(PropertyCopy, UnterminatedNameAndUnknownBlockAreHandledSafely) {
    PropertyRecord record = Record("", PROPERTY_INT, 4, 0, 0);
    std::memset(record.name, 'A', sizeof record.name);  // no terminator anywhere
    // The first number is the one reported as the block's kind, hence "kind 3" in the message
    // expected below.
    const int32_t strange[2] = {3, 8};
    record.attribute = strange;
    const HostProperty property = CopyDeclaredProperty(record, 0);
    EXPECT_EQ(property.name, std::string(280, 'A'));
    EXPECT_FALSE(property.limits);
    EXPECT_NE(property.attributeProblem.find("kind 3"), std::string::npos);
}

TEST(PropertyValues, AreShownByTheirTypeAndLabels) {
    HostProperty estimator = EstimatorChoice();
    estimator.value = Bytes<int32_t>(1);
    EXPECT_EQ(FormatPropertyValue(estimator), "ESPRIT");
    // No choice has the value 7, so the plain number is shown in place of a label.
    estimator.value = Bytes<int32_t>(7);
    EXPECT_EQ(FormatPropertyValue(estimator), "7");
    HostProperty normalize = NormalizeSwitch();
    normalize.value = {1};
    EXPECT_EQ(FormatPropertyValue(normalize), "ON");
    // The labels stand for exactly 1 and 0; a byte of 5 matches neither and is shown as a number,
    // not taken for true.
    normalize.value = {5};
    EXPECT_EQ(FormatPropertyValue(normalize), "5");
    HostProperty smoothing = SmoothingLimits();
    smoothing.value = Bytes<double>(0.9);
    EXPECT_EQ(FormatPropertyValue(smoothing), "0.9");
    HostProperty text = CopyDeclaredProperty(Record("", PROPERTY_TEXT, 16, 12, 0), 0);
    text.value = std::vector<uint8_t>(16, 'x');  // unterminated: read up to the value size
    EXPECT_EQ(FormatPropertyValue(text), std::string(16, 'x'));
}

TEST(PropertyParsing, ValuesAreReadByTheDeclaredType) {
    const HostProperty estimator = EstimatorChoice();
    const HostProperty normalize = NormalizeSwitch();
    const HostProperty smoothing = SmoothingLimits();
    const HostProperty count =
        CopyDeclaredProperty(Record("Decimator Factor", PROPERTY_INT, 4, 16, 1), 1);
    const HostProperty title = CopyDeclaredProperty(Record("", PROPERTY_TEXT, 1024, 12, 0), 0);
    struct Case {
        const HostProperty* property;
        const char* text;
        std::vector<uint8_t> bytes;  // empty: refused
        const char* message;         // part of the refusal
    };
    // Labels match without regard to case, and a number is accepted for a choice only if a choice
    // has it: "2" is PRONY, "3" is refused. "99999999999" is a whole number but exceeds the
    // int32_t maximum of 2147483647. "MUSC" is one edit from "MUSIC", and "esprti" is two from
    // "ESPRIT".
    const Case cases[] = {
        {&estimator, "ESPRIT", Bytes<int32_t>(1), ""},
        {&estimator, "music", Bytes<int32_t>(0), ""},
        {&estimator, "2", Bytes<int32_t>(2), ""},
        {&estimator, "3", {}, "accepts PRONY, ESPRIT or MUSIC"},
        {&estimator, "FFT", {}, "\"Specral Estimation\" accepts PRONY, ESPRIT or MUSIC"},
        {&normalize, "ON", Bytes<uint8_t>(1), ""},
        {&normalize, "off", Bytes<uint8_t>(0), ""},
        {&normalize, "1", Bytes<uint8_t>(1), ""},
        {&normalize, "0", Bytes<uint8_t>(0), ""},
        {&normalize, "yes", {}, "accepts \"ON\", \"OFF\", 1 or 0"},
        {&smoothing, "0.25", Bytes<double>(0.25), ""},
        {&smoothing, "-3e-1", Bytes<double>(-0.3), ""},
        {&smoothing, "half", {}, "accepts a number"},
        {&smoothing, "1e-310", Bytes<double>(1e-310), ""},  // tiny, but a number
        {&smoothing, "1e999", {}, "not \"1e999\" (beyond the range of a double)"},
        // A label close to one the property has is named; one far from all of them is not.
        {&estimator, "MUSC", {}, "not \"MUSC\"; the nearest is \"MUSIC\""},
        {&estimator, " esprti ", {}, "not \" esprti \"; the nearest is \"ESPRIT\""},
        {&normalize, "OFFF", {}, "not \"OFFF\"; the nearest is \"OFF\""},
        {&count, "64", Bytes<int32_t>(64), ""},
        {&count, "6.5", {}, "accepts a whole number"},
        {&count, "99999999999", {}, "accepts a whole number"},
        {&title, "x", {}, "read-only text"},
    };
    for (const Case& c : cases) {
        const ParsedValue parsed = ParsePropertyValue(*c.property, c.text);
        EXPECT_EQ(parsed.bytes, c.bytes) << c.property->name << " = " << c.text;
        // An empty message is found in every string, so for accepted values this proves nothing;
        // the next check is the one that requires their error to be empty.
        EXPECT_NE(parsed.error.find(c.message), std::string::npos)
            << c.property->name << " = " << c.text << ": " << parsed.error;
        // Exactly one of the two is filled: bytes when the text is accepted, an error when it is
        // refused.
        EXPECT_EQ(parsed.bytes.empty(), !parsed.error.empty());
    }
    // "FFT" is five edits from "MUSIC", more than its own length, so the refusal lists the choices
    // without suggesting one.
    EXPECT_EQ(ParsePropertyValue(estimator, "FFT").error.find("nearest"), std::string::npos);
}

TEST(EditDistance, CountsEditsWithoutCase) {
    struct Case {
        const char* a;
        const char* b;
        std::size_t distance;
    };
    // "Decimator" becomes "Decimation" by inserting an i and turning the r into an n, which makes
    // 2. A change of case costs nothing.
    const Case cases[] = {
        {"", "", 0},
        {"", "abc", 3},
        {"Specral Estimation", "Spectral Estimation", 1},
        {"Specral Estimation", "SPECRAL ESTIMATION", 0},
        {"kitten", "sitting", 3},
        {"MUSIC", "FFT", 5},
        {"Decimator Factor", "Decimation Factor", 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EditDistance(c.a, c.b), c.distance) << c.a << " / " << c.b;
        // Swapping the arguments must not change the count, so each pair is measured both ways.
        EXPECT_EQ(EditDistance(c.b, c.a), c.distance) << c.b << " / " << c.a;
    }
}

// Gives each test a freshly filled catalogue. The disabled, unnamed text properties 12 and 20
// serve as titles for the members added before them, and the last three properties have no title
// after them.
class CatalogueTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Declared as the effect does: members first, their title right after them.
        catalogue_.Add(CopyDeclaredProperty(Record("Ysup", PROPERTY_DOUBLE, 8, 6, 1), 1));
        catalogue_.Add(CopyDeclaredProperty(Record("Grid ON", PROPERTY_BOOL, 1, 24, 1), 0));
        catalogue_.Add(CopyDeclaredProperty(Record("", PROPERTY_TEXT, 1024, 12, 0), 0));
        catalogue_.Add(CopyDeclaredProperty(Record("Current Subband", PROPERTY_INT, 4, 17, 1), 1));
        catalogue_.Add(CopyDeclaredProperty(Record("", PROPERTY_TEXT, 1024, 20, 0), 0));
        catalogue_.Add(CopyDeclaredProperty(Record("Smoothing", PROPERTY_DOUBLE, 8, 9, 1), 1));
        // Differs from the property before it only in case, which makes a lookup that ignores case
        // ambiguous.
        catalogue_.Add(CopyDeclaredProperty(Record("smoothing", PROPERTY_DOUBLE, 8, 30, 1), 1));
        catalogue_.Add(EstimatorChoice());
    }
    PropertyCatalogue catalogue_;
};

TEST_F(CatalogueTest, FindsByNameOrIndex) {
    EXPECT_EQ(catalogue_.Find("Current Subband")->index, 17);
    EXPECT_EQ(catalogue_.Find("current subband")->index, 17);
    EXPECT_EQ(catalogue_.Find("17")->index, 17);
    EXPECT_EQ(catalogue_.Find("Smoothing")->index, 9);  // the exact spelling wins
    EXPECT_EQ(catalogue_.Find("SMOOTHING"), nullptr);   // two differ only in case: ambiguous
    // The start of a name is not enough for a match, nor is a near miss; suggestions come from
    // Nearest instead.
    EXPECT_EQ(catalogue_.Find("Decimator"), nullptr);
    EXPECT_EQ(catalogue_.Find("99"), nullptr);
}

// An unknown name is answered with the declared name nearest to it, when one is near enough.
TEST_F(CatalogueTest, NearestNameForAMisspelling) {
    struct Case {
        const char* given;
        int32_t index;  // -1: none near enough
    };
    // "Ysub" is one edit from "Ysup" and "Curent Subbnd" two from "Current Subband". "K" is only
    // one edit from the empty name of a title, yet no title may be offered.
    const Case cases[] = {
        {"Spectral Estimation", 11},
        {"spectral estimation", 11},
        {"Current Subbands", 17},
        {"Curent Subbnd", 17},
        {"Ysub", 6},
        {"Bogus Name", -1},
        {"K", -1},
    };
    for (const Case& c : cases) {
        const HostProperty* nearest = catalogue_.Nearest(c.given);
        EXPECT_EQ(nearest != nullptr ? nearest->index : -1, c.index) << c.given;
    }
}

// Reading the declarations backwards gives 11, 30, 9, then title 20 with 17, then title 12 with 24
// and 6. Members met before the first title form a leading group whose title is null.
TEST_F(CatalogueTest, GroupsStandUnderTheirTitlesFromTheLastDeclarationOn) {
    const auto groups = catalogue_.Grouped();
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0].title, nullptr);
    ASSERT_EQ(groups[0].members.size(), 3u);
    EXPECT_EQ(groups[0].members[0]->index, 11);
    EXPECT_EQ(groups[0].members[2]->index, 9);
    EXPECT_EQ(groups[1].title->index, 20);
    ASSERT_EQ(groups[1].members.size(), 1u);
    EXPECT_EQ(groups[1].members[0]->index, 17);
    EXPECT_EQ(groups[2].title->index, 12);
    ASSERT_EQ(groups[2].members.size(), 2u);
    EXPECT_EQ(groups[2].members[0]->index, 24);
    EXPECT_EQ(groups[2].members[1]->index, 6);
}

}  // namespace
