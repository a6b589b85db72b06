// The script reader, as both runs use it, against a reference of the line and marker rules.
// Input: four bytes of schema version (little-endian), then the script's bytes.

#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "platform/base/Exception.h"
#include "runner/ScriptReader.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

constexpr qsizetype kMaxLine = 4096;

// Lines as a pane gives them: CR LF, a lone CR and a lone LF each end a line, a last empty
// line does not count, and a run sees at most the first 4096 characters of each. NULs stay:
// the reader must not rely on the loader having cut the text at one.
QStringList PaneLines(const QString& text) {
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'\r' && text[i] != u'\n') continue;
        lines << QStringView(text).mid(start, i - start).left(kMaxLine).toString();
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
        start = i + 1;
    }
    if (start < text.size()) lines << QStringView(text).mid(start).left(kMaxLine).toString();
    return lines;
}

QStringView TrimLowCodes(QStringView s) {
    while (!s.isEmpty() && s.front().unicode() <= 32) s = s.mid(1);
    while (!s.isEmpty() && s.back().unicode() <= 32) s.chop(1);
    return s;
}

bool SameAsciiUpper(QStringView s, QStringView upper) {
    if (s.size() != upper.size()) return false;
    for (qsizetype i = 0; i < s.size(); ++i) {
        char16_t u = s[i].unicode();
        if (u >= u'a' && u <= u'z') u = u - u'a' + u'A';
        if (u != upper[i].unicode()) return false;
    }
    return true;
}

struct Outcome {
    QStringList statements;
    int markerFailureLine = 0;  // 1-based line of a malformed marker value, 0 for none
};

// The rules for trimmed lines, statements and markers, written apart from the reader.
Outcome ReferenceRead(const QStringList& lines, std::optional<std::int32_t> schemaVersion) {
    Outcome out;
    QString buffer;
    std::int32_t marker = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QStringView line = TrimLowCodes(lines[i]);
        if (line.isEmpty() || SameAsciiUpper(line, u"GO")) continue;
        if (line.startsWith(u"--")) {
            if (!schemaVersion) continue;
            const QStringView comment = TrimLowCodes(line.mid(2));
            const qsizetype eq = comment.indexOf(u'=');
            if (eq < 1 || !SameAsciiUpper(TrimLowCodes(comment.left(eq)), u"VERSION")) continue;
            const auto value = fuzz::ReferenceTextToInt(comment.mid(eq + 1));
            if (!value) {
                out.markerFailureLine = static_cast<int>(i + 1);
                return out;
            }
            marker = *value;
            continue;
        }
        if (!buffer.isEmpty()) buffer += u' ';
        buffer += line;
        if (!line.contains(u';')) continue;
        if (!schemaVersion || *schemaVersion < marker) out.statements << buffer;
        buffer.clear();
    }
    return out;
}

void CheckRun(const QStringList& lines, std::optional<std::int32_t> schemaVersion) {
    QStringList statements;
    std::vector<int> asked;
    const ScriptReader::LineAt lineAt = [&](int index) {
        FUZZ_CHECK(index >= 0 && index < lines.size());
        asked.push_back(index);
        return lines[index];
    };
    int failedAt = 0;
    try {
        ScriptReader::Read(static_cast<int>(lines.size()), lineAt, schemaVersion,
                           [&](const QString& s) { statements << s; });
    } catch (const Exception&) {
        // Only a malformed marker value may stop the reader, and only in an update run.
        FUZZ_CHECK(schemaVersion.has_value());
        FUZZ_CHECK(!asked.empty());
        failedAt = asked.back() + 1;
    }

    // Every line once, in order, up to the end or to the marker that stopped the read.
    const qsizetype readTo = failedAt ? failedAt : lines.size();
    FUZZ_CHECK(static_cast<qsizetype>(asked.size()) == readTo);
    for (qsizetype i = 0; i < readTo; ++i) FUZZ_CHECK(asked[i] == i);

    for (const QString& s : statements) {
        FUZZ_CHECK(s.contains(u';'));
        FUZZ_CHECK(!s.contains(u'\r') && !s.contains(u'\n'));
        FUZZ_CHECK(ScriptReader::Trim(s) == s);
        FUZZ_CHECK(ScriptReader::IsDropStatement(s) == SameAsciiUpper(s.left(4), u"DROP"));
    }
    if (schemaVersion == std::numeric_limits<std::int32_t>::max()) FUZZ_CHECK(statements.isEmpty());
    if (!schemaVersion) {
        qsizetype ending = 0;
        for (const QString& line : lines) {
            const QString t = ScriptReader::Trim(line);
            if (ScriptReader::Classify(t) == ScriptReader::LineKind::Statement && t.contains(u';'))
                ++ending;
        }
        FUZZ_CHECK(statements.size() == ending);
    }

    const Outcome want = ReferenceRead(lines, schemaVersion);
    FUZZ_CHECK(failedAt == want.markerFailureLine);
    FUZZ_CHECK(statements == want.statements);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::uint32_t bits = 0;
    for (std::size_t i = 0; i < 4 && i < size; ++i) bits |= std::uint32_t{data[i]} << (8 * i);
    const auto schemaVersion = static_cast<std::int32_t>(bits);
    const std::size_t skip = size < 4 ? size : 4;

    fuzz::ForEachDecoding(data + skip, size - skip, [&](const QString& text) {
        const QStringList lines = PaneLines(text);
        CheckRun(lines, std::nullopt);
        CheckRun(lines, schemaVersion);
        CheckRun(lines, std::numeric_limits<std::int32_t>::max());
    });
    return 0;
}
