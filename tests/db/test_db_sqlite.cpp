// The database layer against the real SQLite3 ODBC driver, through data sources in a private
// ODBCINI.

#include <QFile>
#include <QTest>

#include "platform/db/Database.h"
#include "tests/db/DbSteps.h"
#include "tests/db/IntegerRead.h"
#include "tests/support/OdbcFixture.h"

// Each test builds its own TempOdbcIni, adds data sources to it, and then opens a TSession and
// TDatabase pair, mostly through ConnectAs. The ini is declared before the session and database,
// so it outlives them. Tests that must see what reached the file read it back through a
// CheckConnection instead of the layer under test.
class TestDbSqlite : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { KeepOdbcDriversLoaded(); }
    // Qt Test calls this before each test function and again before each data row, so two rows of
    // one test get different names, such as lite1 and then lite2.
    void init() { lite_ = QStringLiteral("lite%1").arg(++dataSources_); }
    void aliasListingInDriverManagerOrder();
    void aliasListingEmpty();
    void aliasNamesOutsideAscii_data();
    void aliasNamesOutsideAscii();
    void sessionNaming();
    void databaseNaming();
    void connectDisconnectConnectAnother();
    void anyUserAndPasswordOpenSqlite();
    void unknownAliasRaises();
    void closingAndFreeing();
    void queryRunsOnTheOpenConnection();
    void queryNeedsAnOpenDatabase();
    void withoutKeepConnectionTheLastQueryCloses();
    void missingParameterValue_data();
    void missingParameterValue();
    void rejectionAtPrepareComesFirst();
    void rejectedStatementRaises();
    void eachQueryStartsClean();
    void integerRead_data();
    void integerRead();
    void noRowIsEof();
    void nonAsciiRoundTrip_data();
    void nonAsciiRoundTrip();

private:
    // A new name for every test and row (see KeepOdbcDriversLoaded).
    QString lite_;
    // Qt Test runs the whole suite on one object, so the count carries over from test to test and
    // a name does not come back within a run.
    int dataSources_ = 0;
};

// The names are added in an order that no sort would give, with or without regard to case. The
// expected list keeps that order and puts the user data sources before the system ones.
void TestDbSqlite::aliasListingInDriverManagerOrder() {
    TempOdbcIni ini;
    ini.AddSqlite(QStringLiteral("zeta"));
    ini.AddSqlite(QStringLiteral("alpha"));
    ini.AddSqlite(QStringLiteral("Mid"));
    ini.AddSystemSqlite(QStringLiteral("sysB"));
    ini.AddSystemSqlite(QStringLiteral("sysA"));
    // The stale entry shows that the listing replaces what the caller's list held instead of
    // appending to it.
    QStringList list{QStringLiteral("stale entry")};
    Sessions::Default().GetAliasNames(list);
    QCOMPARE(list, (QStringList{"zeta", "alpha", "Mid", "sysB", "sysA"}));
    // The test does not open the default session itself, yet it must be active once the aliases
    // have been listed.
    QVERIFY(Sessions::Default().Active());
}

// With no user data source in the ini, the list holds just the system one, and the stale entry is
// gone.
void TestDbSqlite::aliasListingEmpty() {
    TempOdbcIni ini;
    ini.AddSystemSqlite(QStringLiteral("onlySystem"));
    QStringList list{QStringLiteral("stale entry")};
    Sessions::Default().GetAliasNames(list);
    QCOMPARE(list, QStringList{"onlySystem"});
}

void TestDbSqlite::aliasNamesOutsideAscii_data() {
    // The names as odbc.ini holds them; the names listed; the data source each listed name
    // reaches, by its place among the names.
    QTest::addColumn<QList<QByteArray>>("names");
    // Holds one entry for each name in the ini, in the same order, even where two entries decode
    // to the same text.
    QTest::addColumn<QStringList>("listed");
    // Entry i is the index in "names" of the data source that listed name i must open. {0, 0}
    // means that both listed names open the first data source.
    QTest::addColumn<QList<int>>("reached");
    // The byte literals are split because a \x escape takes in every hex digit that follows.
    // Without the break after \xAF, the "c" would become part of the escape, and likewise the "d"
    // after \xB8.
    QTest::newRow("UTF-8") << QList<QByteArray>{"Estaci\xC3\xB3n Norte", "Plain ASCII",
                                                "\xC3\x9Cn\xC3\xAF"
                                                "c\xC3\xB8"
                                                "d\xC3\xA9 "
                                                "St\xC3\xA4tion"}
                           << QStringList{QStringLiteral("Estaci\u00F3n Norte"),
                                          QStringLiteral("Plain ASCII"),
                                          QStringLiteral("\u00DCn\u00EFc\u00F8"
                                                         "d\u00E9 "
                                                         "St\u00E4tion")}
                           << QList<int>{0, 1, 2};
    // Four UTF-8 bytes make one character here, which a QString stores as two UTF-16 units, so
    // code that assumes one unit for each character would fail on this row.
    QTest::newRow("outside the Basic Multilingual Plane")
        << QList<QByteArray>{"Station \xF0\x9F\x9A\x89"}
        << QStringList{QStringLiteral("Station \U0001F689")} << QList<int>{0};
    // Not UTF-8: every byte is one character, the five that Windows-1252 leaves undefined too.
    QTest::newRow("Windows-1252") << QList<QByteArray>{"Estaci\xF3n Sur", "Gr\xFC\xDF \x80\x81"}
                                  << QStringList{QStringLiteral("Estaci\u00F3n Sur"),
                                                 QStringLiteral("Gr\u00FC\u00DF \u20AC\u0081")}
                                  << QList<int>{0, 1};
    // Two spellings of one text list alike; the name connects to the first listed.
    QTest::newRow("UTF-8 and Windows-1252 of one text")
        << QList<QByteArray>{"Caf\xC3\xA9", "Caf\xE9"}
        << QStringList{QStringLiteral("Caf\u00E9"), QStringLiteral("Caf\u00E9")}
        << QList<int>{0, 0};
}

// Checks the names in two steps: first that they list as the expected text, then that connecting
// by the listed text reaches the right data source. The second step marks the files through the
// layer and reads the marks back separately.
void TestDbSqlite::aliasNamesOutsideAscii() {
    QFETCH(QList<QByteArray>, names);
    QFETCH(QStringList, listed);
    QFETCH(QList<int>, reached);
    TempOdbcIni ini;
    QStringList files;
    // AddSqliteBytes writes the name as raw bytes and gives back the database file, so files[n]
    // belongs to names[n].
    for (const QByteArray& name : names) files << ini.AddSqliteBytes(name);
    QStringList list;
    Sessions::Default().GetAliasNames(list);
    QCOMPARE(list, listed);

    // A statement through each listed name leaves its mark in that data source's file.
    for (qsizetype i = 0; i < list.size(); ++i) {
        // Session and database are made anew on each pass. Both are gone at its end, which frees
        // the name OutsideAscii for the next pass.
        TSession s;
        TDatabase db;
        ConnectAs(s, db, QStringLiteral("OutsideAscii"), list[i], {}, {});
        RunStatement(s, db, QStringLiteral("CREATE TABLE REACHED_%1 (X INTEGER)").arg(i));
    }
    // Works out which marks each file should hold. With reached {0, 0}, file 0 expects REACHED_0
    // and REACHED_1, while file 1 expects none, which shows that the second data source was not
    // opened.
    for (qsizetype file = 0; file < files.size(); ++file) {
        QStringList marks;
        for (qsizetype i = 0; i < reached.size(); ++i)
            if (reached[i] == file) marks << QStringLiteral("REACHED_%1").arg(i);
        // The file is opened for checking under a second, plain ASCII alias, for example
        // lite5check0, so the check does not depend on the name decoding that is being tested.
        const QString check = QStringLiteral("%1check%2").arg(lite_).arg(file);
        ini.AddSqliteBytes(check.toUtf8(), files[file]);
        CheckConnection connection(check);
        // The query sorts by name and the marks are built by rising index. The two orders agree as
        // long as the index has one digit, since REACHED_10 would sort before REACHED_2.
        QCOMPARE(connection.Rows(QStringLiteral("SELECT name FROM sqlite_master ORDER BY name")),
                 marks);
    }
}

void TestDbSqlite::sessionNaming() {
    // An empty name finds the default session, which is why a database or query with no session
    // name belongs to it.
    QCOMPARE(Sessions::Find(QString()), &Sessions::Default());
    QCOMPARE(Sessions::Default().SessionName(), QStringLiteral("Default"));
    // The default session's name counts as taken, so another session cannot claim it.
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, TSession().SetSessionName(QStringLiteral("Default")));

    // A new session has no name and is closed. It can be found by name only after SetSessionName.
    TSession a;
    QVERIFY(a.SessionName().isEmpty());
    QVERIFY(!a.Active());
    a.SetSessionName(QStringLiteral("NamingA"));
    a.SetSessionName(QStringLiteral("NamingA"));  // the name it bears is accepted again
    QCOMPARE(Sessions::Find(QStringLiteral("NamingA")), &a);
    // Session names are looked up without regard to case, so names that differ only in case would
    // clash.
    QCOMPARE(Sessions::Find(QStringLiteral("namingA")), &a);
    QCOMPARE(Sessions::Find(QStringLiteral("NoSuchSession")), nullptr);

    {
        TSession b;
        try {
            // Differs from NamingA only in case, so it must be refused, and the message must quote
            // the name as the caller wrote it.
            b.SetSessionName(QStringLiteral("NAMINGA"));
            QFAIL("a second session took a name in use");
        } catch (const EDatabaseError& e) {
            QVERIFY2(e.Message().contains(QStringLiteral("NAMINGA")), qPrintable(e.Message()));
        }
        // A refused name leaves the session as it was, still unnamed and free to take another
        // name.
        QVERIFY(b.SessionName().isEmpty());
        b.SetSessionName(QStringLiteral("NamingB"));
    }
    // A freed session leaves the list and its name is free again.
    QCOMPARE(Sessions::Find(QStringLiteral("NamingB")), nullptr);
    TSession c;
    // Succeeds only if destroying b at the end of the block above gave the name back.
    c.SetSessionName(QStringLiteral("NamingB"));

    a.Open();
    QVERIFY(a.Active());
    // While the session is open, even its own name is refused, although the same call is accepted
    // on a closed session.
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, a.SetSessionName(QStringLiteral("NamingA")));
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, a.SetSessionName(QStringLiteral("Other")));
    QCOMPARE(a.SessionName(), QStringLiteral("NamingA"));
    a.Open();  // already open: nothing
    a.Close();
    a.Close();  // already closed: nothing
    // Closing lifts the ban on naming, even after Close has been called twice.
    a.SetSessionName(QStringLiteral("NamingA"));
}

// Covers which names may be set while the database is connected and which must wait until it is
// closed.
void TestDbSqlite::databaseNaming() {
    TempOdbcIni ini;
    ini.AddSqlite(QStringLiteral("one"));
    TSession s;
    TDatabase db;
    QVERIFY(!db.Connected());
    QVERIFY(db.Params().isEmpty());
    QVERIFY(db.SessionName().isEmpty());  // the default session
    ConnectAs(s, db, QStringLiteral("DbNaming"), QStringLiteral("one"), {}, {});
    db.SetDatabaseName(QStringLiteral("one"));  // the same name changes nothing
    QVERIFY(db.Connected());
    // A different name is refused while connected, and the old one stays in place, as the check of
    // DatabaseName shows.
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, db.SetDatabaseName(QStringLiteral("two")));
    // Unlike the database name, the session name is refused while connected even when it is
    // unchanged.
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, db.SetSessionName(QStringLiteral("DbNaming")));
    QCOMPARE(db.DatabaseName(), QStringLiteral("one"));
    db.Close();
    // No data source "two" exists in this ini. The setter accepts the name all the same, since it
    // does not look the alias up.
    db.SetDatabaseName(QStringLiteral("two"));
    db.SetSessionName(QString());
    QCOMPARE(db.DatabaseName(), QStringLiteral("two"));
}

// Uses one session and one database object for two data sources in turn, and checks that nothing
// of the first connection carries over into the second.
void TestDbSqlite::connectDisconnectConnectAnother() {
    TempOdbcIni ini;
    ini.AddSqlite(QStringLiteral("first"));
    ini.AddSqlite(QStringLiteral("second"));
    TSession s;
    TDatabase db;

    ConnectAs(s, db, QStringLiteral("Reconnect"), QStringLiteral("first"), QStringLiteral("u1"),
              QStringLiteral("p1"));
    RunStatement(s, db, QStringLiteral("CREATE TABLE IN_FIRST (X INTEGER)"));
    db.Close();
    // The session must be closed as well as the database before it is set up again, because an
    // open session refuses even the name it already bears.
    s.Close();
    QVERIFY(!db.Connected());
    QVERIFY(!s.Active());

    ConnectAs(s, db, QStringLiteral("Reconnect"), QStringLiteral("second"), QStringLiteral("u2"),
              QStringLiteral("p2"));
    // The parameters hold only the second user and password. Had they been added to the first set,
    // u1 and p1 would still be listed.
    QCOMPARE(db.Params(), (QStringList{"PASSWORD=p2", "USER NAME=u2"}));
    RunStatement(s, db, QStringLiteral("CREATE TABLE IN_SECOND (X INTEGER)"));
    db.Close();
    s.Close();

    // Each file must hold just its own table. If the second connect had gone back to the first
    // file, IN_SECOND would turn up here.
    CheckConnection first(QStringLiteral("first"));
    QCOMPARE(first.Rows(QStringLiteral("SELECT name FROM sqlite_master ORDER BY name")),
             QStringList{"IN_FIRST"});
    CheckConnection second(QStringLiteral("second"));
    QCOMPARE(second.Rows(QStringLiteral("SELECT name FROM sqlite_master ORDER BY name")),
             QStringList{"IN_SECOND"});

    // A database opens its session when that is closed.
    db.Open();
    // The session was closed above and only db.Open() has run since, so the database must have
    // opened it.
    QVERIFY(s.Active());
    QVERIFY(db.Connected());
}

void TestDbSqlite::anyUserAndPasswordOpenSqlite() {
    TempOdbcIni ini;
    ini.AddSqlite(lite_);
    // The second pair carries characters that have a meaning in an ODBC connection string, such as
    // the semicolon, the equals sign and the closing brace. They must not break the connection.
    for (const auto& [user, password] :
         {std::pair{QString(), QString()},
          std::pair{QStringLiteral("nobody"), QStringLiteral("wrong ;}=' \" pass")}}) {
        TSession s;
        TDatabase db;
        ConnectAs(s, db, QStringLiteral("AnyUser"), lite_, user, password);
        QVERIFY(db.Connected());
    }
}

void TestDbSqlite::unknownAliasRaises() {
    TempOdbcIni ini;
    const QString iniBefore = ini.Path();
    TSession s;
    TDatabase db;
    // A plain try block is used because the state and the text of the error are checked, not just
    // its type.
    try {
        ConnectAs(s, db, QStringLiteral("Unknown"), QStringLiteral("no_such_alias"), {},
                  QStringLiteral("secret-pw"));
        QFAIL("an unknown alias opened");
    } catch (const EDatabaseError& e) {
        // IM002 is the state the ODBC driver manager reports when it finds no data source of that
        // name and no default driver.
        QCOMPARE(e.SqlState(), QStringLiteral("IM002"));
        QVERIFY2(e.Message().contains(QStringLiteral("not found")), qPrintable(e.Message()));
        // The password given to the connect must not show up in an error that may be displayed or
        // logged.
        QVERIFY(!e.Message().contains(QStringLiteral("secret-pw")));
    }
    QVERIFY(!db.Connected());
    // Closing after a failed connect must not raise, whichever of the two objects had been opened
    // by then.
    db.Close();
    s.Close();
}

// Each block takes the objects apart in a different order while something is still in use: the
// session closed under a prepared query, the session freed before its database, and the database
// freed under an open query.
void TestDbSqlite::closingAndFreeing() {
    TempOdbcIni ini;
    ini.AddSqlite(lite_);
    {
        // Closing the session closes its databases; a query holding a statement of the
        // connection loses it first and then reports the closed database.
        TSession s;
        TDatabase db;
        ConnectAs(s, db, QStringLiteral("Closing"), lite_, {}, {});
        TQuery q;
        q.SetSessionName(s.SessionName());
        q.SetDatabaseName(db.DatabaseName());
        q.AddSQL(QStringLiteral("SELECT 1"));
        // Prepares without executing, so the query holds a statement on the connection when the
        // session closes.
        q.Prepare();
        s.Close();
        QVERIFY(!db.Connected());
        // The query object outlives the connection. Using it again must raise an error instead of
        // touching the statement that is gone.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, q.ExecSQL());
        // Both are already closed at this point, so these calls must do nothing.
        db.Close();
        s.Close();
    }
    {
        // Freed while open, in either order.
        auto s = std::make_unique<TSession>();
        // Held by pointer so that the test picks the order of destruction, which for local objects
        // would be the reverse of their declaration.
        auto db = std::make_unique<TDatabase>();
        ConnectAs(*s, *db, QStringLiteral("Freeing"), lite_, {}, {});
        s.reset();
        // Destroying the session must disconnect its database, which lives on and is then
        // destroyed without a session.
        QVERIFY(!db->Connected());
        db.reset();
    }
    {
        TSession s;
        auto db = std::make_unique<TDatabase>();
        ConnectAs(s, *db, QStringLiteral("Freeing"), lite_, {}, {});
        auto q = std::make_unique<TQuery>();
        q->SetSessionName(s.SessionName());
        q->SetDatabaseName(db->DatabaseName());
        q->AddSQL(QStringLiteral("SELECT 1"));
        // Leaves the query open on its result, so the database is destroyed while a cursor is
        // still in use.
        q->Open();
        db.reset();  // the query's statement goes first
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, q->Open());
    }
}

void TestDbSqlite::queryRunsOnTheOpenConnection() {
    TempOdbcIni ini;
    ini.AddSqlite(lite_);
    TSession s;
    TDatabase db;
    ConnectAs(s, db, QStringLiteral("Binding"), lite_, {}, {});
    // A temporary table exists only on the connection that made it.
    RunStatement(s, db, QStringLiteral("CREATE TEMP TABLE ONLY_HERE (X INTEGER)"));
    RunStatement(s, db, QStringLiteral("INSERT INTO ONLY_HERE VALUES (41)"));
    QVERIFY(db.Connected());  // kept after the query was freed
    // Yields 42 only if the CREATE, the INSERT of 41 and this SELECT, each a separate call, ran on
    // the same connection.
    QCOMPARE(ReadOneValue(s, db, QStringLiteral("SELECT X + 1 FROM ONLY_HERE")), 42);
}

// A query does not open its database on demand. It needs one that is already open, under the right
// name and in the query's own session.
void TestDbSqlite::queryNeedsAnOpenDatabase() {
    TempOdbcIni ini;
    ini.AddSqlite(lite_);
    TSession s;
    s.SetSessionName(QStringLiteral("NotOpen"));
    TDatabase db;
    // The database is given its session and its name but is not opened, so it exists and is
    // closed.
    db.SetSessionName(s.SessionName());
    db.SetDatabaseName(lite_);

    // The first name belongs to a closed database and the second to none at all. Both must give
    // the same message.
    const QStringList wanted{lite_, QStringLiteral("other")};
    for (const QString& name : wanted) {
        TQuery q;
        q.SetSessionName(s.SessionName());
        q.SetDatabaseName(name);
        q.AddSQL(QStringLiteral("SELECT 1"));
        try {
            q.Prepare();
            QFAIL("a query ran without an open database");
        } catch (const EDatabaseError& e) {
            QCOMPARE(e.Message(), QStringLiteral("Database '%1' is not open").arg(name));
        }
    }
    // The database of that name in another session does not serve.
    TSession other;
    TDatabase elsewhere;
    ConnectAs(other, elsewhere, QStringLiteral("Elsewhere"), lite_, {}, {});
    // A database with the wanted name is now open, but in the session Elsewhere, while the query
    // looks in NotOpen.
    TQuery q;
    q.SetSessionName(s.SessionName());
    q.SetDatabaseName(lite_);
    q.AddSQL(QStringLiteral("SELECT 1"));
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, q.Prepare());
    // The setter accepts an unknown session name, and the error comes only when the query is
    // prepared.
    q.SetSessionName(QStringLiteral("NoSuchSession"));
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, q.Prepare());
    // None of the failed prepares may have opened the session as a side effect.
    QVERIFY(!s.Active());
}

void TestDbSqlite::withoutKeepConnectionTheLastQueryCloses() {
    TempOdbcIni ini;
    ini.AddSqlite(lite_);
    TSession s;
    TDatabase db;
    ConnectAs(s, db, QStringLiteral("NoKeep"), lite_, {}, {});
    // Set after connecting, so the open connection stays until the one query inside ReadOneValue
    // is finished, and is then closed without a call to Close.
    db.SetKeepConnection(false);
    QCOMPARE(ReadOneValue(s, db, QStringLiteral("SELECT 1")), 1);
    QVERIFY(!db.Connected());
}

// Each row gives a statement with at least one parameter and the message expected, which names the
// first parameter in the text.
void TestDbSqlite::missingParameterValue_data() {
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("message");
    QTest::newRow("assignment") << "INSERT INTO P (X) VALUES (:NEWVAL)"
                                << "No value for parameter 'NEWVAL'";
    // The names run against the alphabet, so the message must follow their order in the text: b
    // comes before a.
    QTest::newRow("first of two") << "INSERT INTO P (X) VALUES (:b + :a)"
                                  << "No value for parameter 'b'";
    // Remarks are scanned like the rest of the text. The colon after "note" is followed by a
    // blank, which makes a parameter with an empty name.
    QTest::newRow("remark") << "INSERT INTO P (X) VALUES (1) -- note: later"
                            << "No value for parameter ''";
    // The misspelt keyword does not hide the missing value: the parameter is reported before the
    // statement gets as far as being executed.
    QTest::newRow("syntax error the driver finds only at execution")
        << "INSERTT INTO P VALUES (:x)"
        << "No value for parameter 'x'";
}

// Runs the statement once through ExecSQL and once through Open, since both must refuse it with
// the same message.
void TestDbSqlite::missingParameterValue() {
    QFETCH(QString, sql);
    QFETCH(QString, message);
    TempOdbcIni ini;
    ini.AddSqlite(lite_);
    TSession s;
    TDatabase db;
    ConnectAs(s, db, QStringLiteral("Params"), lite_, {}, {});
    RunStatement(s, db, QStringLiteral("CREATE TABLE P (X INTEGER)"));
    for (bool open : {false, true}) {
        try {
            // The query lives inside the try block, so it is destroyed before the handler runs and
            // each pass starts with a new one.
            TQuery q;
            q.SetSessionName(s.SessionName());
            q.SetDatabaseName(db.DatabaseName());
            q.ClearSQL();
            q.AddSQL(sql);
            q.Prepare();
            open ? q.Open() : q.ExecSQL();
            QFAIL("a statement with a parameter ran");
        } catch (const EDatabaseError& e) {
            QCOMPARE(e.Message(), message);
        }
    }
    CheckConnection check(lite_);
    // No row may have been inserted. This matters most for the "remark" row, whose INSERT would be
    // valid without its remark.
    QCOMPARE(check.Rows(QStringLiteral("SELECT COUNT(*) FROM P")), QStringList{"0"});
}

void TestDbSqlite::rejectionAtPrepareComesFirst() {
    // The SQLite3 driver refuses at prepare a statement followed by a second one.
    TempOdbcIni ini;
    ini.AddSqlite(lite_);
    TSession s;
    TDatabase db;
    ConnectAs(s, db, QStringLiteral("PrepareFirst"), lite_, {}, {});
    TQuery q;
    q.SetSessionName(s.SessionName());
    q.SetDatabaseName(db.DatabaseName());
    // The text has two faults, a parameter without a value and a second statement. The driver's
    // complaint about the second must be the one reported.
    q.AddSQL(QStringLiteral("SELECT :a; SELECT 2"));
    try {
        q.Prepare();
        QFAIL("the driver accepted two statements");
    } catch (const EDatabaseError& e) {
        QVERIFY2(!e.Message().startsWith(QStringLiteral("No value")), qPrintable(e.Message()));
        // The driver puts its name in its messages, so this shows that the error came from it and
        // not from the layer's own checks.
        QVERIFY2(e.Message().contains(QStringLiteral("SQLite")), qPrintable(e.Message()));
    }
}

void TestDbSqlite::rejectedStatementRaises() {
    TempOdbcIni ini;
    ini.AddSqlite(lite_);
    TSession s;
    TDatabase db;
    ConnectAs(s, db, QStringLiteral("Rejected"), lite_, {}, {});
    try {
        RunStatement(s, db, QStringLiteral("DROP TABLE NO_SUCH_TABLE;"));
        QFAIL("dropping a missing table succeeded");
    } catch (const EDatabaseError& e) {
        QVERIFY2(e.Message().contains(QStringLiteral("no such table: NO_SUCH_TABLE")),
                 qPrintable(e.Message()));
        // HY000 is the general ODBC error state, used where no more specific one applies, so the
        // text is what tells the cause.
        QCOMPARE(e.SqlState(), QStringLiteral("HY000"));
    }
    // A rejected statement must leave the connection usable for the next one.
    RunStatement(s, db, QStringLiteral("CREATE TABLE AFTER_FAILURE (X INTEGER)"));
}

void TestDbSqlite::eachQueryStartsClean() {
    TempOdbcIni ini;
    ini.AddSqlite(lite_);
    TSession s;
    TDatabase db;
    ConnectAs(s, db, QStringLiteral("Clean"), lite_, {}, {});
    // The helper describes the first problem it meets, so an empty text means success and a failed
    // comparison prints the description.
    QCOMPARE(QueryReuseProblem(s, db, QStringLiteral("CLEAN1")), QString());
    // Closing with a statement kept for the next query, then opening again.
    db.Close();
    db.Open();
    QCOMPARE(QueryReuseProblem(s, db, QStringLiteral("CLEAN2")), QString());
}

void TestDbSqlite::integerRead_data() {
    AddIntegerReadRows(Engine::Sqlite);
}

// Qt Test calls this once for each row that AddIntegerReadRows made. No column is fetched here, so
// a change to the columns has to be matched in CheckIntegerRead.
void TestDbSqlite::integerRead() {
    TempOdbcIni ini;
    ini.AddSqlite(lite_);
    TSession s;
    TDatabase db;
    ConnectAs(s, db, QStringLiteral("IntRead"), lite_, {}, {});
    CheckIntegerRead(s, db);
}

void TestDbSqlite::noRowIsEof() {
    TempOdbcIni ini;
    ini.AddSqlite(lite_);
    TSession s;
    TDatabase db;
    ConnectAs(s, db, QStringLiteral("Eof"), lite_, {}, {});
    // A result without rows gives nullopt, which keeps it apart from a row whose value is 0.
    QCOMPARE(ReadOneValue(s, db, QStringLiteral("SELECT 1 WHERE 0")), std::nullopt);
    TQuery q;
    q.SetSessionName(s.SessionName());
    q.SetDatabaseName(db.DatabaseName());
    q.AddSQL(QStringLiteral("SELECT 1 WHERE 0"));
    q.Open();
    QVERIFY(q.Eof());
    // Reading a field with no current row must raise an error, since a returned 0 could be taken
    // for data.
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, q.FieldAsInteger(0));
    q.Close();
    q.Open();  // again on the same query
    QVERIFY(q.Eof());
}

// The same round trip runs under both locales, because the text sent to the driver must not depend
// on the character set of the process.
void TestDbSqlite::nonAsciiRoundTrip_data() {
    QTest::addColumn<QByteArray>("locale");
    QTest::newRow("C locale") << QByteArray("C");
    QTest::newRow("UTF-8 locale") << QByteArray("C.UTF-8");
}

void TestDbSqlite::nonAsciiRoundTrip() {
    QFETCH(QByteArray, locale);
    // Declared ahead of the database objects, so it outlives them and they are also closed under
    // this locale.
    const ScopedLocale scoped(locale);
    // Fails at once if the system lacks the locale. Otherwise the row would pass without having
    // tested it.
    QVERIFY(scoped.Set());

    TempOdbcIni ini;
    ini.AddSqlite(lite_);
    TSession s;
    TDatabase db;
    ConnectAs(s, db, QStringLiteral("Unicode"), lite_, {}, {});
    const QString text = QStringLiteral("Gr\u00FC\u00DFe \u00E9t\u00E9 \u20AC \u4E2D");
    RunStatement(s, db, QStringLiteral("CREATE TABLE \"T\u00C4\" (V TEXT)"));
    RunStatement(s, db, QStringLiteral("INSERT INTO \"T\u00C4\" VALUES ('%1')").arg(text));
    // The bytes stored, as hexadecimal and through ASCII statements, so that no conversion on
    // the checking side can hide a fault on the writing side.
    CheckConnection check(lite_);
    QCOMPARE(
        check.Rows(QStringLiteral("SELECT hex(name) FROM sqlite_master")),
        QStringList{QString::fromLatin1(QStringLiteral("T\u00C4").toUtf8().toHex().toUpper())});
    // Gives the table an ASCII name so that the next check can name it without any non-ASCII
    // character.
    RunStatement(s, db, QStringLiteral("ALTER TABLE \"T\u00C4\" RENAME TO PLAIN"));
    QCOMPARE(check.Rows(QStringLiteral("SELECT hex(V) FROM PLAIN")),
             QStringList{QString::fromLatin1(text.toUtf8().toHex().toUpper())});
    // The driver's message about a non-ASCII name comes back intact.
    try {
        RunStatement(s, db, QStringLiteral("SELECT * FROM \"caf\u00E9_\u20AC\""));
        QFAIL("a missing table was found");
    } catch (const EDatabaseError& e) {
        QVERIFY2(e.Message().contains(QStringLiteral("caf\u00E9_\u20AC")), qPrintable(e.Message()));
    }
}

QTEST_GUILESS_MAIN(TestDbSqlite)
#include "test_db_sqlite.moc"
