/*
 * Builds the date and time templates from two separators at start-up and empties them, with the
 * tag names, at exit. The templates are plain globals without locking, and Initialize can be
 * called again to rebuild them.
 */
#include "common/Constant.h"

#include <ranges>

// constinit: empty from the start without a dynamic initialiser that could run after use.
constinit QString TimeFormatPlain;
constinit QString TimeFormatPadded;
constinit QString DateFormatPlain;
constinit QString DateTimeFormatPlain;
constinit QString DateFormatPadded;
constinit QString DateTimeFormatPadded;

namespace Constant {

void Initialize(QChar dateSeparator, QChar timeSeparator) {
    const QChar d = dateSeparator;
    const QChar t = timeSeparator;
    const QString w = QStringLiteral("%w");
    const QString w2 = QStringLiteral("%02w");
    const QString w4 = QStringLiteral("%04w");
    TimeFormatPlain = w + t + w + t + w;
    TimeFormatPadded = w2 + t + w2 + t + w2;
    DateFormatPlain = w + d + w + d + w;
    DateFormatPadded = w2 + d + w2 + d + w4;
    // The combined templates copy the ones above, so those must be assigned first. With "/" and
    // ":" the padded one becomes "%02w/%02w/%04w %02w:%02w:%02w".
    DateTimeFormatPlain = DateFormatPlain + u' ' + TimeFormatPlain;
    DateTimeFormatPadded = DateFormatPadded + u' ' + TimeFormatPadded;
}

void Finalize() {
    for (QString* text : {&DateTimeFormatPadded, &DateFormatPadded, &DateTimeFormatPlain,
                          &DateFormatPlain, &TimeFormatPadded, &TimeFormatPlain})
        *text = QString();
    for (FixedText* tag : TagNameList | std::views::reverse) tag->Release();
}

}  // namespace Constant
