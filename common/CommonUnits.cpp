#include "common/CommonUnits.h"

#include <QLocale>
#include <QString>

#include "common/Chronos.h"
#include "common/Constant.h"
#include "common/MiscUtil.h"
#include "common/PScan.h"
#include "common/QueryDate.h"
#include "common/Utils.h"

namespace {

bool IsFieldLetter(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// Day, month, year, hour, minute, second and millisecond written as numbers; "ddd" and
// "MMM" are names, "AP" the day period.
bool IsNumericField(QChar letter, qsizetype count) {
    switch (letter.unicode()) {
        case u'd':
        case u'M':
            return count <= 2;
        case u'y':
        case u'h':
        case u'H':
        case u'm':
        case u's':
        case u'z':
            return true;
        default:
            return false;
    }
}

}  // namespace

std::optional<QChar> SingleSeparator(QStringView format) {
    // The separator is all that stands between the first two numeric fields, names and
    // quoted text included ("d MMM yyyy" has none). Fields are runs of one ASCII letter;
    // text in single quotes is literal, "''" stands for a quote.
    QString between;
    bool afterFirst = false;
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format[i];
        if (c == u'\'') {
            ++i;
            if (i < format.size() && format[i] == u'\'') {
                between += u'\'';
                ++i;
                continue;
            }
            for (; i < format.size(); ++i) {
                if (format[i] != u'\'') {
                    between += format[i];
                } else if (i + 1 < format.size() && format[i + 1] == u'\'') {
                    between += u'\'';
                    ++i;
                } else {
                    break;
                }
            }
            ++i;  // the closing quote
            continue;
        }
        qsizetype count = 1;
        if (IsFieldLetter(c)) {
            while (i + count < format.size() && format[i + count] == c) ++count;
        }
        if (IsFieldLetter(c) && IsNumericField(c, count)) {
            if (afterFirst) return between.size() == 1 ? std::optional(between[0]) : std::nullopt;
            afterFirst = true;
        } else if (afterFirst) {
            between += format.mid(i, count);
        }
        i += count;
    }
    return std::nullopt;
}

QChar LocaleDateSeparator() {
    return SingleSeparator(QLocale::system().dateFormat(QLocale::ShortFormat)).value_or(u'/');
}

QChar LocaleTimeSeparator() {
    return SingleSeparator(QLocale::system().timeFormat(QLocale::ShortFormat)).value_or(u':');
}

void InitializeCommonUnits(QChar dateSeparator, QChar timeSeparator) {
    // PScan, Chronos, MiscUtil and QueryDate have nothing to set up.
    Constant::Initialize(dateSeparator, timeSeparator);
    Utils::Initialize();
}

void InitializeCommonUnits() {
    InitializeCommonUnits(LocaleDateSeparator(), LocaleTimeSeparator());
}

void FinalizeCommonUnits() {
    Utils::Finalize();
    Constant::Finalize();
}
