// Script file decoding, on the loader's own path, against a reference of the text rules, and
// the pane's break rule on text. Input: one byte that sets the size of the pieces the bytes
// are read in, then the file's bytes.

#include <QString>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/base/ScriptFile.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

// Code points of the bytes as UTF-8 by RFC 3629 (no overlong forms, no surrogates, nothing
// past U+10FFFF); empty with `valid` false when they are not UTF-8.
std::vector<char32_t> ReferenceUtf8(const std::uint8_t* p, std::size_t n, bool& valid) {
    std::vector<char32_t> out;
    valid = false;
    for (std::size_t i = 0; i < n;) {
        const std::uint8_t b = p[i];
        std::size_t length = 0;
        char32_t c = 0, least = 0;
        if (b < 0x80) {
            length = 1, c = b;
        } else if (b >= 0xC2 && b <= 0xDF) {
            length = 2, c = b & 0x1F, least = 0x80;
        } else if (b >= 0xE0 && b <= 0xEF) {
            length = 3, c = b & 0x0F, least = 0x800;
        } else if (b >= 0xF0 && b <= 0xF4) {
            length = 4, c = b & 0x07, least = 0x10000;
        } else {
            return {};
        }
        if (n - i < length) return {};
        for (std::size_t k = 1; k < length; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) return {};
            c = c << 6 | (p[i + k] & 0x3F);
        }
        if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return {};
        out.push_back(c);
        i += length;
    }
    valid = true;
    return out;
}

// Windows-1252 for 0x80 to 0x9F; the five bytes it leaves undefined keep their own value.
constexpr char16_t kAnsi80[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                  0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// CR LF and a lone CR become LF, by looking ahead rather than remembering a CR.
QString ReferenceBreaks(const QString& text) {
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'\r') {
            out += text[i];
            continue;
        }
        out += u'\n';
        if (i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    }
    return out;
}

QString ReferenceDecode(const std::uint8_t* p, std::size_t n) {
    std::size_t end = 0;
    while (end < n && p[end] != 0) ++end;
    bool valid = false;
    const std::vector<char32_t> codePoints = ReferenceUtf8(p, end, valid);
    QString text;
    if (valid) {
        // Not QString::fromUcs4: it drops a byte-order mark at the start.
        for (const char32_t c : codePoints) {
            if (c < 0x10000) {
                text += QChar(static_cast<char16_t>(c));
            } else {
                text += QChar(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
                text += QChar(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
            }
        }
    } else {
        for (std::size_t i = 0; i < end; ++i)
            text += QChar(p[i] >= 0x80 && p[i] < 0xA0 ? kAnsi80[p[i] - 0x80] : char16_t{p[i]});
    }
    return ReferenceBreaks(text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // Pieces of 1 to 16 bytes put boundaries inside breaks and sequences; a multiple of 17
    // reads the bytes in one piece, as the loader reads a file smaller than its piece size.
    const qsizetype chunk = data[0] % 17 == 0 ? ScriptReadChunk : data[0] % 17;
    const auto* bytes = reinterpret_cast<const char*>(data + 1);
    const auto n = static_cast<qsizetype>(size - 1);

    const QString text = DecodeScriptBytes(QByteArrayView(bytes, n), chunk);
    FUZZ_CHECK(!text.contains(u'\r'));
    FUZZ_CHECK(!text.contains(QChar(0)));
    if (text != ReferenceDecode(data + 1, size - 1)) {
        std::fprintf(stderr, "pieces of %lld bytes: decoded %lld units, reference %lld\n",
                     static_cast<long long>(chunk), static_cast<long long>(text.size()),
                     static_cast<long long>(ReferenceDecode(data + 1, size - 1).size()));
        std::abort();
    }

    // Text that reaches a pane otherwise (set, appended, pasted) breaks by the same rule.
    fuzz::ForEachDecoding(data + 1, size - 1, [](const QString& other) {
        FUZZ_CHECK(UnifyBreaks(other) == ReferenceBreaks(other));
    });
    return 0;
}
