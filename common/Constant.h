/*
 * Holds two kinds of shared text with different lifetimes. The tag names are compile-time values,
 * readable before any code runs; the templates are empty strings until Constant::Initialize fills
 * them. Constant::Finalize empties both, and a later Initialize brings back the templates only,
 * since it does not touch the tags. The tags are inline variables, one object each for the whole
 * program, so the pointers in TagNameList mean the same objects in every file that includes this
 * header.
 */
#pragma once

// Common unit Constant: the product family's tag names and its date and time templates.

#include <QChar>
#include <QString>
#include <array>

#include "common/FixedText.h"

// The tag names, in the family's order.
inline constinit FixedText TagLastUpdate{u"$LASTUPDATE"};
// Not const, because Constant::Finalize calls Release() on the tags through TagNameList; constinit
// only guarantees the starting value.
inline constinit FixedText TagLastPoll{u"$LASTPOLL"};
inline constinit FixedText TagLastAlarm{u"$LASTALARM"};
inline constinit FixedText TagTimeTag{u"$TIMETAG"};
inline constinit FixedText TagRealTime{u"$REALTIME"};
inline constinit FixedText TagSetup{u"$SETUP"};
inline constinit FixedText TagInbox{u"$INBOX"};
inline constinit FixedText TagOutbox{u"$OUTBOX"};
// The length leaves out the literal's closing null: this array has 8 elements and the tag's
// Length() is 7.
inline constinit FixedText TagStatus{u"$STATUS"};
inline constinit FixedText TagError{u"$ERROR"};
inline constinit FixedText TagDdePoke{u"$DDEPOKE"};
inline constinit FixedText TagDdeRequest{u"$DDEREQUEST"};
inline constinit FixedText TagQuality{u"$QUALITY"};
inline constinit FixedText TagPollStatus{u"$POLLSTATUS"};
inline constinit FixedText TagRxCount{u"$RXCOUNT"};
inline constinit FixedText TagRxBad{u"$RXBAD"};
inline constinit FixedText TagRxTotal{u"$RXTOTAL"};
inline constinit FixedText TagTxCount{u"$TXCOUNT"};
inline constinit FixedText TagTxBad{u"$TXBAD"};
inline constinit FixedText TagPriTxCount{u"$PRITXCOUNT"};
inline constinit FixedText TagPriTxBad{u"$PRITXBAD"};
inline constinit FixedText TagAlarm{u"$ALARM"};
inline constinit FixedText TagCurrent{u"$CURRENT"};
inline constinit FixedText TagBertGood{u"$BERTGOOD"};
inline constinit FixedText TagBertBad{u"$BERTBAD"};
inline constinit FixedText TagBertDist{u"$BERTDIST"};
inline constinit FixedText TagPort{u"$PORT"};
inline constinit FixedText TagRxTx{u"$RXTX"};
inline constinit FixedText TagSeqNum{u"$SEQNUM"};
inline constinit FixedText TagOpCode{u"$OPCODE"};
inline constinit FixedText TagRetries{u"$RETRIES"};
inline constinit FixedText TagGood{u"$GOOD"};
// "$BAD" is also the start of "$BAD_DATA", so a prefix test would not tell the two apart; compare
// the whole text.
inline constinit FixedText TagBad{u"$BAD"};
inline constinit FixedText TagCrc{u"$CRC"};
// The text cannot be worked out from the identifier: this one has an underscore between its words,
// while "$POLLSTATUS" has none.
inline constinit FixedText TagFailureCode{u"$FAILURE_CODE"};
inline constinit FixedText TagSignalStrength{u"$SIGNAL_STRENGTH"};
inline constinit FixedText TagFrequencyError{u"$FREQUENCY_ERROR"};
inline constinit FixedText TagModulation{u"$MODULATION"};
inline constinit FixedText TagDataQuality{u"$DATA_QUALITY"};
inline constinit FixedText TagGoesSpacecraft{u"$GOES_SPACECRAFT"};
inline constinit FixedText TagUplinkCarrier{u"$UPLINK_CARRIER"};
inline constinit FixedText TagOriginalLength{u"$ORIGINAL_LENGTH"};
inline constinit FixedText TagActualLength{u"$ACTUAL_LENGTH"};
inline constinit FixedText TagParity{u"$PARITY"};
inline constinit FixedText TagBufferEmpty{u"$BUFFER_EMPTY"};
inline constinit FixedText TagBatteryVoltage{u"$BATTERY_VOLTAGE"};
inline constinit FixedText TagMuxData{u"$MUX_DATA"};
inline constinit FixedText TagNesData{u"$NES_DATA"};
inline constinit FixedText TagBadData{u"$BAD_DATA"};
inline constinit FixedText TagSignalNoise{u"$SIGNAL_NOISE"};
inline constinit FixedText TagDemod{u"$DEMOD"};
inline constinit FixedText TagLastDate{u"$LAST_DATE"};
inline constinit FixedText TagChannel{u"$CHANNEL"};
inline constinit FixedText TagSatId{u"$SATID"};
inline constinit FixedText TagStation{u"$STATION"};
inline constinit FixedText TagInput{u"$INPUT"};
inline constinit FixedText TagOutput{u"$OUTPUT"};
inline constinit FixedText TagResult{u"$RESULT"};
// A tag added to this list of declarations also needs its address in TagNameList and a higher
// array count. One left out would keep its text after Finalize, and a count larger than the
// entries would leave null pointers that Finalize dereferences.
inline constinit FixedText TagReset{u"$RESET"};

// All tag names in their order, for code that walks them.
inline constexpr std::array<FixedText*, 59> TagNameList{
    &TagLastUpdate,     &TagLastPoll,       &TagLastAlarm,    &TagTimeTag,     &TagRealTime,
    &TagSetup,          &TagInbox,          &TagOutbox,       &TagStatus,      &TagError,
    &TagDdePoke,        &TagDdeRequest,     &TagQuality,      &TagPollStatus,  &TagRxCount,
    &TagRxBad,          &TagRxTotal,        &TagTxCount,      &TagTxBad,       &TagPriTxCount,
    &TagPriTxBad,       &TagAlarm,          &TagCurrent,      &TagBertGood,    &TagBertBad,
    &TagBertDist,       &TagPort,           &TagRxTx,         &TagSeqNum,      &TagOpCode,
    &TagRetries,        &TagGood,           &TagBad,          &TagCrc,         &TagFailureCode,
    &TagSignalStrength, &TagFrequencyError, &TagModulation,   &TagDataQuality, &TagGoesSpacecraft,
    &TagUplinkCarrier,  &TagOriginalLength, &TagActualLength, &TagParity,      &TagBufferEmpty,
    &TagBatteryVoltage, &TagMuxData,        &TagNesData,      &TagBadData,     &TagSignalNoise,
    &TagDemod,          &TagLastDate,       &TagChannel,      &TagSatId,       &TagStation,
    &TagInput,          &TagOutput,         &TagResult,       &TagReset};

// Date and time templates, empty until Constant::Initialize builds them. "%w", "%02w" and
// "%04w" are placeholders of the family's own formatting; nothing here expands them.
extern QString TimeFormatPlain;
// With ":" as the separator this is "%02w:%02w:%02w", where the plain form is "%w:%w:%w".
extern QString TimeFormatPadded;
// With "/" as the separator this is "%w/%w/%w".
extern QString DateFormatPlain;
// The plain date, one space, then the plain time.
extern QString DateTimeFormatPlain;
// Only the last field is four wide: "/" gives "%02w/%02w/%04w".
extern QString DateFormatPadded;
// The padded date, one space, then the padded time; the date and time parts keep their own
// separators.
extern QString DateTimeFormatPadded;

namespace Constant {
// Builds the templates from the locale's date and time separators.
void Initialize(QChar dateSeparator, QChar timeSeparator);
// Empties the templates, last declared first, then the tag names, last first.
void Finalize();
}  // namespace Constant
