#pragma once

// Shared by the fuzz targets: turning bytes into text, and the failure that libFuzzer records.

#include <QString>
#include <QStringView>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

// A broken invariant: say which, then abort so that libFuzzer keeps the input.
#define FUZZ_CHECK(condition)                                                             \
    do {                                                                                  \
        if (!(condition)) {                                                               \
            std::fprintf(stderr, "FUZZ_CHECK failed: %s (%s:%d)\n", #condition, __FILE__, \
                         __LINE__);                                                       \
            std::abort();                                                                 \
        }                                                                                 \
    } while (false)

namespace fuzz {

// Three readings of the same bytes: UTF-8 as a valid file is loaded, Latin-1 for every byte
// as one character, and byte pairs as UTF-16 code units, which reach lone surrogates and
// characters (such as full-width digits) that a Unicode-aware test would wrongly accept.
enum class Decoding { Utf8, Latin1, Utf16 };
inline constexpr Decoding kDecodings[] = {Decoding::Utf8, Decoding::Latin1, Decoding::Utf16};

inline QString Decode(const std::uint8_t* data, std::size_t size, Decoding how) {
    const auto* chars = reinterpret_cast<const char*>(data);
    const auto n = static_cast<qsizetype>(size);
    switch (how) {
        case Decoding::Utf8:
            return QString::fromUtf8(chars, n);
        case Decoding::Latin1:
            return QString::fromLatin1(chars, n);
        case Decoding::Utf16: {
            QString text(n / 2, Qt::Uninitialized);
            for (qsizetype i = 0; i < n / 2; ++i)
                text[i] = QChar(static_cast<char16_t>(data[2 * i] | data[2 * i + 1] << 8));
            return text;
        }
    }
    return {};
}

template <typename Check>
void ForEachDecoding(const std::uint8_t* data, std::size_t size, const Check& check) {
    for (const Decoding how : kDecodings) check(Decode(data, size, how));
}

// The conversion rules of a marker value, written apart from the library's: digits are
// checked first and the range is decided on the digit string, not by accumulating.
inline std::optional<std::int32_t> ReferenceTextToInt(QStringView text) {
    qsizetype p = 0;
    while (p < text.size() && text[p].unicode() == 32) ++p;
    bool minus = false;
    if (p < text.size() && (text[p] == u'+' || text[p] == u'-')) {
        minus = text[p] == u'-';
        ++p;
    }
    QStringView rest = text.mid(p);
    bool hex = false;
    for (const char16_t* prefix : {u"0x", u"0X", u"$", u"x", u"X"}) {
        const QStringView pre(prefix);
        if (rest.startsWith(pre)) {
            hex = true;
            rest = rest.mid(pre.size());
            break;
        }
    }
    if (rest.isEmpty()) return std::nullopt;
    for (const QChar c : rest) {
        const char16_t u = c.unicode();
        const bool decimal = u >= u'0' && u <= u'9';
        const bool letter = (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
        if (!decimal && !(hex && letter)) return std::nullopt;
    }
    while (!rest.isEmpty() && rest.front() == u'0') rest = rest.mid(1);

    if (hex) {
        if (rest.size() > 8) return std::nullopt;
        std::uint32_t bits = rest.isEmpty() ? 0 : rest.toString().toUInt(nullptr, 16);
        if (minus) bits = 0u - bits;
        std::int32_t value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    const QStringView limit = minus ? QStringView(u"2147483648") : QStringView(u"2147483647");
    if (rest.size() > limit.size()) return std::nullopt;
    if (rest.size() == limit.size() && rest.compare(limit) > 0) return std::nullopt;
    const std::int64_t magnitude = rest.isEmpty() ? 0 : rest.toString().toLongLong();
    return static_cast<std::int32_t>(minus ? -magnitude : magnitude);
}

}  // namespace fuzz
