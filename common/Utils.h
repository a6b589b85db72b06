#pragma once

// Common unit Utils: the family's not-available text and its two large negative numbers.

#include <iterator>

#include "common/FixedText.h"

namespace UtilsDetail {
// The codes after "N/A" are part of the text, so it is eight characters long, not three.
inline constexpr char16_t kNotAvailable[] = {u'N', u'/', u'A', 0, 23, 15, 15, 6};
}  // namespace UtilsDetail

inline constinit FixedText NotAvailableText{UtilsDetail::kNotAvailable,
                                            std::size(UtilsDetail::kNotAvailable)};

// Set by Utils::Initialize; zero before it.
extern double HugeNegative;   // -1e308
extern double LargeNegative;  // -9e307

namespace Utils {
void Initialize();
// Empties NotAvailableText; the numbers need no release.
void Finalize();
}  // namespace Utils
