// An update run whose version table exists but cannot be read: the run ends with the error
// report before it sends any statement of the script, so no block the database already has
// runs again. Only a database without the table counts as version 0, which the catalogue
// tells, in each database's own rule of letter case.

#include <QTemporaryDir>
#include <QUuid>
#include <optional>

#include "tests/support/Window.h"

using namespace steps;

namespace {

// Blocks 4 and 7: a run that took the version for 0 would send all four statements, one at 6
// block 7's alone. Each block changes VQ_SITES, which the role without a right to VQ_VER may.
const QByteArray kScript =
    "-- VERSION=4\n"
    "INSERT INTO VQ_SITES VALUES ( 4 );\n"
    "INSERT INTO VQ_VER VALUES ( 4 );\n"
    "-- VERSION=7\n"
    "INSERT INTO VQ_SITES VALUES ( 7 );\n"
    "INSERT INTO VQ_VER VALUES ( 7 );\n";
const QString kEarlierLine = QStringLiteral("CMD> a statement of an earlier run;");

QString Unique() {
    return QUuid::createUuid().toString(QUuid::Id128).left(12);
}

bool Setup(CheckConnection& check, const QString& statements) {
    for (const QString& sql : statements.split(u';', Qt::SkipEmptyParts))
        if (!check.Exec(sql)) {
            qWarning("%s: %s", qPrintable(sql), qPrintable(check.LastError()));
            return false;
        }
    return true;
}

// Run, confirmed with Yes; returns the error report that follows, if any.
SeenBox RunAnsweringReport(TVQMorvishForm& f) {
    SeenBox confirm;
    const SeenBox report = AnswerMessageBox(
        [&] { confirm = AnswerMessageBox([&] { f.actExec->Execute(); }, QStringLiteral("Yes")); },
        QStringLiteral("OK"));
    if (confirm.caption != QLatin1String("Confirm")) return {};
    return report;
}

// Where a form connects.
struct Login {
    QString alias;
    QString user, password;  // empty for SQLite
};

// A new database for one case: a SQLite file, or, given a server, a database on it that is
// dropped when the case ends.
class CaseDatabase : public Login {
public:
    CaseDatabase(TempOdbcIni& odbc, std::optional<PgServer> pg) : pg_(std::move(pg)) {
        if (!pg_) {
            alias = QStringLiteral("KeldrowVerLite") + Unique();
            odbc.AddSqlite(alias);
            return;
        }
        const QString database = "kt_ver_" + Unique();
        if (!Admin("CREATE DATABASE " + database)) return;
        name = database;
        alias = QStringLiteral("KeldrowVerPg_") + name;
        user = pg_->user;
        password = pg_->password;
        odbc.AddPostgres(alias, *pg_, name);
    }
    ~CaseDatabase() {
        if (!name.isEmpty()) Admin("DROP DATABASE " + name + " WITH (FORCE)");
    }
    CaseDatabase(const CaseDatabase&) = delete;
    CaseDatabase& operator=(const CaseDatabase&) = delete;

    bool Ready() const { return !alias.isEmpty(); }
    QString name;  // of the PostgreSQL database

private:
    bool Admin(const QString& sql) const {
        CheckConnection admin(QStringLiteral("KeldrowPgAdmin"), pg_->user, pg_->password);
        return admin.Exec(sql);
    }
    std::optional<PgServer> pg_;
};

}  // namespace

class TestVersionRead : public QObject {
    Q_OBJECT
    std::unique_ptr<TempOdbcIni> odbc_;
    QTemporaryDir dir_;

    // Connected to the target, the script loaded into the update pane, and a line of an earlier
    // run left in the output pane.
    std::unique_ptr<TVQMorvishForm> ReadyForm(const Login& t) {
        auto f = NewForm();
        const SeenBox box = Connect(*f, t.alias, t.user, t.password);
        if (box.shown) QTest::qFail(qPrintable("connect: " + box.text), __FILE__, __LINE__);
        if (!OpenScript(*f, WriteFile(dir_.filePath(QStringLiteral("update_ver.sql")), kScript)))
            QTest::qFail("the script did not open", __FILE__, __LINE__);
        f->memoOutput->Append(kEarlierLine);
        return f;
    }

    // The run ended before the script: the error report with the database's message, and
    // nothing in the output pane, not even the earlier run's line.
    static void ExpectEndedBeforeScript(TVQMorvishForm& f, const QString& message) {
        const SeenBox report = RunAnsweringReport(f);
        QVERIFY2(report.shown, qPrintable(Lines(f.memoOutput).join(u'\n')));
        QCOMPARE(report.caption, QStringLiteral("Keldrow"));
        QCOMPARE(report.icon, QMessageBox::Critical);
        QVERIFY2(report.text.contains(message), qPrintable(report.text));
        QCOMPARE(Lines(f.memoOutput), QStringList());
    }

    // Nothing of the script reached the database.
    static void ExpectUntouched(CheckConnection& check, const QStringList& versions) {
        QCOMPARE(check.Rows(QStringLiteral("SELECT COUNT(*) FROM VQ_SITES")), QStringList{"0"});
        QCOMPARE(check.Rows(QStringLiteral("SELECT VERSION FROM VQ_VER")), versions);
    }

    // The database of the row's "database" column ("sqlite" or "pg"), set up by its "setup"
    // column; nothing when the case cannot go on, skipped or failed.
    std::unique_ptr<CaseDatabase> RowDatabase() {
        QFETCH(QString, database);
        QFETCH(QString, setup);
        std::optional<PgServer> server;
        if (database == QLatin1String("pg")) {
            [&] {
                REQUIRE_PG(pg);
                server = pg;
            }();
            if (!server) return nullptr;
        }
        auto db = std::make_unique<CaseDatabase>(*odbc_, server);
        if (db->Ready()) {
            CheckConnection check(db->alias, db->user, db->password);
            if (Setup(check, setup)) return db;
        }
        QTest::qFail("the case's database could not be made", __FILE__, __LINE__);
        return nullptr;
    }

private slots:
    void initTestCase() { odbc_ = WindowTestDataSources(); }

    // The catalogue's answer, for a name as the version query writes it.
    void tableExists_data() {
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("setup");
        QTest::addColumn<bool>("exists");
        QTest::newRow("sqlite none") << "sqlite"
                                     << "CREATE TABLE OTHER ( A INT )" << false;
        QTest::newRow("sqlite written in another case")
            << "sqlite"
            << "CREATE TABLE Vq_Ver ( VERSION INT )" << true;
        QTest::newRow("sqlite a view") << "sqlite"
                                       << "CREATE VIEW VQ_VER AS SELECT 6 AS VERSION" << true;
        QTest::newRow("sqlite underscore is no wildcard")
            << "sqlite"
            << "CREATE TABLE VQXVER ( VERSION INT )" << false;
        QTest::newRow("pg none") << "pg"
                                 << "CREATE TABLE OTHER ( A INT )" << false;
        QTest::newRow("pg folded to lower case") << "pg"
                                                 << "CREATE TABLE VQ_VER ( VERSION INT )" << true;
        QTest::newRow("pg quoted in upper case only")
            << "pg"
            << "CREATE TABLE \"VQ_VER\" ( VERSION INT )" << false;
        QTest::newRow("pg underscore is no wildcard")
            << "pg"
            << "CREATE TABLE VQXVER ( VERSION INT )" << false;
        QTest::newRow("pg without columns") << "pg"
                                            << "CREATE TABLE VQ_VER ()" << true;
        QTest::newRow("pg outside the current schema")
            << "pg"
            << "CREATE SCHEMA ELSEWHERE;CREATE TABLE ELSEWHERE.VQ_VER ( VERSION INT )" << false;
    }
    void tableExists() {
        QFETCH(bool, exists);
        const auto db = RowDatabase();
        if (!db) return;
        auto f = NewForm();
        QVERIFY(!Connect(*f, db->alias, db->user, db->password).shown);
        QCOMPARE(ScriptDatabase->TableExists(QStringLiteral("VQ_VER")), exists);
    }

    // A maximum that cannot be read as a signed 32-bit number ends the run. An empty text is
    // no NULL: it must not pass for an empty table.
    void unreadableMaximum_data() {
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("message");
        auto versionTable = [](const char* column, const char* value) {
            return QStringLiteral(
                       "CREATE TABLE VQ_SITES ( SITEID INT );"
                       "CREATE TABLE VQ_VER ( VERSION %1 );"
                       "INSERT INTO VQ_VER VALUES ( %2 )")
                .arg(QLatin1String(column), QLatin1String(value));
        };
        QTest::newRow("sqlite beyond 32 bits")
            << "sqlite" << versionTable("INT", "3000000000") << "out of the integer range";
        QTest::newRow("sqlite text that is no number")
            << "sqlite" << versionTable("VARCHAR(10)", "'six'")
            << "'six' is not a valid integer value";
        QTest::newRow("sqlite empty text")
            << "sqlite" << versionTable("VARCHAR(10)", "''") << "'' is not a valid integer value";
        QTest::newRow("pg beyond 32 bits")
            << "pg" << versionTable("BIGINT", "3000000000") << "out of the integer range";
    }
    void unreadableMaximum() {
        QFETCH(QString, message);
        const auto db = RowDatabase();
        if (!db) return;
        CheckConnection check(db->alias, db->user, db->password);
        const QStringList before = check.Rows(QStringLiteral("SELECT VERSION FROM VQ_VER"));
        auto f = ReadyForm(*db);
        if (QTest::currentTestFailed()) return;
        ExpectEndedBeforeScript(*f, message);
        if (QTest::currentTestFailed()) return;
        ExpectUntouched(check, before);
    }

    // Another program holds the SQLite file locked: the version query and the catalogue fail
    // alike, and the run ends. Once the lock is gone, the same run applies only the newer block.
    void sqliteLocked() {
        const QString holderAlias = QStringLiteral("KeldrowVerLockHolder");
        const QString path = odbc_->AddSqlite(holderAlias);
        // The run's own data source on the same file waits only briefly for the lock.
        const QString alias = QStringLiteral("KeldrowVerLocked");
        {
            QFile ini(odbc_->Path());
            QVERIFY(ini.open(QIODevice::Append | QIODevice::Text));
            ini.write("[" + alias.toUtf8() + "]\nDriver=SQLite3\nDatabase=" + path.toUtf8() +
                      "\nTimeout=200\n\n");
        }
        CheckConnection holder(holderAlias);
        QVERIFY(Setup(holder,
                      "CREATE TABLE VQ_SITES ( SITEID INT );CREATE TABLE VQ_VER ( VERSION INT );"
                      "INSERT INTO VQ_VER VALUES ( 6 )"));
        auto f = ReadyForm({alias, {}, {}});
        if (QTest::currentTestFailed()) return;

        QVERIFY2(holder.Exec(QStringLiteral("BEGIN EXCLUSIVE")), qPrintable(holder.LastError()));
        try {
            ScriptDatabase->TableExists(QStringLiteral("VQ_VER"));
            QFAIL("the catalogue of a locked database answered");
        } catch (const EDatabaseError& e) {
            QVERIFY2(e.Message().contains(QLatin1String("database is locked")),
                     qPrintable(e.Message()));
        }
        QElapsedTimer timer;
        timer.start();
        ExpectEndedBeforeScript(*f, QStringLiteral("database is locked"));
        qInfo("update run on a locked file, busy timeout 200 ms: report after %lld ms",
              timer.elapsed());
        if (QTest::currentTestFailed()) return;
        QVERIFY(holder.Exec(QStringLiteral("COMMIT")));
        ExpectUntouched(holder, {"6"});

        QVERIFY(RunConfirmed(*f));
        QCOMPARE(Lines(f->memoOutput),
                 (QStringList{"CMD> INSERT INTO VQ_SITES VALUES ( 7 );",
                              "CMD> INSERT INTO VQ_VER VALUES ( 7 );", "Task Completed."}));
        QCOMPARE(holder.Rows(QStringLiteral("SELECT VERSION FROM VQ_VER ORDER BY VERSION")),
                 (QStringList{"6", "7"}));
    }

    // A role that may write the product's tables but not read VQ_VER.
    void pgNoRightToReadVersion() {
        REQUIRE_PG(pg);
        const QString role = "kt_ver_role_" + Unique();
        const QString password = Unique() + Unique();
        CheckConnection server(QStringLiteral("KeldrowPgAdmin"), pg.user, pg.password);
        QVERIFY(server.Exec("CREATE ROLE " + role + " LOGIN PASSWORD '" + password + "'"));
        // Dropped after the database, which holds its rights.
        struct DropRole {
            CheckConnection& server;
            QString role;
            ~DropRole() { server.Exec("DROP ROLE " + role); }
        } dropRole{server, role};
        const CaseDatabase db(*odbc_, pg);
        QVERIFY(db.Ready());
        CheckConnection check(db.alias, db.user, db.password);
        QVERIFY(Setup(check,
                      "CREATE TABLE VQ_SITES ( SITEID INT );"
                      "CREATE TABLE VQ_VER ( VERSION INT );"
                      "INSERT INTO VQ_VER VALUES ( 6 );"
                      "GRANT SELECT, INSERT ON VQ_SITES TO " +
                          role));
        auto f = ReadyForm({db.alias, role, password});
        if (QTest::currentTestFailed()) return;
        ExpectEndedBeforeScript(*f, QStringLiteral("permission denied for table vq_ver"));
        if (QTest::currentTestFailed()) return;
        ExpectUntouched(check, {"6"});
    }

    // The server stops after Connect: nothing can reach it, and the run must not report
    // success. The server is one of this test's own; the shared one serves other tests.
    void pgServerStopped() {
        START_PRIVATE_PG(server);
        const PgServer& own = server.Server();

        const Login t{QStringLiteral("KeldrowVerPgStopping"), own.user, own.password};
        odbc_->AddPostgres(t.alias, own);
        {
            CheckConnection check(t.alias, own.user, own.password);
            QVERIFY(Setup(check,
                          "CREATE TABLE VQ_SITES ( SITEID INT );"
                          "CREATE TABLE VQ_VER ( VERSION INT );"
                          "INSERT INTO VQ_VER VALUES ( 6 )"));
        }
        auto f = ReadyForm(t);
        if (QTest::currentTestFailed()) return;
        QVERIFY(server.Remove());
        // psqlodbc reports the server's farewell or, when that is not read, the lost socket.
        ExpectEndedBeforeScript(*f, QStringLiteral("connection"));
    }
};

QTEST_MAIN(TestVersionRead)
#include "test_version_read.moc"
