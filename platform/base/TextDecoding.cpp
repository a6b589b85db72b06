#include "platform/base/TextDecoding.h"

namespace {
// Stateless decoders keep a leading byte-order mark as U+FEFF instead of dropping it.
constexpr auto kFlags = QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom;
}  // namespace

QStringDecoder Utf8TextDecoder() {
    return QStringDecoder(QStringDecoder::Utf8, kFlags);
}

QStringDecoder AnsiTextDecoder() {
    return QStringDecoder("windows-1252", kFlags);
}

QString DecodeText(QByteArrayView bytes) {
    QStringDecoder decoder = bytes.isValidUtf8() ? Utf8TextDecoder() : AnsiTextDecoder();
    return decoder.decode(bytes);
}
