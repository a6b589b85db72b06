/*
 * Checks how SQL text is searched for named parameters, which needs no database connection.
 * ScanParams turns a text into the form to be prepared, with a question mark for each parameter,
 * and a list of the names in order of appearance. The table of rows in scan_data fixes its rules
 * one by one, and scan compares both results for each row. The other tests go through TQuery,
 * which applies the same scan to the lines added to it, unless ParamCheck is off.
 */
#include <QTest>

#include "platform/db/Database.h"

class TestParamScan : public QObject {
    Q_OBJECT

private slots:
    void scan_data();
    void scan();
    void queryRescansOnEveryChange();
    void paramCheckOffSendsTextUnchanged();
    void noStatementRefused();
};

// In each row the number of question marks in "prepared" equals the number of entries in "names",
// and a name that occurs with no text still gets an empty entry.
void TestParamScan::scan_data() {
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("prepared");
    QTest::addColumn<QStringList>("names");

    QTest::newRow("no colon") << "SELECT 1"
                              << "SELECT 1" << QStringList{};
    QTest::newRow("empty") << ""
                           << "" << QStringList{};
    QTest::newRow("one parameter") << "UPDATE T SET A = :NEW"
                                   << "UPDATE T SET A = ?" << QStringList{"NEW"};
    // The characters that end a name stay in the text: the comma and the parenthesis both follow
    // their question marks.
    QTest::newRow("ended by comma and parenthesis") << "VALUES (:a,:b)"
                                                    << "VALUES (?,?)" << QStringList{"a", "b"};
    QTest::newRow("ended by semicolon") << "X = :a;"
                                        << "X = ?;" << QStringList{"a"};
    QTest::newRow("ended by blank") << ":a b"
                                    << "? b" << QStringList{"a"};
    QTest::newRow("ended by CR") << ":a\r\nb"
                                 << "?\r\nb" << QStringList{"a"};
    QTest::newRow("ended by LF") << ":a\nb"
                                 << "?\nb" << QStringList{"a"};
    // Blank, CR and LF end a name but a tab does not, so the name here is "a", a tab and "b".
    QTest::newRow("tab does not end a name") << ":a\tb c"
                                             << "? c" << QStringList{"a\tb"};
    // Once a name has begun, a further colon is part of it and does not start a second parameter.
    QTest::newRow("colon inside a name") << ":a:b"
                                         << "?" << QStringList{"a:b"};
    QTest::newRow("colon at the end: empty name") << "a:"
                                                  << "a?" << QStringList{""};
    QTest::newRow("colon before blank: empty name") << "x : y"
                                                    << "x ? y" << QStringList{""};
    // The colon of := counts as a parameter too. The name runs up to the blank, which makes it
    // "=".
    QTest::newRow("assignment") << "SET @x := 1"
                                << "SET @x ? 1" << QStringList{"="};

    // What script authors meet.
    QTest::newRow("time of day in single quotes")
        << "INSERT INTO T VALUES ('10:30:00');"
        << "INSERT INTO T VALUES ('10:30:00');" << QStringList{};
    QTest::newRow("colon in double quotes") << "SELECT \"a:b\" FROM T"
                                            << "SELECT \"a:b\" FROM T" << QStringList{};
    QTest::newRow("colon in back quotes") << "SELECT `a:b` FROM T"
                                          << "SELECT `a:b` FROM T" << QStringList{};
    // Outside quotes two colons stand for one literal colon, so a cast written with :: loses one
    // of them and gives no parameter.
    QTest::newRow("doubled colon outside quotes") << "SELECT '5'::int"
                                                  << "SELECT '5':int" << QStringList{};
    // Each pair becomes one colon, so four are needed for the driver to receive the :: of a cast.
    QTest::newRow("quadrupled colon gives a cast") << "SELECT '5'::::int"
                                                   << "SELECT '5'::int" << QStringList{};
    QTest::newRow("doubled colon inside quotes stays") << "SELECT 'a::b'"
                                                       << "SELECT 'a::b'" << QStringList{};
    // The pair is taken first and gives one colon. The third colon then starts the parameter a.
    QTest::newRow("tripled colon") << ":::a"
                                   << ":?" << QStringList{"a"};
    // A remark gets no special treatment, so its colon becomes a parameter with an empty name.
    QTest::newRow("colon in remark after semicolon")
        << "INSERT INTO T VALUES (1); -- note: x"
        << "INSERT INTO T VALUES (1); -- note? x" << QStringList{""};
    QTest::newRow("named value in remark") << "DROP TABLE T; -- see :ref"
                                           << "DROP TABLE T; -- see ?" << QStringList{"ref"};

    // One state for all three quote characters.
    QTest::newRow("double quote closes single quote") << "'it\"s :x'"
                                                      << "'it\"s ?" << QStringList{"x'"};
    // The apostrophe opens quoting that nothing closes, so the colon after it is plain text.
    QTest::newRow("apostrophe quotes the rest") << "it's :x"
                                                << "it's :x" << QStringList{};
    QTest::newRow("back quote closes double quote") << "\"a`:b"
                                                    << "\"a`?" << QStringList{"b"};

    // Quote characters in names.
    QTest::newRow("quoted name with blank") << "X = :\"my name\" AND"
                                            << "X = ? AND" << QStringList{"my name"};
    QTest::newRow("single-quoted name") << ":'n'"
                                        << "?" << QStringList{"n"};
    // A leading quote is dropped even when no closing one follows.
    QTest::newRow("leading quote only") << ":'x"
                                        << "?" << QStringList{"x"};
    // The leading quote is dropped, but the second stays, because a quote is removed at the end
    // only if it is the name's last character.
    QTest::newRow("quote inside name kept") << ":\"a\"b"
                                            << "?" << QStringList{"a\"b"};
    // The name does not begin with a quote, so neither quote is removed, though the blank between
    // them is still protected.
    QTest::newRow("quote inside unquoted name") << ":a\"b c\" d"
                                                << "? d" << QStringList{"a\"b c\""};
    // The apostrophe within the name opens quoting, so neither the blank nor the second colon ends
    // it and the name takes the whole rest.
    QTest::newRow("name opens quotes for the rest") << ":a' :b"
                                                    << "?" << QStringList{"a' :b"};
    QTest::newRow("lone quote as name") << ":'"
                                        << "?" << QStringList{""};
    QTest::newRow("three parameters in order") << ":z, :y, :x"
                                               << "?, ?, ?" << QStringList{"z", "y", "x"};
}

void TestParamScan::scan() {
    QFETCH(QString, sql);
    QFETCH(QString, prepared);
    QFETCH(QStringList, names);
    const ParamScan result = ScanParams(sql);
    QCOMPARE(result.text, prepared);
    QCOMPARE(result.names, names);
}

void TestParamScan::queryRescansOnEveryChange() {
    TQuery q;
    QVERIFY(q.ParamCheck());
    q.AddSQL(QStringLiteral("UPDATE T SET A = :a"));
    q.AddSQL(QStringLiteral("WHERE B = :b"));
    // Lines are joined with CR LF and no break follows the last one. The CR ends the name a, so
    // the parameter does not run on into the next line.
    QCOMPARE(q.SQLText(), QStringLiteral("UPDATE T SET A = :a\r\nWHERE B = :b"));
    QCOMPARE(q.PreparedText(), QStringLiteral("UPDATE T SET A = ?\r\nWHERE B = ?"));
    QCOMPARE(q.ParamNames(), (QStringList{"a", "b"}));
    q.ClearSQL();
    QCOMPARE(q.SQLText(), QString());
    QVERIFY(q.ParamNames().isEmpty());
    // An empty line still counts as a line, so the text begins with a line break before :c.
    q.AddSQL(QString());
    q.AddSQL(QStringLiteral(":c"));
    QCOMPARE(q.SQLText(), QStringLiteral("\r\n:c"));
    // Only c is listed, since ClearSQL dropped the names a and b along with the text.
    QCOMPARE(q.ParamNames(), QStringList{"c"});
}

void TestParamScan::paramCheckOffSendsTextUnchanged() {
    TQuery q;
    q.AddSQL(QStringLiteral("SELECT :a, '5'::int"));
    // With the check off, both the parameter and the doubled colon are passed on as written.
    q.SetParamCheck(false);
    QCOMPARE(q.PreparedText(), QStringLiteral("SELECT :a, '5'::int"));
    QVERIFY(q.ParamNames().isEmpty());
    q.SetParamCheck(true);
    // Turning the check back on works from the original text, without adding it again: :a becomes
    // a question mark and :: becomes a single colon.
    QCOMPARE(q.PreparedText(), QStringLiteral("SELECT ?, '5':int"));
}

// A query without any text must raise an error both when it is prepared and when it is executed
// directly.
void TestParamScan::noStatementRefused() {
    TQuery q;
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, q.Prepare());
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, q.ExecSQL());
}

QTEST_GUILESS_MAIN(TestParamScan)
#include "test_param_scan.moc"
