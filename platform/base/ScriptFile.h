#pragma once

// A script file's bytes as text the panes hold: a NUL ends the text; CR LF, a lone CR and a
// lone LF each end a line and become LF; UTF-8 when the bytes are valid UTF-8, Windows-1252
// otherwise, so no byte is lost; a byte-order mark stays as the first character.

#include <QByteArrayView>
#include <QString>
#include <optional>

// Files are read, and decoded, in pieces of this many bytes.
inline constexpr qsizetype ScriptReadChunk = 1 << 20;

// The text of the file at `path`, or nothing when it would be longer than `capacity` UTF-16
// code units; only the text, never the whole file, is held at once. Raises Exception
// "Cannot open file \"path\". reason" or "Cannot read file \"path\". reason".
std::optional<QString> ReadScriptFile(const QString& path, qsizetype capacity);

// The same reading of bytes held in memory, in pieces of `chunk` bytes as a file is read; the
// text does not depend on `chunk`.
QString DecodeScriptBytes(QByteArrayView bytes, qsizetype chunk = ScriptReadChunk);

// CR LF and a lone CR become LF.
QString UnifyBreaks(QString text);
