#pragma once

// The integer read of the one-value query: one table of cases for every database the tests
// reach. A row that only one database can hold, or on which the drivers differ, names it.

#include <QTest>

#include "tests/db/DbSteps.h"

enum class Engine { Sqlite, Postgres };

namespace integer_read {

enum class On { Both, Sqlite, Postgres };

struct Case {
    const char* tag;
    const char* column;
    QStringList values;
    bool max;  // SELECT MAX(V) rather than SELECT V
    Read outcome;
    int expected;
    On on = On::Both;
};

inline const std::vector<Case>& Cases() {
    constexpr int kMin = -2147483647 - 1;
    static const std::vector<Case> cases{
        {"INTEGER max", "INTEGER", {"4", "6", "5"}, true, Read::Value, 6},
        {"INTEGER negative", "INTEGER", {"-7"}, false, Read::Value, -7},
        {"INTEGER NULL", "INTEGER", {"NULL"}, false, Read::Value, 0},
        // SQLite keeps 64 bits in any INTEGER column; PostgreSQL refuses the INSERT.
        {"INTEGER beyond 32 bits",
         "INTEGER",
         {"3000000000"},
         false,
         Read::DatabaseError,
         0,
         On::Sqlite},
        {"SMALLINT", "SMALLINT", {"-3"}, false, Read::Value, -3},
        {"BIGINT top", "BIGINT", {"2147483647"}, false, Read::Value, 2147483647},
        {"BIGINT above the top", "BIGINT", {"2147483648"}, false, Read::DatabaseError, 0},
        {"BIGINT bottom", "BIGINT", {"-2147483648"}, false, Read::Value, kMin},
        {"BIGINT below the bottom", "BIGINT", {"-2147483649"}, false, Read::DatabaseError, 0},
        // A schema version kept in a FLOAT column must not read as 0.
        {"FLOAT max of whole numbers", "FLOAT", {"4", "6"}, true, Read::Value, 6},
        {"FLOAT rounds up", "FLOAT", {"5.5"}, false, Read::Value, 6},
        {"FLOAT rounds down", "FLOAT", {"5.4"}, false, Read::Value, 5},
        {"FLOAT negative rounds away", "FLOAT", {"-5.5"}, false, Read::Value, -6},
        {"FLOAT NULL", "FLOAT", {"NULL"}, false, Read::Value, 0},
        // Half away from zero: each end's half rounds out of the range.
        {"FLOAT below the top half", "FLOAT", {"2147483647.4"}, false, Read::Value, 2147483647},
        {"FLOAT top half", "FLOAT", {"2147483647.5"}, false, Read::DatabaseError, 0},
        {"FLOAT above the bottom half", "FLOAT", {"-2147483648.4"}, false, Read::Value, kMin},
        {"FLOAT bottom half", "FLOAT", {"-2147483648.5"}, false, Read::DatabaseError, 0},
        {"REAL rounds down", "REAL", {"2.25"}, false, Read::Value, 2},
        {"DOUBLE from text literal", "DOUBLE", {"'6.0'"}, true, Read::Value, 6, On::Sqlite},
        {"DECIMAL rounds", "DECIMAL(10,2)", {"2.50"}, false, Read::Value, 3},
        {"DECIMAL negative", "DECIMAL(10,2)", {"-2.50"}, false, Read::Value, -3},
        {"DECIMAL whole", "DECIMAL(10,2)", {"7"}, false, Read::Value, 7},
        {"DECIMAL NULL", "DECIMAL(10,2)", {"NULL"}, false, Read::Value, 0},
        {"DECIMAL above the bottom half",
         "DECIMAL(12,1)",
         {"-2147483648.4"},
         false,
         Read::Value,
         kMin},
        {"DECIMAL bottom half", "DECIMAL(12,1)", {"-2147483648.5"}, false, Read::DatabaseError, 0},
        {"DECIMAL top half", "DECIMAL(12,1)", {"2147483647.5"}, false, Read::DatabaseError, 0},
        // SQLite stores what it is given; PostgreSQL refuses the INSERT.
        {"DECIMAL holding text fails",
         "DECIMAL(10,2)",
         {"'abc'"},
         false,
         Read::DatabaseError,
         0,
         On::Sqlite},
        {"NUMERIC max", "NUMERIC", {"4", "6"}, true, Read::Value, 6},
        {"text leading zero", "VARCHAR(10)", {"'010'"}, false, Read::Value, 10},
        {"text hexadecimal", "VARCHAR(10)", {"'$A'"}, false, Read::Value, 10},
        {"TEXT column hexadecimal", "TEXT", {"'$A'"}, false, Read::Value, 10},
        {"text with fraction fails", "VARCHAR(10)", {"'6.0'"}, false, Read::OtherError, 0},
        {"text malformed fails", "VARCHAR(10)", {"'abc'"}, false, Read::OtherError, 0},
        {"text NULL fails", "VARCHAR(10)", {"NULL"}, false, Read::OtherError, 0},
        {"DATE fails", "DATE", {"'2020-01-02'"}, false, Read::DatabaseError, 0},
        // The SQLite3 driver reports the maximum over no row as text, so it fails rather than
        // reading 0; the reading that tells NULL gives nothing on both. psqlodbc reports a NULL
        // of the column's type.
        {"max of no row", "INTEGER", {}, true, Read::OtherError, 0, On::Sqlite},
        {"max of no row", "INTEGER", {}, true, Read::Value, 0, On::Postgres},
    };
    return cases;
}

}  // namespace integer_read

// The rows of the table that `engine` runs.
inline void AddIntegerReadRows(Engine engine) {
    using namespace integer_read;
    QTest::addColumn<QString>("column");
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<QString>("select");
    QTest::addColumn<Read>("outcome");
    QTest::addColumn<int>("expected");
    const On mine = engine == Engine::Sqlite ? On::Sqlite : On::Postgres;
    for (const Case& c : Cases()) {
        if (c.on != On::Both && c.on != mine) continue;
        QTest::newRow(c.tag) << QString::fromLatin1(c.column) << c.values
                             << (c.max ? QStringLiteral("SELECT MAX(V) FROM T")
                                       : QStringLiteral("SELECT V FROM T"))
                             << c.outcome << c.expected;
    }
}

// The current row on an open database: table T of the row's column and values, then the read.
inline void CheckIntegerRead(const TSession& s, const TDatabase& db) {
    QFETCH(QString, column);
    QFETCH(QStringList, values);
    QFETCH(QString, select);
    QFETCH(Read, outcome);
    QFETCH(int, expected);
    RunStatement(s, db, QStringLiteral("DROP TABLE IF EXISTS T"));
    RunStatement(s, db, QStringLiteral("CREATE TABLE T (V %1)").arg(column));
    for (const QString& v : values)
        RunStatement(s, db, QStringLiteral("INSERT INTO T VALUES (%1)").arg(v));
    try {
        const auto value = ReadOneValue(s, db, select);
        QVERIFY(value.has_value());
        QCOMPARE(outcome, Read::Value);
        QCOMPARE(*value, expected);
    } catch (const EDatabaseError& e) {
        QVERIFY2(outcome == Read::DatabaseError, qPrintable(e.Message()));
    } catch (const Exception& e) {
        QVERIFY2(outcome == Read::OtherError, qPrintable(e.Message()));
    }

    // The reading that tells NULL: nothing for a NULL of any type, else the same outcome.
    const bool null = values == QStringList{QStringLiteral("NULL")} ||
                      (values.isEmpty() && select.startsWith(QLatin1String("SELECT MAX")));
    TQuery q;
    q.SetSessionName(s.SessionName());
    q.SetDatabaseName(db.DatabaseName());
    q.AddSQL(select);
    q.Open();
    QVERIFY(!q.Eof());
    try {
        const std::optional<std::int32_t> value = q.FieldAsIntegerOrNull(0);
        if (null) {
            QVERIFY(!value.has_value());
        } else {
            QCOMPARE(outcome, Read::Value);
            QCOMPARE(value, std::optional<std::int32_t>(expected));
        }
    } catch (const EDatabaseError& e) {
        QVERIFY2(!null && outcome == Read::DatabaseError, qPrintable(e.Message()));
    } catch (const Exception& e) {
        QVERIFY2(!null && outcome == Read::OtherError, qPrintable(e.Message()));
    }
}
