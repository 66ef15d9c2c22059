#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hostapp/property_catalogue.h"

// What the host says about a property change beyond its own read-back: why a greyed-out property
// cannot be set and what makes it editable, and which other properties the effect changed with it.

// The refusal of a change to a property the effect greys out, from its name on: what greys it
// (the estimator, the run, or the effect computing it) and what to do instead. `running` says
// whether the change is made (or checked) between Start and Stop; `editableBeforeStart` whether
// the property was editable before Start greyed it.
std::string ReadOnlyRefusal(const PropertyCatalogue& catalogue, const HostProperty& property,
                            bool running, bool editableBeforeStart);

// One line, "the effect also changed NAME from OLD to NEW", for each property other than
// `changedIndex` whose value differs between the two catalogues, in the order a host lists them.
// The read-only texts (group titles, the subband range and the decimation information) describe
// the settings and are not compared.
std::vector<std::string> ConsequenceLines(const PropertyCatalogue& before,
                                          const PropertyCatalogue& after, int32_t changedIndex);
