#include "TextDecoding.h"

#include <QStringDecoder>

QString DecodeText(QByteArrayView bytes) {
    // Stateless decoders keep a leading byte-order mark as U+FEFF instead of dropping it.
    constexpr auto flags =
        QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom;
    QStringDecoder decoder = bytes.isValidUtf8() ? QStringDecoder(QStringDecoder::Utf8, flags)
                                                 : QStringDecoder("windows-1252", flags);
    return decoder.decode(bytes);
}
