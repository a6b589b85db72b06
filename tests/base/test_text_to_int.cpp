/*
 * Checks the conversion of text to a 32-bit integer in its two forms: TryTextToInt, which gives an
 * empty optional for malformed text, and TextToInt, which raises an Exception that quotes the
 * text. The table fixes the grammar: leading spaces, one optional sign, an optional hexadecimal
 * prefix, then digits up to the very end. On rows marked invalid the value column is a filler and
 * is not compared.
 */
#include <QTest>

#include "platform/base/Exception.h"
#include "platform/base/TextToInt.h"

class TestTextToInt : public QObject {
    Q_OBJECT

private slots:
    void convert_data();
    void convert();
    void malformedRaises();
};

void TestTextToInt::convert_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("value");

    QTest::newRow("plain") << "42" << true << 42;
    QTest::newRow("leading zero stays decimal") << "010" << true << 10;
    QTest::newRow("leading spaces") << "   7" << true << 7;
    QTest::newRow("plus") << "+5" << true << 5;
    QTest::newRow("minus") << "-5" << true << -5;
    QTest::newRow("decimal max") << "2147483647" << true << 2147483647;
    // 2147483648 alone does not fit an int, so the minimum is built from -2147483647.
    QTest::newRow("decimal min") << "-2147483648" << true << int(-2147483647 - 1);
    QTest::newRow("dollar hex") << "$A" << true << 10;
    QTest::newRow("x hex") << "xA" << true << 10;
    QTest::newRow("X hex") << "XA" << true << 10;
    QTest::newRow("0x hex") << "0xA" << true << 10;
    QTest::newRow("0X hex lower digits") << "0Xa" << true << 10;
    QTest::newRow("eight F is -1") << "$FFFFFFFF" << true << -1;
    // The digits are first taken as a 32-bit pattern, which is -1, and the sign then negates that
    // to 1.
    QTest::newRow("minus hex negates pattern") << "-$FFFFFFFF" << true << 1;
    QTest::newRow("hex min pattern") << "$80000000" << true << int(-2147483647 - 1);
    // The limit is on the value, not on the number of digits: this has nine digits and passes,
    // while $100000000 below also has nine and needs a 33rd bit.
    QTest::newRow("hex leading zeros beyond eight digits") << "$000000001" << true << 1;
    QTest::newRow("signed hex") << "-0x10" << true << -16;

    QTest::newRow("empty") << "" << false << 0;
    QTest::newRow("only spaces") << "   " << false << 0;
    QTest::newRow("leading tab") << "\t5" << false << 0;
    QTest::newRow("trailing space") << "5 " << false << 0;
    QTest::newRow("sign without digits") << "-" << false << 0;
    QTest::newRow("space after sign") << "- 5" << false << 0;
    QTest::newRow("two signs") << "+-5" << false << 0;
    QTest::newRow("text after digits") << "4a" << false << 0;
    QTest::newRow("hex digit in decimal") << "1F" << false << 0;
    QTest::newRow("prefix without digits") << "$" << false << 0;
    QTest::newRow("0x without digits") << "0x" << false << 0;
    QTest::newRow("decimal overflow") << "2147483648" << false << 0;
    QTest::newRow("decimal underflow") << "-2147483649" << false << 0;
    QTest::newRow("hex over 32 bits") << "$100000000" << false << 0;
    QTest::newRow("sign after prefix") << "$-5" << false << 0;
    QTest::newRow("fraction") << "6.0" << false << 0;
    // U+0665 is a decimal digit to Unicode, but only the ASCII digits are accepted.
    QTest::newRow("non-ASCII digit") << QString::fromUtf8("\u0665") << false << 0;
}

void TestTextToInt::convert() {
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(int, value);
    const auto result = TryTextToInt(text);
    QCOMPARE(result.has_value(), valid);
    if (valid) QCOMPARE(*result, value);
}

void TestTextToInt::malformedRaises() {
    try {
        TextToInt(QStringLiteral("12x"));
        QFAIL("no exception");
    } catch (const Exception& e) {
        QCOMPARE(e.Message(), QStringLiteral("'12x' is not a valid integer value"));
    }
}

QTEST_GUILESS_MAIN(TestTextToInt)
#include "test_text_to_int.moc"
