/*
 * Builds the text shown when a property change is refused or drags other values along. The refusal
 * tries its causes in a fixed order, estimator, run, computed value, and returns at the first that
 * fits, with a general sentence as the last resort. The report of side effects pairs the
 * properties of two catalogues by index. Both functions only read their arguments and the constant
 * tables.
 */
#include "hostapp/setting_messages.h"

namespace {

// The effect's own names: its estimator choice and the properties it offers under one estimator
// only, greying them out under the others.
constexpr const char* ESTIMATOR = "Specral Estimation";
struct EstimatorOffer {
    const char* property;
    const char* estimator;  // the label of the choice under which the effect offers it
};
// Both strings are compared verbatim, the label with the formatted value of the estimator
// property, so they must match the effect's spelling exactly.
constexpr EstimatorOffer OFFERS[] = {
    {"Autocorrelation Matrix Order (M)", "MUSIC"},
    {"Pisarenko Algorithm", "MUSIC"},
    {"Subspace Tracker Algorithm", "ESPRIT"},
};

// Values the effect computes from others and never offers for editing.
struct ComputedValue {
    const char* property;
    const char* source;
};
constexpr ComputedValue COMPUTED[] = {
    {"Frequency Resolution [Hz]",
     "the effect computes it from the subband's sample rate and \"Frequency Resolution [sample]\"; "
     "set that instead"},
};

const EstimatorOffer* OfferOf(const HostProperty& property) {
    for (const EstimatorOffer& offer : OFFERS)
        if (property.name == offer.property) return &offer;
    return nullptr;
}

}  // namespace

// Doesn't check that the property is greyed out: the caller must know that, since a refusal is
// returned in every case.
std::string ReadOnlyRefusal(const PropertyCatalogue& catalogue, const HostProperty& property,
                            bool running, bool editableBeforeStart) {
    const std::string name = PropertyDisplayName(property);
    const HostProperty* estimator = catalogue.Find(ESTIMATOR);
    const std::string chosen = estimator != nullptr ? FormatPropertyValue(*estimator) : "";
    const EstimatorOffer* offer = OfferOf(property);
    // With ESPRIT chosen, "Pisarenko Algorithm" (offered under MUSIC) is refused here; with MUSIC
    // chosen it falls through to the causes below.
    if (offer != nullptr && estimator != nullptr && chosen != offer->estimator) {
        const std::string choose = "\"" + std::string(ESTIMATOR) + "=" + offer->estimator + "\"";
        const std::string offered = ": the effect offers it under " +
                                    std::string(offer->estimator) + " only, and \"" + ESTIMATOR +
                                    "\" is " + chosen;
        if (!running)
            return name + " is read-only now (greyed out by the effect)" + offered + "; set " +
                   choose + " first";
        return name + " is read-only under " + chosen + " (greyed out by the effect)" + offered +
               ", which cannot change while the effect runs; give --set " + choose + " for the run";
    }
    // A property already greyed before Start must not blame the run, as setting it earlier would
    // fail too; it falls through. The estimator is matched by name, whatever the flag says.
    if (running && (editableBeforeStart || property.name == ESTIMATOR))
        return name +
               " is read-only while the effect runs (greyed out by the effect from the start of "
               "the run to its end); give it with --set, before the run";
    for (const ComputedValue& computed : COMPUTED)
        if (property.name == computed.property)
            return name + " is read-only (greyed out by the effect): " + computed.source;
    return name + " is read-only now (greyed out by the effect)";
}

std::vector<std::string> ConsequenceLines(const PropertyCatalogue& before,
                                          const PropertyCatalogue& after, int32_t changedIndex) {
    std::vector<std::string> lines;
    for (const PropertyCatalogue::Group& group : after.Grouped())
        for (const HostProperty* now : group.members) {
            if (now->index == changedIndex || now->type == PROPERTY_TEXT) continue;
            const HostProperty* old = before.FindByIndex(now->index);
            // A property absent from the earlier catalogue has no old value to report, so it is
            // skipped. Values are compared unformatted.
            if (old == nullptr || old->value == now->value) continue;
            lines.push_back("the effect also changed " + PropertyDisplayName(*now) + " from " +
                            FormatPropertyValue(*old) + " to " + FormatPropertyValue(*now));
        }
    return lines;
}
