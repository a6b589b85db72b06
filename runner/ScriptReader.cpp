/*
 * Turns script lines into statements in one forward pass. Read trims and classifies each line,
 * joins statement lines in a buffer and passes the text on once a line holds a semicolon. In an
 * update run, version markers in comments set a number that decides whether a closing statement
 * reaches the sink or is discarded.
 */
#include "runner/ScriptReader.h"

#include "platform/base/AsciiCase.h"
#include "platform/base/Exception.h"
#include "platform/base/TextToInt.h"

namespace ScriptReader {

namespace {

bool IsControlOrBlank(QChar c) {
    return c.unicode() <= 32;
}

}  // namespace

// The second loop stops at begin, so a line of blanks gives an empty string, which Classify
// reports as Empty.
QString Trim(const QString& line) {
    qsizetype begin = 0;
    qsizetype end = line.size();
    while (begin < end && IsControlOrBlank(line[begin])) ++begin;
    while (end > begin && IsControlOrBlank(line[end - 1])) --end;
    if (begin == 0 && end == line.size()) return line;
    return line.mid(begin, end - begin);
}

LineKind Classify(const QString& trimmed) {
    if (trimmed.isEmpty()) return LineKind::Empty;
    if (EqualsAsciiUpper(trimmed, QLatin1StringView("GO"))) return LineKind::Go;
    if (trimmed.startsWith(QLatin1StringView("--"))) return LineKind::Comment;
    return LineKind::Statement;
}

bool IsDropStatement(const QString& statement) {
    return statement.size() >= 4 &&
           EqualsAsciiUpper(QStringView(statement).left(4), QLatin1StringView("DROP"));
}

std::optional<QString> VersionMarkerValue(const QString& trimmedComment) {
    const QString comment = Trim(trimmedComment.mid(2));
    const qsizetype eq = comment.indexOf(QLatin1Char('='));
    // Rejects both a comment without an equals sign (-1) and one with nothing before it (0).
    if (eq <= 0) return std::nullopt;
    if (!EqualsAsciiUpper(Trim(comment.left(eq)), QLatin1StringView("VERSION")))
        return std::nullopt;
    // The value is not trimmed: "-- VERSION = 4" yields " 4", blank included.
    return comment.mid(eq + 1);
}

std::int32_t MarkerVersion(const QString& valueText, int lineNumber) {
    if (auto v = TryTextToInt(valueText)) return *v;
    // Guessing a number here could run a block on a database that already has it, or skip
    // one it needs; stopping before anything under the marker runs loses nothing.
    throw Exception(QStringLiteral("Invalid version marker value '%1' on script line %2")
                        .arg(valueText)
                        .arg(lineNumber));
}

void Read(int count, const LineAt& lineAt, std::optional<std::int32_t> schemaVersion,
          const StatementSink& sink) {
    QString buffer;
    // Statements ahead of the first marker count as version 0, so a schema at 0 or above skips
    // them.
    std::int32_t markerVersion = 0;
    for (int i = 0; i < count; ++i) {
        const QString line = Trim(lineAt(i));
        switch (Classify(line)) {
            case LineKind::Empty:
            case LineKind::Go:
                break;
            case LineKind::Comment:
                // A create-new run never parses markers, so a malformed one cannot stop it.
                if (schemaVersion) {
                    if (auto value = VersionMarkerValue(line))
                        markerVersion = MarkerVersion(*value, i + 1);
                }
                break;
            case LineKind::Statement:
                if (buffer.isEmpty()) {
                    buffer = line;
                } else {
                    buffer += QLatin1Char(' ');
                    buffer += line;
                }
                if (line.contains(QLatin1Char(';'))) {
                    QString statement;
                    // Empties the buffer even when the statement is then skipped, so its text
                    // cannot leak into the next one.
                    statement.swap(buffer);
                    // At schema version 3, a block marked 3 is skipped and one marked 4 runs.
                    if (!schemaVersion || *schemaVersion < markerVersion) sink(statement);
                }
                break;
        }
    }
}

}  // namespace ScriptReader
