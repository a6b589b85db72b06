// TryTextToInt and TextToInt against a reference of the same rules.

#include <cstddef>
#include <cstdint>

#include "platform/base/Exception.h"
#include "platform/base/TextToInt.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

void Check(const QString& text) {
    const std::optional<std::int32_t> got = TryTextToInt(text);
    const std::optional<std::int32_t> want = fuzz::ReferenceTextToInt(text);
    if (got != want) {
        std::fprintf(stderr, "text '%s' (%lld units): TryTextToInt %s%d, reference %s%d\n",
                     qPrintable(text), static_cast<long long>(text.size()), got ? "" : "none ",
                     got.value_or(0), want ? "" : "none ", want.value_or(0));
        std::abort();
    }

    // The raising form agrees, and says which text it could not read.
    try {
        const std::int32_t value = TextToInt(text);
        FUZZ_CHECK(got && value == *got);
    } catch (const Exception& e) {
        FUZZ_CHECK(!got);
        FUZZ_CHECK(e.Message() == QStringLiteral("'%1' is not a valid integer value").arg(text));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::ForEachDecoding(data, size, Check);
    return 0;
}
