/*
 * Sets the two large negative numbers at start-up and empties the not-available text at exit.
 */
#include "common/Utils.h"

constinit double HugeNegative = 0;
constinit double LargeNegative = 0;

namespace Utils {

void Initialize() {
    HugeNegative = -1e308;
    LargeNegative = -9e307;
}

void Finalize() {
    NotAvailableText.Release();
}

}  // namespace Utils
