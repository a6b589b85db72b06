#pragma once

// How a script's lines become statements, shared by the create-new and the update run.
// Knows no widgets: lines come from a callback.

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

namespace ScriptReader {

enum class LineKind { Empty, Go, Comment, Statement };

// Removes every character of code 32 or below from both ends.
QString Trim(const QString& line);
// The kind of a trimmed line.
LineKind Classify(const QString& trimmed);
// Its first four characters, ASCII letters upper-cased, read "DROP".
bool IsDropStatement(const QString& statement);

// For a trimmed comment line: the value text of a version marker ("-- VERSION = 4" gives
// "4"), or nothing for a plain comment.
std::optional<QString> VersionMarkerValue(const QString& trimmedComment);
// A marker's value text as a signed 32-bit number; Exception when malformed.
std::int32_t MarkerVersion(const QString& valueText, int lineNumber);

using LineAt = std::function<QString(int index)>;
using StatementSink = std::function<void(const QString& statement)>;

// Reads lines 0..count-1 and hands each complete statement to `sink`. With a schema version
// (the update run) only statements under a marker greater than it go to the sink; without
// one (the create-new run) every statement does. A statement still open at the end is
// dropped.
void Read(int count, const LineAt& lineAt, std::optional<std::int32_t> schemaVersion,
          const StatementSink& sink);

}  // namespace ScriptReader
