// The database layer against a real PostgreSQL server through psqlodbc. Each run works in a
// database of its own, since other test programs share the server.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QFile>
#include <QTest>
#include <QUuid>

#include "platform/db/Database.h"
#include "tests/db/DbSteps.h"
#include "tests/db/IntegerRead.h"
#include "tests/support/OdbcFixture.h"

namespace {

// A loopback port on which nothing listens.
int DeadPort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose a free port, which getsockname then reports.
    a.sin_port = 0;
    socklen_t len = sizeof a;
    // Stays 0 when bind or getsockname fails; stoppedServerRaises checks for that before it uses
    // the port.
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    // The socket was bound but never set to listen, so after this a connection to the port finds
    // no one to accept it.
    close(fd);
    return port;
}

// Holds a letter that Latin-1 has and a character beyond the Basic Multilingual Plane, which takes
// two UTF-16 units and four UTF-8 bytes. It serves as a data source name.
const QString kOutsideAscii = QStringLiteral("Estaci\u00F3n PG \U0001F689");

}  // namespace

// initTestCase creates the database and the data sources that the other slots share, and
// cleanupTestCase drops the database after the last of them. Each slot makes its own session and
// database objects, so none depends on a connection left by another.
class TestDbPg : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void connectWithPassword();
    void wrongPasswordRaises();
    void stoppedServerRaises();
    void userNameReplacesTheConfiguredOne();
    void aliasNameOutsideAscii();
    void integerRead_data();
    void integerRead();
    void doubledColonReachesTheServerAsOne();
    void everyStatementOfALineIsChecked();
    void terminatedBackend();
    void eachQueryStartsClean();
    void nonAsciiRoundTrip_data();
    void nonAsciiRoundTrip();

private:
    std::optional<PgServer> server_;
    QString database_;
    // Kept for the whole run, because the slots connect through the data sources written to this
    // file.
    std::unique_ptr<TempOdbcIni> ini_;
};

void TestDbPg::initTestCase() {
    REQUIRE_PG(server);
    server_ = server;
    // Gives kdb_ and twelve lowercase hexadecimal digits. PostgreSQL folds unquoted names to lower
    // case, so the name must have no capitals if it is to equal what current_database() returns
    // later.
    database_ = QStringLiteral("kdb_%1").arg(QUuid::createUuid().toString(QUuid::Id128).left(12));
    ini_ = std::make_unique<TempOdbcIni>();
    // This source names no database, since the run's own does not exist yet. The sources that do
    // name it follow once CREATE DATABASE has succeeded.
    ini_->AddPostgres(QStringLiteral("pgadmin"), server);
    CheckConnection admin(QStringLiteral("pgadmin"), {}, server.password);
    QVERIFY2(admin.Exec(QStringLiteral("CREATE DATABASE %1").arg(database_)),
             qPrintable(admin.LastError()));
    ini_->AddPostgres(QStringLiteral("pg"), server, database_);
    ini_->AddPostgres(QStringLiteral("pgnouser"), server, database_, false);
    ini_->AddPostgres(kOutsideAscii, server, database_);
}

void TestDbPg::cleanupTestCase() {
    // When initTestCase ended before it stored a server, nothing was created and there is nothing
    // to connect to.
    if (!server_) return;
    CheckConnection admin(QStringLiteral("pgadmin"), {}, server_->password);
    // A database cannot be dropped from a session inside it, hence the pgadmin source. FORCE ends
    // sessions that are still connected, which would otherwise make the DROP fail.
    admin.Exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(database_));
    // A role belongs to the whole server and outlives the database, so it needs its own DROP. IF
    // EXISTS covers a run in which userNameReplacesTheConfiguredOne did not create it.
    admin.Exec(QStringLiteral("DROP ROLE IF EXISTS %1_other").arg(database_));
}

void TestDbPg::connectWithPassword() {
    TSession s;
    TDatabase db;
    // An empty user name leaves the data source's own.
    ConnectAs(s, db, QStringLiteral("PgConnect"), QStringLiteral("pg"), {}, server_->password);
    QCOMPARE(ReadOneValue(s, db, QStringLiteral("SELECT 40 + 2")), 42);
    db.Close();
    s.Close();
    ConnectAs(s, db, QStringLiteral("PgConnect"), QStringLiteral("pgnouser"), server_->user,
              server_->password);
    QVERIFY(db.Connected());
}

void TestDbPg::wrongPasswordRaises() {
    // The added characters include ones that carry meaning in an ODBC connection string: a
    // semicolon ends a value and a closing brace ends a braced one. They must reach the server as
    // part of the password, so that the failure is its refusal and not a parsing error.
    const QString wrong = server_->password + QStringLiteral("x;}=' \"");
    TSession s;
    TDatabase db;
    try {
        ConnectAs(s, db, QStringLiteral("PgWrong"), QStringLiteral("pg"), {}, wrong);
        QFAIL("a wrong password connected");
    } catch (const EDatabaseError& e) {
        QCOMPARE(e.SqlState(), QStringLiteral("08001"));
        QVERIFY2(e.Message().contains(QStringLiteral("password authentication failed")),
                 qPrintable(e.Message()));
        QVERIFY(!e.Message().contains(wrong));
        // The wrong password begins with the real one, so this also catches a message that shows
        // only the part before the added characters.
        QVERIFY(!e.Message().contains(server_->password));
    }
    QVERIFY(!db.Connected());
    db.Close();
    s.Close();
    // The same objects connect afterwards.
    ConnectAs(s, db, QStringLiteral("PgWrong"), QStringLiteral("pg"), {}, server_->password);
    QVERIFY(db.Connected());
}

void TestDbPg::stoppedServerRaises() {
    TempOdbcIni ini;
    // A copy, so the changed port does not reach the other slots.
    PgServer dead = *server_;
    dead.port = DeadPort();
    QVERIFY(dead.port > 0);
    ini.AddPostgres(QStringLiteral("pgdead"), dead);
    TSession s;
    TDatabase db;
    try {
        ConnectAs(s, db, QStringLiteral("PgDead"), QStringLiteral("pgdead"), {}, server_->password);
        QFAIL("connected to a server that is not there");
    } catch (const EDatabaseError& e) {
        QVERIFY(!e.Message().isEmpty());
        QVERIFY(!e.SqlState().isEmpty());
        QVERIFY(!e.Message().contains(server_->password));
    }
    QVERIFY(!db.Connected());
}

void TestDbPg::userNameReplacesTheConfiguredOne() {
    const QString role = database_ + QStringLiteral("_other");
    // Mixes a space and connection string delimiters with a Latin-1 letter and the euro sign,
    // which Latin-1 lacks. It must not contain a single quote, because it is placed as it stands
    // in the SQL literal below.
    const QString password = QStringLiteral("Other pw; with } and = and \u00E4\u20AC");
    {
        CheckConnection admin(QStringLiteral("pg"), {}, server_->password);
        QVERIFY2(
            admin.Exec(QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD '%2'").arg(role, password)),
            qPrintable(admin.LastError()));
    }
    QFile file(ini_->Path());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();

    TSession s;
    TDatabase db;
    ConnectAs(s, db, QStringLiteral("PgOther"), QStringLiteral("pg"), role, password);
    // ReadOneValue returns only integers, so the comparison of names is done on the server and
    // comes back as 1 or 0.
    QCOMPARE(
        ReadOneValue(
            s, db,
            QStringLiteral("SELECT CASE WHEN current_user = '%1' THEN 1 ELSE 0 END").arg(role)),
        1);
    db.Close();
    s.Close();
    // For this connection only: the data source itself keeps its user and gains no password.
    ConnectAs(s, db, QStringLiteral("PgOther"), QStringLiteral("pg"), {}, server_->password);
    QCOMPARE(ReadOneValue(s, db,
                          QStringLiteral("SELECT CASE WHEN current_user = '%1' THEN 1 ELSE 0 END")
                              .arg(server_->user)),
             1);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), before);
}

void TestDbPg::aliasNameOutsideAscii() {
    QStringList list;
    Sessions::Default().GetAliasNames(list);
    // The name has to come back from the enumeration unchanged, surrogate pair included; the
    // connection below then sends it the other way.
    QVERIFY2(list.contains(kOutsideAscii), qPrintable(list.join(QStringLiteral(", "))));
    TSession s;
    TDatabase db;
    ConnectAs(s, db, QStringLiteral("PgOutsideAscii"), kOutsideAscii, {}, server_->password);
    // The driver found the data source's own settings too.
    QCOMPARE(ReadOneValue(s, db,
                          QStringLiteral("SELECT CASE WHEN current_database() = '%1' AND "
                                         "current_user = '%2' THEN 1 ELSE 0 END")
                              .arg(database_, server_->user)),
             1);
}

void TestDbPg::integerRead_data() {
    AddIntegerReadRows(Engine::Postgres);
}

// Every data row connects anew, and CheckIntegerRead drops and creates table T again, so no row
// sees the values of another.
void TestDbPg::integerRead() {
    TSession s;
    TDatabase db;
    ConnectAs(s, db, QStringLiteral("PgIntRead"), QStringLiteral("pg"), {}, server_->password);
    CheckIntegerRead(s, db);
}

void TestDbPg::doubledColonReachesTheServerAsOne() {
    TSession s;
    TDatabase db;
    ConnectAs(s, db, QStringLiteral("PgCast"), QStringLiteral("pg"), {}, server_->password);
    // A single colon starts a parameter and a doubled one stands for a plain colon. The four
    // therefore arrive as ::, PostgreSQL's cast, and '41'::int + 1 is 42.
    QCOMPARE(ReadOneValue(s, db, QStringLiteral("SELECT '41'::::int + 1")), 42);
    // A colon inside a quoted literal is left alone: 10:30 keeps its five characters and :30 is
    // not taken for a parameter.
    QCOMPARE(ReadOneValue(s, db, QStringLiteral("SELECT length('10:30')")), 5);
    // psqlodbc sends nothing at prepare, so the missing value is the failure, also for a text
    // the server would refuse.
    const QStringList withParameters{QStringLiteral("SELEC :a"),
                                     QStringLiteral("SELECT 1; -- note: later")};
    // In the second text the colon stands in an SQL comment and a space follows it. It still
    // counts as a parameter, one with an empty name, hence the '' in the message.
    const QStringList messages{QStringLiteral("No value for parameter 'a'"),
                               QStringLiteral("No value for parameter ''")};
    for (qsizetype i = 0; i < withParameters.size(); ++i) {
        try {
            RunStatement(s, db, withParameters[i]);
            QFAIL("ran");
        } catch (const EDatabaseError& e) {
            QCOMPARE(e.Message(), messages[i]);
        }
    }
}

void TestDbPg::everyStatementOfALineIsChecked() {
    TSession s;
    TDatabase db;
    ConnectAs(s, db, QStringLiteral("PgTwo"), QStringLiteral("pg"), {}, server_->password);
    RunStatement(s, db, QStringLiteral("DROP TABLE IF EXISTS TWO"));
    RunStatement(s, db, QStringLiteral("CREATE TABLE TWO (X INTEGER)"));
    // The first INSERT is valid, so the error belongs to the second statement and would be missed
    // if only the first result were looked at.
    QVERIFY_THROWS_EXCEPTION(
        EDatabaseError,
        RunStatement(
            s, db, QStringLiteral("INSERT INTO TWO VALUES (1); INSERT INTO NO_TABLE VALUES (2);")));
    RunStatement(s, db, QStringLiteral("INSERT INTO TWO VALUES (3); INSERT INTO TWO VALUES (4);"));
    // The sum is 3 + 4 = 7. The 1 is absent because the failing line was undone as a whole.
    QCOMPARE(ReadOneValue(s, db, QStringLiteral("SELECT SUM(X) FROM TWO")), 7);
}

void TestDbPg::terminatedBackend() {
    TSession s;
    TDatabase db;
    ConnectAs(s, db, QStringLiteral("PgKilled"), QStringLiteral("pg"), {}, server_->password);
    // The process number identifies the server side of this very connection, so the second
    // connection can end it and nothing else.
    const auto pid = ReadOneValue(s, db, QStringLiteral("SELECT pg_backend_pid()"));
    QVERIFY(pid && *pid > 0);
    {
        CheckConnection admin(QStringLiteral("pg"), {}, server_->password);
        QCOMPARE(admin.Rows(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(*pid)),
                 QStringList{"1"});
    }
    // The failure has to repeat on each try. A silent reconnect after the first error would let
    // SELECT 1 succeed and hide the loss of the session.
    for (int i = 0; i < 3; ++i) {
        try {
            RunStatement(s, db, QStringLiteral("SELECT 1"));
            QFAIL("a statement ran on a terminated backend");
        } catch (const EDatabaseError& e) {
            QVERIFY(!e.Message().isEmpty());
        }
    }
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, ReadOneValue(s, db, QStringLiteral("SELECT 1")));
    // Closing must also work on a connection whose server side is gone, and it must leave both
    // objects fit for the new connection below.
    db.Close();
    s.Close();
    ConnectAs(s, db, QStringLiteral("PgKilled"), QStringLiteral("pg"), {}, server_->password);
    QCOMPARE(ReadOneValue(s, db, QStringLiteral("SELECT 1")), 1);
}

void TestDbPg::eachQueryStartsClean() {
    TSession s;
    TDatabase db;
    ConnectAs(s, db, QStringLiteral("PgClean"), QStringLiteral("pg"), {}, server_->password);
    // QueryReuseProblem creates the table itself and needs it absent.
    RunStatement(s, db, QStringLiteral("DROP TABLE IF EXISTS PG_CLEAN"));
    QCOMPARE(QueryReuseProblem(s, db, QStringLiteral("PG_CLEAN")), QString());
    // Reopens the same database object and repeats the whole check, which would show statement
    // state carried over from the closed connection.
    db.Close();
    db.Open();
    RunStatement(s, db, QStringLiteral("DROP TABLE PG_CLEAN"));
    QCOMPARE(QueryReuseProblem(s, db, QStringLiteral("PG_CLEAN")), QString());
}

// The same round trip runs under the plain C locale and under a UTF-8 one, so a conversion that
// depends on the process locale fails in one of them.
void TestDbPg::nonAsciiRoundTrip_data() {
    QTest::addColumn<QByteArray>("locale");
    QTest::newRow("C locale") << QByteArray("C");
    QTest::newRow("UTF-8 locale") << QByteArray("C.UTF-8");
}

void TestDbPg::nonAsciiRoundTrip() {
    QFETCH(QByteArray, locale);
    // The named object keeps the locale until the function returns, also when a failed comparison
    // leaves it early.
    const ScopedLocale scoped(locale);
    // setlocale refuses a locale the machine does not have. The row would then run under the
    // previous one and prove nothing.
    QVERIFY(scoped.Set());

    TSession s;
    TDatabase db;
    ConnectAs(s, db, QStringLiteral("PgUnicode"), QStringLiteral("pg"), {}, server_->password);
    const QString text = QStringLiteral("Gr\u00FC\u00DFe \u00E9t\u00E9 \u20AC \u4E2D");
    RunStatement(s, db, QStringLiteral("DROP TABLE IF EXISTS \"u\u00C4\""));
    RunStatement(s, db, QStringLiteral("CREATE TABLE \"u\u00C4\" (V TEXT)"));
    RunStatement(s, db, QStringLiteral("INSERT INTO \"u\u00C4\" VALUES ('%1')").arg(text));
    CheckConnection check(QStringLiteral("pg"), {}, server_->password);
    QCOMPARE(
        check.Rows(QStringLiteral("SELECT encode(convert_to(V, 'UTF8'), 'hex') FROM \"u\u00C4\"")),
        QStringList{QString::fromLatin1(text.toUtf8().toHex())});
    try {
        RunStatement(s, db, QStringLiteral("SELECT * FROM \"caf\u00E9_\u20AC\""));
        QFAIL("a missing table was found");
    } catch (const EDatabaseError& e) {
        QVERIFY2(e.Message().contains(QStringLiteral("caf\u00E9_\u20AC")), qPrintable(e.Message()));
        // 42P01 is PostgreSQL's code for an undefined table, so the name was understood and looked
        // up, not rejected as bad syntax.
        QCOMPARE(e.SqlState(), QStringLiteral("42P01"));
    }
}

QTEST_GUILESS_MAIN(TestDbPg)
#include "test_db_pg.moc"
