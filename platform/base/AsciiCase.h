#pragma once

// Letter case as the keyword and name tests take it: the ASCII letters only, so that no locale
// and no other script changes what a keyword or a stored name is.

#include <QChar>
#include <QLatin1StringView>
#include <QString>
#include <QStringView>

inline QChar AsciiUpper(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') ? QChar(u - 'a' + 'A') : c;
}

inline QChar AsciiLower(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 'A' && u <= 'Z') ? QChar(u - 'A' + 'a') : c;
}

inline QString AsciiUpper(QString text) {
    for (QChar& c : text) c = AsciiUpper(c);
    return text;
}

inline QString AsciiLower(QString text) {
    for (QChar& c : text) c = AsciiLower(c);
    return text;
}

// Whether `text`, its ASCII letters upper-cased, reads `upper`.
inline bool EqualsAsciiUpper(QStringView text, QLatin1StringView upper) {
    if (text.size() != upper.size()) return false;
    for (qsizetype i = 0; i < text.size(); ++i)
        if (AsciiUpper(text[i]) != QLatin1Char(upper[i])) return false;
    return true;
}
