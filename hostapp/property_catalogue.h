#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/effect_interface.h"

// The host's own copy of the effect's property declarations. The records, their attribute blocks
// and choice items live only during the declaring call, so the host copies everything it shows or
// parses later: names, types, limits, choices with their values, label pairs, and the state and
// value it last read.

struct PropertyLimits {
    double upper = 0.0;
    double lower = 0.0;
};

struct PropertyChoice {
    std::string label;
    int32_t value = 0;
};

struct PropertyBoolLabels {
    std::string whenTrue;   // label of the value 1
    std::string whenFalse;  // label of the value 0
};

struct HostProperty {
    int32_t index = 0;
    std::string name;  // empty for group titles
    int32_t type = 0;  // PropertyType
    int32_t valueSize = 0;
    int32_t declareFlag = 0;  // p1 of HOST_DECLARE_PROPERTY
    bool enabled = false;     // as declared, then as HOST_SET_PROPERTY_STATE says
    std::optional<PropertyLimits> limits;
    std::vector<PropertyChoice> choices;
    std::optional<PropertyBoolLabels> boolLabels;
    std::vector<uint8_t> value;    // the bytes GetProperty wrote last (valueSize of them)
    std::string attributeProblem;  // what was wrong with the declared attribute block, if anything

    bool IsTitle() const { return name.empty() && type == PROPERTY_TEXT; }
};

// Copies one declared record with its attribute block. Text fields are read only up to their
// terminator within their fixed size; an attribute block of an unknown kind or a wrong size is left
// out and noted in attributeProblem.
HostProperty CopyDeclaredProperty(const PropertyRecord& record, int32_t declareFlag);

// The decoded value of a property as the host shows it ("4", "0.9", "MUSIC", "ON", the text).
std::string FormatPropertyValue(const HostProperty& property);

// The value last read as a number: null when the property is of another type or was not read.
std::optional<int32_t> IntValue(const HostProperty& property);
std::optional<double> DoubleValue(const HostProperty& property);

// Type, limits, choices or labels, e.g. "double in [0, 1]" or "choice PRONY=2 | ESPRIT=1 | MUSIC=0".
std::string DescribePropertyType(const HostProperty& property);

// A property's text value (titles and information texts) read up to the terminator.
std::string PropertyText(const HostProperty& property);

// The number of letters to insert, delete or replace to turn one text into the other, letters
// compared without case (Levenshtein distance).
std::size_t EditDistance(const std::string& a, const std::string& b);

// The list of declarations in declaration order, with look-up and grouping.
class PropertyCatalogue {
public:
    void Clear() { properties_.clear(); }
    void Add(HostProperty property) { properties_.push_back(std::move(property)); }
    const std::vector<HostProperty>& All() const { return properties_; }
    HostProperty* FindByIndex(int32_t index);
    const HostProperty* FindByIndex(int32_t index) const;

    // By its declared name (exact, else case-insensitive when that is unique) or its index written
    // in decimal. Null when nothing matches.
    const HostProperty* Find(const std::string& nameOrIndex) const;
    // The declared name nearest to a name that Find does not know, by EditDistance, when at most
    // half of the longer of the two has to be edited; the first declared of equally near ones.
    // Null when none is that near.
    const HostProperty* Nearest(const std::string& name) const;

    // The properties as a host shows them: from the last declaration to the first, each group title
    // standing directly above its members. Entries before the first title belong to no group.
    struct Group {
        const HostProperty* title = nullptr;  // null for the leading untitled group
        std::vector<const HostProperty*> members;
    };
    std::vector<Group> Grouped() const;

private:
    std::vector<HostProperty> properties_;
};

// A --set value parsed by the property's declared type: the bytes handed to SetProperty.
struct ParsedValue {
    std::vector<uint8_t> bytes;  // empty on failure
    std::string error;           // what the property accepts, on failure, with the nearest label
};
ParsedValue ParsePropertyValue(const HostProperty& property, const std::string& text);

// The name used in messages: the declared name, or for a title its index and text.
std::string PropertyDisplayName(const HostProperty& property);
