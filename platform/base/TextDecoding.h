#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>

// Bytes whose encoding nothing declares, as text: UTF-8 when they are valid UTF-8, Windows-1252
// otherwise, so that no byte is lost or replaced; a byte-order mark stays as a character.
QString DecodeText(QByteArrayView bytes);

// The two decoders of that rule, for text read in pieces. Both keep every byte-order mark as
// U+FEFF.
QStringDecoder Utf8TextDecoder();
QStringDecoder AnsiTextDecoder();
