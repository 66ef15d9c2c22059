/*
 * Keeps the host's copies of the properties an effect declares and translates their values between
 * raw bytes and text. A declared record is first copied into a HostProperty, whose value stays
 * empty until it is filled from elsewhere. Formatting and the typed getters then decode those
 * bytes by the declared type, while parsing goes the other way and returns new bytes without
 * touching the property. The catalogue holds the copies in declaration order and finds them by
 * name, index or closeness of spelling. Edit distance serves both the search for a near property
 * name and the hint for a mistyped label.
 */
#include "hostapp/property_catalogue.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "hostapp/command_line.h"

namespace {

// A fixed text field read up to its terminator, never beyond the field.
std::string BoundedText(const char* field, std::size_t size) {
    // A field filled to its last byte has no terminator, and strnlen then gives the whole field
    // size.
    return std::string(field, strnlen(field, size));
}

bool EqualIgnoringCase(const std::string& a, const std::string& b) {
    // The sizes are compared first because std::equal reads as many characters of b as a has. The
    // lambda takes unsigned char since tolower is undefined for negative values other than EOF.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

// Ten significant digits without trailing zeros: 0.9 shows as "0.9" rather than its long binary
// expansion. The text is for reading and need not give back the identical double.
std::string FormatDouble(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.10g", value);
    return text;
}

template <typename T>
std::vector<uint8_t> BytesOf(T value) {
    std::vector<uint8_t> bytes(sizeof(T));
    std::memcpy(bytes.data(), &value, sizeof(T));
    return bytes;
}

// Copies the first sizeof(T) bytes, which avoids reading a number through a pointer that may be
// misaligned. Too few bytes give false and leave the output as it was, but surplus bytes are
// accepted, so callers must check the type themselves.
template <typename T>
bool ValueAs(const HostProperty& property, T& value) {
    if (property.value.size() < sizeof(T)) return false;
    std::memcpy(&value, property.value.data(), sizeof(T));
    return true;
}

// A number read with one of the whole-string parsers, as the bytes of T.
template <typename T, typename Parser>
ParsedValue ParseNumber(Parser parse, const std::string& text, const std::string& refusal) {
    ParsedValue parsed;
    // The variable has the type the parser writes to: double for T = double and int for every
    // other T, converted to T only once parsing has succeeded.
    std::conditional_t<std::is_same_v<T, double>, double, int> value{};
    if (!parse(text, value)) {
        parsed.error = refusal + ", not \"" + text + "\"";
        if (IsBeyondDoubleRange(text)) parsed.error += " (beyond the range of a double)";
    } else {
        parsed.bytes = BytesOf<T>(static_cast<T>(value));
    }
    return parsed;
}

// A suggestion is made only when at most half of the longer text has to be edited: further off,
// the nearest name is as likely unrelated as meant.
bool CloseEnough(std::size_t distance, const std::string& a, const std::string& b) {
    // Doubling the distance avoids rounding an odd length. With a longer text of 6 letters, 3
    // edits pass (6 <= 6) and 4 do not (8 > 6).
    return 2 * distance <= std::max(a.size(), b.size());
}

// The label of `labels` nearest to `given`, or empty when none is close enough.
std::string NearestLabel(const std::vector<std::string>& labels, const std::string& given) {
    std::string nearest;
    std::size_t best = 0;
    for (const std::string& label : labels) {
        const std::size_t distance = EditDistance(label, given);
        // The strict comparison keeps the earliest of equally near labels, so the declaration
        // order decides a tie.
        if (CloseEnough(distance, label, given) && (nearest.empty() || distance < best)) {
            nearest = label;
            best = distance;
        }
    }
    return nearest;
}

std::string NearestLabelHint(const std::vector<std::string>& labels, const std::string& given) {
    const std::string nearest = NearestLabel(labels, given);
    return nearest.empty() ? std::string() : "; the nearest is \"" + nearest + "\"";
}

// Largest choice list the host accepts from a declaration; anything above is a broken block.
constexpr int32_t MAX_CHOICES = 256;

}  // namespace

// Row i holds, at position j, the cost of turning the first i letters of a into the first j
// letters of b. Only that row is stored, so memory grows with b alone. "MUSC" against "music"
// gives 1, for the one inserted letter.
std::size_t EditDistance(const std::string& a, const std::string& b) {
    // One row of the Levenshtein table at a time, letters compared without case.
    std::vector<std::size_t> row(b.size() + 1);
    // Against an empty a, reaching j letters of b takes j insertions.
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        // Saves the value from the previous row before it is overwritten; the replacement step
        // needs it one column further on.
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const bool same = std::tolower(static_cast<unsigned char>(a[i - 1])) ==
                              std::tolower(static_cast<unsigned char>(b[j - 1]));
            // At this point row[j] still belongs to the previous row (drop a letter of a), row[j -
            // 1] already to this one (insert a letter of b), and diagonal is the cost before both
            // letters, raised by 1 only if they differ.
            const std::size_t next = std::min({row[j] + 1, row[j - 1] + 1, diagonal + !same});
            diagonal = row[j];
            row[j] = next;
        }
    }
    return row[b.size()];
}

// Works in two stages: the plain fields are copied in any case, then the attribute block is read
// according to its own header. Trouble with the block never rejects the property; it is only
// noted, and the property goes on without limits, choices or labels.
HostProperty CopyDeclaredProperty(const PropertyRecord& record, int32_t declareFlag) {
    HostProperty property;
    property.index = record.index;
    property.name = BoundedText(record.name, sizeof record.name);
    property.type = record.type;
    property.valueSize = record.valueSize;
    property.declareFlag = declareFlag;
    property.enabled = record.enabled != 0;
    // Having no attribute block is normal and leaves attributeProblem empty.
    if (record.attribute == nullptr) return property;

    int32_t header[2];
    // Each attribute block starts with two 32-bit integers, its kind and its size. Both must match
    // before the pointer is cast to a block type, so that no field is read from a block of another
    // layout.
    std::memcpy(header, record.attribute, sizeof header);
    const int32_t kind = header[0];
    const int32_t size = header[1];
    if (kind == ATTRIBUTE_LIMITS && size == static_cast<int32_t>(sizeof(LimitsBlock))) {
        const auto* limits = static_cast<const LimitsBlock*>(record.attribute);
        property.limits = PropertyLimits{limits->upper, limits->lower};
    } else if (kind == ATTRIBUTE_CHOICES && size == 16) {
        const auto* list = static_cast<const ChoiceList*>(record.attribute);
        // The count is checked before the loop relies on it. A count of 0 is accepted even with a
        // null item array, and the property is then treated as a plain integer.
        if (list->count < 0 || list->count > MAX_CHOICES || (list->count > 0 && !list->items)) {
            property.attributeProblem = "choice list with " + std::to_string(list->count) +
                                        " items and no usable item array";
            return property;
        }
        for (int32_t i = 0; i < list->count; ++i) {
            const ChoiceItem& item = list->items[i];
            if (item.value == nullptr) {
                property.attributeProblem = "choice item without a value";
                // Drops the items copied so far, so that a partial list is never offered as the
                // full one. With no choices left, parsing takes any whole number for this
                // property.
                property.choices.clear();
                return property;
            }
            property.choices.push_back({BoundedText(item.label, sizeof item.label), *item.value});
        }
    } else if (kind == ATTRIBUTE_BOOL_LABELS && size == static_cast<int32_t>(sizeof(BoolLabels))) {
        const auto* labels = static_cast<const BoolLabels*>(record.attribute);
        property.boolLabels =
            PropertyBoolLabels{BoundedText(labels->trueLabel, sizeof labels->trueLabel),
                               BoundedText(labels->falseLabel, sizeof labels->falseLabel)};
    } else {
        property.attributeProblem = "attribute block of kind " + std::to_string(kind) +
                                    " and size " + std::to_string(size) + " not understood";
    }
    return property;
}

std::string PropertyText(const HostProperty& property) {
    return BoundedText(reinterpret_cast<const char*>(property.value.data()), property.value.size());
}

std::string FormatPropertyValue(const HostProperty& property) {
    if (property.value.empty()) return "(not read)";
    switch (property.type) {
    case PROPERTY_INT: {
        int32_t value = 0;
        if (!ValueAs(property, value)) break;
        // An integer that matches no choice is shown as a number; if two choices share a value,
        // the first declared label is shown.
        for (const PropertyChoice& choice : property.choices)
            if (choice.value == value) return choice.label;
        return std::to_string(value);
    }
    case PROPERTY_DOUBLE: {
        double value = 0.0;
        if (!ValueAs(property, value)) break;
        return FormatDouble(value);
    }
    case PROPERTY_BOOL: {
        // Only 0 and 1 have labels. Any other byte is printed as its number, so an unexpected
        // value stays visible.
        const uint8_t value = property.value[0];
        if (property.boolLabels && value == 1) return property.boolLabels->whenTrue;
        if (property.boolLabels && value == 0) return property.boolLabels->whenFalse;
        return std::to_string(value);
    }
    case PROPERTY_TEXT: return PropertyText(property);
    default: break;
    }
    return "(value of unknown type " + std::to_string(property.type) + ")";
}

std::optional<int32_t> IntValue(const HostProperty& property) {
    int32_t value = 0;
    // The type test is needed besides the size test: a double's 8 bytes are enough to fill an
    // int32_t and would give a meaningless number.
    if (property.type != PROPERTY_INT || !ValueAs(property, value)) return std::nullopt;
    return value;
}

std::optional<double> DoubleValue(const HostProperty& property) {
    double value = 0.0;
    if (property.type != PROPERTY_DOUBLE || !ValueAs(property, value)) return std::nullopt;
    return value;
}

std::string DescribePropertyType(const HostProperty& property) {
    std::string limits;
    if (property.limits)
        limits = " in [" + FormatDouble(property.limits->lower) + ", " +
                 FormatDouble(property.limits->upper) + "]";
    switch (property.type) {
    case PROPERTY_INT: {
        // Choices take the place of a range. One attribute block yields either limits or choices,
        // so nothing is lost by leaving the limits out of the choice text.
        if (property.choices.empty()) return "int" + limits;
        std::string text = "choice";
        for (std::size_t i = 0; i < property.choices.size(); ++i)
            text += (i == 0 ? " " : " | ") + property.choices[i].label + "=" +
                    std::to_string(property.choices[i].value);
        return text;
    }
    case PROPERTY_DOUBLE: return "double" + limits;
    case PROPERTY_BOOL:
        if (property.boolLabels)
            return "switch " + property.boolLabels->whenTrue + "=1 | " +
                   property.boolLabels->whenFalse + "=0";
        return "switch 1 | 0";
    case PROPERTY_TEXT: return "text";
    default: return "type " + std::to_string(property.type);
    }
}

std::string PropertyDisplayName(const HostProperty& property) {
    // The quotes set a declared name apart from the form used for unnamed properties, such as:
    // property 7.
    if (!property.name.empty()) return "\"" + property.name + "\"";
    return "property " + std::to_string(property.index);
}

// The pointer refers to an element of the catalogue's vector, so a later Add or Clear can
// invalidate it. That holds for the results of Find, Nearest and Grouped as well. If an index was
// declared twice, the first declaration is found.
HostProperty* PropertyCatalogue::FindByIndex(int32_t index) {
    for (HostProperty& property : properties_)
        if (property.index == index) return &property;
    return nullptr;
}

const HostProperty* PropertyCatalogue::FindByIndex(int32_t index) const {
    // Casting const away is sound because the other overload only reads, and the result becomes
    // const again on return.
    return const_cast<PropertyCatalogue*>(this)->FindByIndex(index);
}

// Tries the exact name, then the index, then the name without regard to case. A property actually
// named "3" therefore wins over the one with index 3.
const HostProperty* PropertyCatalogue::Find(const std::string& nameOrIndex) const {
    for (const HostProperty& property : properties_)
        if (!property.name.empty() && property.name == nameOrIndex) return &property;
    int index = 0;
    // A whole number is settled here: if no property has that index the result is null, and the
    // looser name comparison is not tried.
    if (ParseWholeInt(nameOrIndex, index)) return FindByIndex(index);
    const HostProperty* match = nullptr;
    for (const HostProperty& property : properties_) {
        if (property.name.empty() || !EqualIgnoringCase(property.name, nameOrIndex)) continue;
        // With "Gain" and "GAIN" both declared, "gain" finds neither, while each exact spelling
        // was already matched above.
        if (match != nullptr) return nullptr;  // ambiguous without the exact spelling
        match = &property;
    }
    return match;
}

const HostProperty* PropertyCatalogue::Nearest(const std::string& name) const {
    const HostProperty* nearest = nullptr;
    std::size_t best = 0;
    for (const HostProperty& property : properties_) {
        // Titles have no name and cannot be suggested.
        if (property.name.empty()) continue;
        const std::size_t distance = EditDistance(property.name, name);
        if (CloseEnough(distance, property.name, name) && (nearest == nullptr || distance < best)) {
            nearest = &property;
            best = distance;
        }
    }
    return nearest;
}

std::vector<PropertyCatalogue::Group> PropertyCatalogue::Grouped() const {
    // Starts with the untitled group, so that members met before any title have a place to go.
    std::vector<Group> groups(1);
    // A title is declared after its members, so walking backwards meets it first. Declarations A,
    // B, title T, C give an untitled group with C, then T with B and A.
    for (auto it = properties_.rbegin(); it != properties_.rend(); ++it) {
        if (it->IsTitle()) {
            groups.push_back(Group{&*it, {}});
        } else {
            groups.back().members.push_back(&*it);
        }
    }
    // Only the untitled group is removed when empty; a title without members keeps its group. An
    // empty catalogue gives an empty list.
    if (groups.front().members.empty()) groups.erase(groups.begin());
    return groups;
}

// Chooses the parser by the declared type and reports the outcome through the result alone: bytes
// on success, an error otherwise. Declared limits play no part here, so a number outside them
// still yields bytes.
ParsedValue ParsePropertyValue(const HostProperty& property, const std::string& given) {
    ParsedValue parsed;
    // Blanks around a value are ignored for labels as for numbers; messages show it as given.
    const std::string text = WithoutSurroundingBlanks(given);
    const std::string name = PropertyDisplayName(property);
    switch (property.type) {
    case PROPERTY_INT: {
        int value = 0;
        if (!property.choices.empty()) {
            // Labels are tried before numbers, so a label that looks like a number wins: if the
            // label "2" stands for the value 5, the text "2" gives 5.
            for (const PropertyChoice& choice : property.choices)
                if (EqualIgnoringCase(choice.label, text)) {
                    parsed.bytes = BytesOf<int32_t>(choice.value);
                    return parsed;
                }
            // A number is accepted only if it is the value of a listed choice.
            if (ParseWholeInt(text, value))
                for (const PropertyChoice& choice : property.choices)
                    if (choice.value == value) {
                        parsed.bytes = BytesOf<int32_t>(value);
                        return parsed;
                    }
            std::string accepted;
            std::vector<std::string> labels;
            // Joins the labels as in "A, B or C" and also collects them separately for the hint on
            // the nearest one.
            for (std::size_t i = 0; i < property.choices.size(); ++i) {
                accepted += (i == 0                             ? ""
                             : i + 1 == property.choices.size() ? " or "
                                                                : ", ") +
                            property.choices[i].label;
                labels.push_back(property.choices[i].label);
            }
            parsed.error = name + " accepts " + accepted + ", not \"" + given + "\"" +
                           NearestLabelHint(labels, text);
            return parsed;
        }
        return ParseNumber<int32_t>(ParseWholeInt, given, name + " accepts a whole number");
    }
    case PROPERTY_DOUBLE:
        return ParseNumber<double>(ParseWholeDouble, given, name + " accepts a number");
    case PROPERTY_BOOL: {
        uint8_t value = 0;
        // The digits 1 and 0 work with or without declared labels.
        const bool isTrue = text == "1" || (property.boolLabels &&
                                            EqualIgnoringCase(property.boolLabels->whenTrue, text));
        const bool isFalse =
            text == "0" ||
            (property.boolLabels && EqualIgnoringCase(property.boolLabels->whenFalse, text));
        if (!isTrue && !isFalse) {
            parsed.error =
                name + " accepts " +
                (property.boolLabels ? "\"" + property.boolLabels->whenTrue + "\", \"" +
                                           property.boolLabels->whenFalse + "\", "
                                     : std::string()) +
                "1 or 0, not \"" + given + "\"" +
                (property.boolLabels
                     ? NearestLabelHint(
                           {property.boolLabels->whenTrue, property.boolLabels->whenFalse}, text)
                     : std::string());
            return parsed;
        }
        // True takes precedence if the text matches both sides, as it would with two identical
        // labels. The value is a single byte, the size in which switches are read back.
        value = isTrue ? 1 : 0;
        parsed.bytes = BytesOf<uint8_t>(value);
        return parsed;
    }
    case PROPERTY_TEXT:
        parsed.error = name + " is a read-only text and cannot be set";
        return parsed;
    default:
        // A type this host does not know is refused by number, since the size and layout of its
        // value are unknown here.
        parsed.error =
            name + " has a type (" + std::to_string(property.type) + ") the host cannot set";
        return parsed;
    }
}
