#pragma once

// Start-up and exit of the product family's common units, in an order of our own choosing:
// C++ leaves the order of dynamic initialisation across files unspecified, so the units hold
// only constant-initialised values and do their work when these functions are called.

#include <QChar>
#include <QStringView>
#include <optional>

// The separator that a date or time format of QLocale puts between its first two numeric
// fields, when it is a single character: "dd.MM.yy" gives "."; "yy. M. d." and
// "d MMM yyyy" give none.
std::optional<QChar> SingleSeparator(QStringView format);

// The current locale's separators ("/" and ":" when it gives none of a single character),
// read from the short date and time formats of QLocale::system(): Qt takes the locale from
// LC_ALL, LC_TIME or LANG and its formats from CLDR, so this works without the C library's
// locale being set up and whether or not the locale is installed for the C library.
QChar LocaleDateSeparator();
QChar LocaleTimeSeparator();

// Sets up the units in their order: PScan, Chronos, MiscUtil, QueryDate, Constant, Utils.
void InitializeCommonUnits(QChar dateSeparator, QChar timeSeparator);
// The same with the current locale's separators.
void InitializeCommonUnits();
// Releases them in the reverse order.
void FinalizeCommonUnits();
