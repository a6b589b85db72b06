// The product family's common values: present from the start, set up in order, released.

#include <QtTest>

#include "common/CommonUnits.h"
#include "common/Constant.h"
#include "common/Utils.h"

namespace {

// Reads the tags through the pointers in TagNameList, so the result has the list's order and shows
// what the constants hold at the time of the call, which is empty strings after the release.
QStringList TagTexts() {
    QStringList texts;
    for (const FixedText* tag : TagNameList) texts << tag->Text();
    return texts;
}

// A snapshot of the six templates: time, date, then date with time, each plain before padded. The
// expected lists in the data rows must keep this order.
QStringList Templates() {
    return {TimeFormatPlain,  TimeFormatPadded,    DateFormatPlain,
            DateFormatPadded, DateTimeFormatPlain, DateTimeFormatPadded};
}

}  // namespace

// The slots share the program's global constants, and Qt Test runs them in the order declared
// here. Those that need the templates or numbers filled call InitializeCommonUnits themselves
// rather than rely on the slot before.
class TestCommonUnits : public QObject {
    Q_OBJECT

private slots:
    // Must stay first: an earlier InitializeCommonUnits would fill the templates and HugeNegative,
    // which are expected empty and zero here.
    void fixedFromTheStart();
    void templatesFromSeparators_data();
    void templatesFromSeparators();
    void numbersSetAtStartUp();
    void singleSeparator_data();
    void singleSeparator();
    void localeSeparators();
    // Last: it releases what the others read.
    void releasedTextsAreEmpty();
};

void TestCommonUnits::fixedFromTheStart() {
    // Nothing has been set up yet: the constants hold their values, the rest is empty.
    QVERIFY(Templates().join(QString()).isEmpty());
    // QCOMPARE compares doubles with a relative tolerance, which shrinks to nothing when the
    // expected value is 0.0, so only zero passes.
    QCOMPARE(HugeNegative, 0.0);

    const QStringList expected{"$LASTUPDATE",
                               "$LASTPOLL",
                               "$LASTALARM",
                               "$TIMETAG",
                               "$REALTIME",
                               "$SETUP",
                               "$INBOX",
                               "$OUTBOX",
                               "$STATUS",
                               "$ERROR",
                               "$DDEPOKE",
                               "$DDEREQUEST",
                               "$QUALITY",
                               "$POLLSTATUS",
                               "$RXCOUNT",
                               "$RXBAD",
                               "$RXTOTAL",
                               "$TXCOUNT",
                               "$TXBAD",
                               "$PRITXCOUNT",
                               "$PRITXBAD",
                               "$ALARM",
                               "$CURRENT",
                               "$BERTGOOD",
                               "$BERTBAD",
                               "$BERTDIST",
                               "$PORT",
                               "$RXTX",
                               "$SEQNUM",
                               "$OPCODE",
                               "$RETRIES",
                               "$GOOD",
                               "$BAD",
                               "$CRC",
                               "$FAILURE_CODE",
                               "$SIGNAL_STRENGTH",
                               "$FREQUENCY_ERROR",
                               "$MODULATION",
                               "$DATA_QUALITY",
                               "$GOES_SPACECRAFT",
                               "$UPLINK_CARRIER",
                               "$ORIGINAL_LENGTH",
                               "$ACTUAL_LENGTH",
                               "$PARITY",
                               "$BUFFER_EMPTY",
                               "$BATTERY_VOLTAGE",
                               "$MUX_DATA",
                               "$NES_DATA",
                               "$BAD_DATA",
                               "$SIGNAL_NOISE",
                               "$DEMOD",
                               "$LAST_DATE",
                               "$CHANNEL",
                               "$SATID",
                               "$STATION",
                               "$INPUT",
                               "$OUTPUT",
                               "$RESULT",
                               "$RESET"};
    // Order and spelling are compared in one go. A tag added to, removed from or moved in
    // TagNameList needs the same change here, and a new count in releasedTextsAreEmpty.
    QCOMPARE(TagTexts(), expected);
    // The list walks the separate constants, not copies of them.
    QCOMPARE(TagNameList.front(), &TagLastUpdate);
    QCOMPARE(TagNameList.back(), &TagReset);
    QCOMPARE(TagFailureCode.View(), u"$FAILURE_CODE");

    // Five more characters follow the visible N/A, with the codes 0, 23, 15, 15 and 6, which makes
    // eight. A length or comparison that stopped at the embedded zero would see just the three
    // letters.
    QCOMPARE(NotAvailableText.Length(), 8);
    QVERIFY(NotAvailableText.View() != u"N/A");
    const QString codes = NotAvailableText.Text();
    QCOMPARE(codes,
             QStringLiteral("N/A") + QChar(0) + QChar(23) + QChar(15) + QChar(15) + QChar(6));
}

// From row to row only the separators change. The padded templates use %02w for every field but
// the last one of the date, which is %04w, and one space parts date and time.
void TestCommonUnits::templatesFromSeparators_data() {
    QTest::addColumn<QChar>("date");
    QTest::addColumn<QChar>("time");
    QTest::addColumn<QStringList>("templates");
    QTest::newRow("slash and colon")
        << QChar(u'/') << QChar(u':')
        << QStringList{"%w:%w:%w",       "%02w:%02w:%02w",    "%w/%w/%w",
                       "%02w/%02w/%04w", "%w/%w/%w %w:%w:%w", "%02w/%02w/%04w %02w:%02w:%02w"};
    QTest::newRow("dot and colon")
        << QChar(u'.') << QChar(u':')
        << QStringList{"%w:%w:%w",       "%02w:%02w:%02w",    "%w.%w.%w",
                       "%02w.%02w.%04w", "%w.%w.%w %w:%w:%w", "%02w.%02w.%04w %02w:%02w:%02w"};
    // Here the dot belongs to the time, where the row above has it in the date, so its role
    // follows from the argument's position and not from the character.
    QTest::newRow("dash and dot") << QChar(u'-') << QChar(u'.')
                                  << QStringList{
                                         "%w.%w.%w",          "%02w.%02w.%02w",
                                         "%w-%w-%w",          "%02w-%02w-%04w",
                                         "%w-%w-%w %w.%w.%w", "%02w-%02w-%04w %02w.%02w.%02w"};
}

void TestCommonUnits::templatesFromSeparators() {
    QFETCH(QChar, date);
    QFETCH(QChar, time);
    QFETCH(QStringList, templates);
    // Runs once per data row on the same globals, so each call has to rebuild all six templates.
    // If it filled only empty ones, the second row would still show the slashes of the first.
    InitializeCommonUnits(date, time);
    QCOMPARE(Templates(), templates);
}

void TestCommonUnits::numbersSetAtStartUp() {
    InitializeCommonUnits(u'/', u':');
    QCOMPARE(HugeNegative, -1e308);
    QCOMPARE(LargeNegative, -9e307);
}

void TestCommonUnits::singleSeparator_data() {
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("separator");  // empty: none of a single character
    QTest::newRow("en_US date") << "M/d/yy"
                                << "/";
    QTest::newRow("de_DE date") << "dd.MM.yy"
                                << ".";
    QTest::newRow("fr_CA date") << "yyyy-MM-dd"
                                << "-";
    // Between yy and M stand a dot and a space, which is two characters, so there is no single
    // separator to return.
    QTest::newRow("two characters") << "yy. M. d."
                                    << "";
    // One space parts the fields here, and a space is not reported as a separator.
    QTest::newRow("month name between") << "d MMM yyyy"
                                        << "";
    // The quotes are not part of the text between the fields, so a quoted slash counts as the one
    // character it encloses.
    QTest::newRow("quoted separator") << "d'/'M'/'yy"
                                      << "/";
    QTest::newRow("quoted word") << "HH 'h' mm"
                                 << "";
    // The space after AP does not settle the answer; the colon between h and mm is still found.
    QTest::newRow("day period first") << "AP h:mm"
                                      << ":";
    QTest::newRow("fi_FI time") << "H.mm"
                                << ".";
    QTest::newRow("one field") << "yyyy"
                               << "";
    QTest::newRow("empty") << ""
                           << "";
    // A format that ends inside a quote has no second field, and the scan must stop at its end and
    // report nothing.
    QTest::newRow("unclosed quote") << "d'"
                                    << "";
}

void TestCommonUnits::singleSeparator() {
    QFETCH(QString, format);
    QFETCH(QString, separator);
    const std::optional<QChar> found = SingleSeparator(format);
    // nullopt turns into an empty string to match the column. A found character gives a string of
    // length one, so the two outcomes cannot be confused.
    QCOMPARE(found ? QString(*found) : QString(), separator);
}

void TestCommonUnits::localeSeparators() {
    // Run by CTest once per locale, with the separators that locale must give.
    const QString expected = qEnvironmentVariable("KELDROW_EXPECTED_SEPARATORS");
    if (expected.isEmpty()) QSKIP("run for a locale of its own by CTest");
    InitializeCommonUnits();
    // The expected text holds the date separator first and the time separator second, an order the
    // two index accesses below rely on.
    QCOMPARE(QString(LocaleDateSeparator()) + LocaleTimeSeparator(), expected);
    // D and T are placeholders that occur nowhere else in the template. With "-:" expected, the
    // result is %02w-%02w-%04w %02w:%02w:%02w.
    QString padded = QStringLiteral("%02wD%02wD%04w %02wT%02wT%02w");
    padded.replace(u'D', expected[0]).replace(u'T', expected[1]);
    QCOMPARE(DateTimeFormatPadded, padded);
}

void TestCommonUnits::releasedTextsAreEmpty() {
    // Fills the templates first. Without this, the slot run on its own would find them empty from
    // the start and prove nothing about the release.
    InitializeCommonUnits(u'/', u':');
    FinalizeCommonUnits();
    for (const FixedText* tag : TagNameList) QVERIFY(tag->IsEmpty());
    // 59 is the number of tags: the list keeps its length and its pointers stay usable, and only
    // the texts are gone.
    QCOMPARE(TagTexts(), QStringList(59, QString()));
    for (const QString& text : Templates()) QVERIFY(text.isEmpty());
    QVERIFY(NotAvailableText.IsEmpty());
    QCOMPARE(NotAvailableText.Text(), QString());
}

QTEST_GUILESS_MAIN(TestCommonUnits)
#include "test_commonunits.moc"
