/*
 * Turns text into a 32-bit integer in one left-to-right pass: spaces, sign, prefix, then digits up
 * to the end, where any other character, even a trailing space, refuses the whole text. The
 * throwing form only wraps the optional one.
 */
#include "TextToInt.h"

#include "platform/base/Exception.h"

namespace {

int DigitValue(QChar c, int base) {
    const char16_t u = c.unicode();
    int v = -1;
    if (u >= '0' && u <= '9')
        v = u - '0';
    else if (u >= 'a' && u <= 'f')
        v = u - 'a' + 10;
    else if (u >= 'A' && u <= 'F')
        v = u - 'A' + 10;
    // Letters score 10 to 15 in either base, so this comparison is what refuses "1a" as decimal.
    return v < base ? v : -1;
}

}  // namespace

std::optional<std::int32_t> TryTextToInt(const QString& text) {
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text[i] == u' ') ++i;
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    int base = 10;
    if (i < n && text[i] == u'$') {
        base = 16;
        ++i;
    } else if (i < n && (text[i] == u'x' || text[i] == u'X')) {
        base = 16;
        ++i;
    } else if (i + 1 < n && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        base = 16;
        i += 2;
    }
    // Without this, "", "-" and "0x" would skip the loop and read as 0.
    if (i >= n) return std::nullopt;

    // Accumulate in 64 bits; stop as soon as the value can no longer fit.
    std::uint64_t value = 0;
    // The negative decimal limit is one higher, so "-2147483648" passes and "2147483648" does not.
    const std::uint64_t limit =
        base == 16 ? 0xFFFFFFFFull : (negative ? 2147483648ull : 2147483647ull);
    for (; i < n; ++i) {
        const int d = DigitValue(text[i], base);
        if (d < 0) return std::nullopt;
        value = value * base + d;
        if (value > limit) return std::nullopt;
    }
    if (base == 16) {
        // "$FFFFFFFF" becomes -1 here, and "-$FFFFFFFF" becomes 1.
        auto pattern = static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
        // Negating the most negative pattern keeps it, as 32-bit arithmetic does.
        return negative ? static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(pattern))
                        : pattern;
    }
    // Negated in 64 bits, since 2147483648 has no positive 32-bit signed form.
    return negative ? static_cast<std::int32_t>(-static_cast<std::int64_t>(value))
                    : static_cast<std::int32_t>(value);
}

std::int32_t TextToInt(const QString& text) {
    if (auto v = TryTextToInt(text)) return *v;
    throw Exception(QStringLiteral("'%1' is not a valid integer value").arg(text));
}
