/*
 * Runs DecodeText over a table of byte strings and compares the text, then encodes that text with
 * the encoding the row names and expects the original bytes back. The rows fix the choice between
 * two encodings: input that is valid UTF-8 throughout is read as UTF-8, and a single bad sequence
 * turns the whole input into Windows-1252. The utf8 column serves only the way back.
 */
#include <QStringEncoder>
#include <QTest>

#include "platform/base/TextDecoding.h"

class TestTextDecoding : public QObject {
    Q_OBJECT

private slots:
    void decode_data();
    void decode();
};

void TestTextDecoding::decode_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("utf8");

    QTest::newRow("empty") << QByteArray() << QString() << true;
    QTest::newRow("UTF-8") << QByteArray("Estaci\xC3\xB3n \xE2\x82\xAC")
                           << QStringLiteral("Estaci\u00F3n \u20AC") << true;
    QTest::newRow("UTF-8 outside the Basic Multilingual Plane")
        << QByteArray("\xF0\x9F\x9A\x89") << QStringLiteral("\U0001F689") << true;
    QTest::newRow("byte-order mark stays")
        << QByteArray("\xEF\xBB\xBFx") << QStringLiteral("\uFEFFx") << true;
    // The length 3 is given because a plain char pointer would end the array at the NUL and lose
    // the 'b'.
    QTest::newRow("NUL stays") << QByteArray("a\0b", 3) << QStringView(u"a\0b", 3).toString()
                               << true;
    QTest::newRow("one invalid byte makes all Windows-1252")
        << QByteArray("\xC3\xB3 \xF3") << QStringLiteral("\u00C3\u00B3 \u00F3") << false;
    // The five bytes Windows-1252 leaves undefined become the C1 controls, so none is lost.
    QTest::newRow("Windows-1252 above 0x7F")
        << QByteArray("\x80\x81\x8D\x8F\x90\x9D\x9F")
        << QStringLiteral("\u20AC\u0081\u008D\u008F\u0090\u009D\u0178") << false;
    QTest::newRow("overlong form is no UTF-8")
        << QByteArray("\xC0\xAF") << QStringLiteral("\u00C0\u00AF") << false;
    // Read loosely, ED A0 80 would be the lone surrogate U+D800. As Windows-1252 the last byte,
    // 80, is the euro sign.
    QTest::newRow("encoded surrogate is no UTF-8")
        << QByteArray("\xED\xA0\x80") << QStringLiteral("\u00ED\u00A0\u20AC") << false;
}

void TestTextDecoding::decode() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QFETCH(bool, utf8);
    const QString decoded = DecodeText(bytes);
    QCOMPARE(decoded, text);
    // Encoding it back as it was decoded gives the bytes: nothing was lost or replaced.
    QStringEncoder encoder(utf8 ? "UTF-8" : "windows-1252", QStringEncoder::Flag::Stateless);
    QCOMPARE(QByteArray(encoder.encode(decoded)), bytes);
}

QTEST_GUILESS_MAIN(TestTextDecoding)
#include "test_text_decoding.moc"
