// Statement assembly and version gating, on lines given directly.

#include <QTest>

#include "platform/base/Exception.h"
#include "runner/ScriptReader.h"

using ScriptReader::LineKind;

namespace {

// Checks how script lines become statements and which of them a schema version lets through, with
// no window or database. Statements feeds Read from a list, by index, and collects what Read hands
// to its callback, in order; with no schema version the markers have no effect, with one they gate
// the statements. The first tables check the parts one by one: Classify, Trim, IsDropStatement,
// VersionMarkerValue and MarkerVersion. The assembly and gate tables then run whole scripts
// through Read.
QStringList Statements(const QStringList& lines, std::optional<std::int32_t> schema = {}) {
    QStringList out;
    ScriptReader::Read(
        int(lines.size()), [&](int i) { return lines[i]; }, schema,
        [&](const QString& s) { out << s; });
    return out;
}

}  // namespace

class TestScriptReader : public QObject {
    Q_OBJECT
private slots:
    void classify_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("kind");
        QTest::newRow("empty") << "" << int(LineKind::Empty);
        QTest::newRow("GO") << "GO" << int(LineKind::Go);
        QTest::newRow("go") << "go" << int(LineKind::Go);
        QTest::newRow("Go") << "Go" << int(LineKind::Go);
        // GO counts only when it is the whole trimmed line, in either case; with a semicolon or a
        // number after it, the line is ordinary statement text.
        QTest::newRow("GO; is a statement") << "GO;" << int(LineKind::Statement);
        QTest::newRow("GO with more") << "GO 5" << int(LineKind::Statement);
        QTest::newRow("comment") << "-- note" << int(LineKind::Comment);
        QTest::newRow("bare dashes") << "--" << int(LineKind::Comment);
        QTest::newRow("single dash") << "-" << int(LineKind::Statement);
        QTest::newRow("dash then text") << "-x" << int(LineKind::Statement);
        // Trim leaves U+FEFF in place, so the line does not begin with two dashes and is no
        // comment.
        QTest::newRow("BOM before comment")
            << QString(QChar(0xFEFF)) + "-- x" << int(LineKind::Statement);
    }
    void classify() {
        QFETCH(QString, line);
        QFETCH(int, kind);
        // Classify gets the line already trimmed, so an indented GO or a line of blanks would
        // reach it as "GO" or as empty text.
        QCOMPARE(int(ScriptReader::Classify(ScriptReader::Trim(line))), kind);
    }

    void trimRemovesControlCharactersOnly() {
        // Blanks and control characters go from both ends, \x01 and \x1f included, while the tab
        // between a and b stays.
        QCOMPARE(ScriptReader::Trim(QStringLiteral("\t \x01 a\tb \r\x1f")), QStringLiteral("a\tb"));
        // No-break spaces stay. QString::trimmed would remove them, and would keep \x01 in the
        // line above, so it cannot stand in for Trim.
        QCOMPARE(ScriptReader::Trim(QStringLiteral("\xa0x\xa0")), QStringLiteral("\xa0x\xa0"));
    }

    void drop_data() {
        QTest::addColumn<QString>("statement");
        QTest::addColumn<bool>("drop");
        QTest::newRow("DROP") << "DROP TABLE A;" << true;
        QTest::newRow("drop") << "drop table a;" << true;
        QTest::newRow("Drop") << "Drop table a;" << true;
        // Only the first four letters are compared, with no check that the word ends there, so
        // DROPX counts as a drop too.
        QTest::newRow("DROPX") << "DROPX;" << true;
        QTest::newRow("later DROP") << "ALTER TABLE A DROP COLUMN B;" << false;
        QTest::newRow("short") << "DRO" << false;
        // Has the length and outline of "drop", but ö is not o: ignoring case must not blur
        // letters beyond ASCII.
        QTest::newRow("non-ASCII lower") << QString::fromUtf8("dröp;") << false;
    }
    void drop() {
        QFETCH(QString, statement);
        QFETCH(bool, drop);
        QCOMPARE(ScriptReader::IsDropStatement(statement), drop);
    }

    // A statement grows line by line until a trimmed line ends in a semicolon. Its parts are
    // joined by one blank; empty lines, comment lines and GO add nothing.
    void assembly_data() {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("statements");
        QTest::newRow("example") << QStringList{"-- Drop all VQ_ Tables",
                                                "DROP TABLE VQ_VER;",
                                                "",
                                                "CREATE TABLE VQ_VER",
                                                "( VERSION INT );",
                                                "GO",
                                                "INSERT INTO VQ_VER VALUES ( 6 );"}
                                 << QStringList{"DROP TABLE VQ_VER;",
                                                "CREATE TABLE VQ_VER ( VERSION INT );",
                                                "INSERT INTO VQ_VER VALUES ( 6 );"};
        // Each line is trimmed before joining, so the tabs at the seam become one blank, while the
        // tab before B, inside a line, is kept.
        QTest::newRow("indented lines joined by one blank")
            << QStringList{"  CREATE TABLE T\t", "\t(A INT,\tB INT);"}
            << QStringList{"CREATE TABLE T (A INT,\tB INT);"};
        QTest::newRow("comment inside a statement")
            << QStringList{"CREATE TABLE T", "-- between", "(A INT);"}
            << QStringList{"CREATE TABLE T (A INT);"};
        QTest::newRow("remark stays, later lines follow it")
            << QStringList{"SELECT 1 -- one", "FROM T;"} << QStringList{"SELECT 1 -- one FROM T;"};
        QTest::newRow("GO; alone") << QStringList{"GO;"} << QStringList{"GO;"};
        // The semicolon is joined like any other part, hence the blank in "SELECT 1 ;".
        QTest::newRow("lone ; completes")
            << QStringList{"SELECT 1", ";"} << QStringList{"SELECT 1 ;"};
        QTest::newRow("lone ; alone") << QStringList{";"} << QStringList{";"};
        // Only the end of the line is looked at, so the first semicolon does not split it and both
        // pieces go out as one statement.
        QTest::newRow("two on one line") << QStringList{"A; B;"} << QStringList{"A; B;"};
        // Quotes are not tracked: the first line ends in a semicolon, so it goes out as it is, and
        // the rest of the literal becomes a second statement.
        QTest::newRow("; in quotes still ends") << QStringList{"INSERT INTO T VALUES ('a;", "b');"}
                                                << QStringList{"INSERT INTO T VALUES ('a;", "b');"};
        // Text goes out only once a semicolon completes it; CREATE TABLE X never gets one, and the
        // end of the script does not supply it.
        QTest::newRow("open statement at end dropped")
            << QStringList{"A;", "CREATE TABLE X"} << QStringList{"A;"};
        QTest::newRow("nothing but skipped lines")
            << QStringList{"", "GO", "-- c", "  "} << QStringList{};
        // With no schema version the marker's value is not read, so "x" raises no error here; with
        // one it would.
        QTest::newRow("marker lines are plain comments when creating")
            << QStringList{"-- VERSION=x", "A;"} << QStringList{"A;"};
    }
    void assembly() {
        QFETCH(QStringList, lines);
        QFETCH(QStringList, statements);
        QCOMPARE(Statements(lines), statements);
    }

    // A marker is two dashes, optional blanks or tabs, VERSION in either case, optional blanks or
    // tabs and an equals sign. The value is all that follows the first equals sign in the trimmed
    // line.
    void markerSyntax_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("marker");
        QTest::addColumn<QString>("value");
        QTest::newRow("plain") << "-- VERSION=4" << true << "4";
        QTest::newRow("no blank") << "--VERSION=4" << true << "4";
        QTest::newRow("lower case") << "-- version=4" << true << "4";
        QTest::newRow("mixed case") << "-- VeRsIoN=4" << true << "4";
        // The value keeps its leading blank. MarkerVersion accepts that, as its "leading spaces"
        // row shows.
        QTest::newRow("spaces around =") << "-- VERSION = 4" << true << " 4";
        QTest::newRow("tabs before key and =") << "--\tVERSION\t=4" << true << "4";
        // Only the first equals sign splits, so the value is "4=5"; it is still a marker, though
        // its value is not a number.
        QTest::newRow("further = in value") << "-- VERSION=4=5" << true << "4=5";
        QTest::newRow("colon") << "-- VERSION:4" << false << "";
        QTest::newRow("longer key") << "-- VERSIONS=4" << false << "";
        QTest::newRow("only blanks before =") << "--   =4" << false << "";
        // After the first two dashes the key would be "- VERSION", which does not match.
        QTest::newRow("three dashes") << "--- VERSION=4" << false << "";
        QTest::newRow("no =") << "-- VERSION 4" << false << "";
    }
    void markerSyntax() {
        QFETCH(QString, line);
        QFETCH(bool, marker);
        QFETCH(QString, value);
        const auto got = ScriptReader::VersionMarkerValue(ScriptReader::Trim(line));
        QCOMPARE(got.has_value(), marker);
        // Reading *got is valid here: the comparison above has already ended the test if a marker
        // was expected and none came.
        if (marker) QCOMPARE(*got, value);
    }

    void markerValue_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("value");
        QTest::newRow("decimal") << "4" << true << 4;
        // A leading zero does not mean octal, which would give 8.
        QTest::newRow("leading zero stays decimal") << "010" << true << 10;
        QTest::newRow("$A") << "$A" << true << 10;
        QTest::newRow("xA") << "xA" << true << 10;
        QTest::newRow("XA") << "XA" << true << 10;
        QTest::newRow("0xA") << "0xA" << true << 10;
        QTest::newRow("0Xa") << "0Xa" << true << 10;
        // Eight hex digits fill all 32 bits and are taken as a signed number, so $FFFFFFFF is -1.
        // A decimal number must fit the signed range: 2147483648 is refused below.
        QTest::newRow("eight F") << "$FFFFFFFF" << true << -1;
        QTest::newRow("minus hex") << "-$10" << true << -16;
        QTest::newRow("leading spaces") << "   7" << true << 7;
        QTest::newRow("plus") << "+7" << true << 7;
        QTest::newRow("minus") << "-7" << true << -7;
        QTest::newRow("max") << "2147483647" << true << 2147483647;
        // Written as a subtraction because 2147483648 does not fit an int, so negating it would
        // not be an int expression.
        QTest::newRow("min") << "-2147483648" << true << int(-2147483647 - 1);
        QTest::newRow("too large") << "2147483648" << false << 0;
        QTest::newRow("nine hex digits") << "$1FFFFFFFF" << false << 0;
        QTest::newRow("empty") << "" << false << 0;
        // Only blanks may come before the number; a tab is refused.
        QTest::newRow("tab first") << "\t4" << false << 0;
        QTest::newRow("sign only") << "-" << false << 0;
        QTest::newRow("prefix only") << "$" << false << 0;
        QTest::newRow("trailing text") << "4a" << false << 0;
        QTest::newRow("blank between sign and digits") << "- 4" << false << 0;
    }
    void markerValue() {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(int, value);
        if (valid) {
            QCOMPARE(ScriptReader::MarkerVersion(text, 1), value);
        } else {
            QVERIFY_THROWS_EXCEPTION(Exception, ScriptReader::MarkerVersion(text, 1));
        }
    }

    // A statement runs when the marker in force is greater than the schema version. Markers need
    // not rise: under schema 4, SIX runs (6 > 4), but TWO does not, since the later marker sets
    // the version back to 2.
    void gate_data() {
        const QStringList script{"-- history",       "BEFORE;",      "-- VERSION=4",
                                 "FOUR_A;",          "FOUR_B",       "-- VERSION=5",
                                 "SPLIT_BY_MARKER;", "-- VERSION=6", "SIX;",
                                 "-- VERSION=2",     "TWO;"};
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<int>("schema");
        QTest::addColumn<QStringList>("statements");
        QTest::newRow("0") << script << 0
                           << QStringList{"FOUR_A;", "FOUR_B SPLIT_BY_MARKER;", "SIX;", "TWO;"};
        // FOUR_B starts under marker 4 but gets its semicolon under marker 5. The marker in force
        // at the end decides, so it runs here (5 > 4), while FOUR_A does not (4 > 4 fails).
        QTest::newRow("4") << script << 4 << QStringList{"FOUR_B SPLIT_BY_MARKER;", "SIX;"};
        QTest::newRow("5") << script << 5 << QStringList{"SIX;"};
        QTest::newRow("6") << script << 6 << QStringList{};
        // Text before the first marker behaves as version 0: it runs for schema -1 (0 > -1) but
        // not in the row for schema 0.
        QTest::newRow("negative runs what precedes every marker")
            << script << -1
            << QStringList{"BEFORE;", "FOUR_A;", "FOUR_B SPLIT_BY_MARKER;", "SIX;", "TWO;"};
        QTest::newRow("marker as first line")
            << QStringList{"-- VERSION=1", "A;"} << 0 << QStringList{"A;"};
        // The statement opens under version 1 and ends with "B;" under version 0. As 0 > 0 fails,
        // nothing runs, though version 1 would have let it through.
        QTest::newRow("marker text inside a statement line is no marker")
            << QStringList{"-- VERSION=1", "A -- VERSION=9", "-- VERSION=0", "B;"} << 0
            << QStringList{};
    }
    void gate() {
        QFETCH(QStringList, lines);
        QFETCH(int, schema);
        QFETCH(QStringList, statements);
        QCOMPARE(Statements(lines, schema), statements);
    }

    void malformedMarkerStopsBeforeItsBlock() {
        QStringList seen;
        const QStringList lines{"-- VERSION=1", "A;", "-- VERSION=4x", "B;"};
        try {
            // Calls Read directly because the exception would lose the list that Statements
            // builds; seen lies outside the try block and keeps what came before the error.
            ScriptReader::Read(
                int(lines.size()), [&](int i) { return lines[i]; }, 0,
                [&](const QString& s) { seen << s; });
            QFAIL("a malformed marker was accepted");
        } catch (const Exception& e) {
            QCOMPARE(e.Message(),
                     QStringLiteral("Invalid version marker value '4x' on script line 3"));
        }
        // Read hands over each statement as soon as it is complete, so A; has already gone out
        // when the marker fails. A caller cannot count on a bad script having had no effect.
        QCOMPARE(seen, QStringList{"A;"});
    }
};

// Supplies main without an application object; the reader needs neither an event loop nor a
// window.
QTEST_APPLESS_MAIN(TestScriptReader)
#include "test_script_reader.moc"
