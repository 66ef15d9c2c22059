#pragma once

// The invariants a constructed effect keeps between host calls: the chart range, the subband
// geometry, K within its estimator's limit, and exactly the current estimator's work buffers with
// the sizes of the current M, K, n and N. Each broken invariant is one line of the result.

#include <string>
#include <vector>

struct PlugIn;

std::vector<std::string> CheckEffectInvariants(const PlugIn& effect);

// Every non-finite value of the spectrum the chart shows (its first data set), as failures.
std::vector<std::string> CheckDisplayedSpectrumFinite(const PlugIn& effect);
