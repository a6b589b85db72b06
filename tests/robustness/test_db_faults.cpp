// Faults of the database side: a PostgreSQL server that stops in the middle of a run, and a
// password made of the characters that separate connection settings.

#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <thread>

#include "tests/support/Process.h"
#include "tests/support/Window.h"

using namespace steps;

namespace {

// The private server handled from beside it: pg_ctl stops and restarts it as the user it runs
// as, and psql watches its sessions.
class ServerControl {
public:
    explicit ServerControl(const PgServer& server) : server_(server) {}

    // Where the server keeps its files and programs, asked of the server itself; and a
    // password file for psql, private as libpq wants it.
    bool Locate(CheckConnection& admin, const QString& passFile) {
        dataDir_ = admin.Rows("SHOW data_directory").value(0);
        QFile pid(dataDir_ + "/postmaster.pid");
        if (!pid.open(QIODevice::ReadOnly)) return false;
        const QByteArray postmaster = pid.readLine().trimmed();
        binDir_ =
            QFileInfo(
                QFileInfo("/proc/" + QString::fromLatin1(postmaster) + "/exe").symLinkTarget())
                .absolutePath();
        passFile_ = passFile;
        QFile pgpass(passFile_);
        if (!pgpass.open(QIODevice::WriteOnly)) return false;
        pgpass.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        pgpass.write(QStringLiteral("%1:%2:*:%3:%4\n")
                         .arg(server_.host)
                         .arg(server_.port)
                         .arg(server_.user, server_.password)
                         .toUtf8());
        return pgpass.flush() && QFileInfo(binDir_ + "/pg_ctl").isExecutable();
    }

    // pg_ctl as the user the server runs as. "restart" of a stopped server starts it with the
    // options it last ran with, its port among them.
    bool PgCtl(const QStringList& args) {
        QStringList command{binDir_ + "/pg_ctl", "-D", dataDir_, "-w", "-t", "60"};
        command << args;
        if (::geteuid() == 0)
            return RunProgram("runuser", QStringList{"-u", "postgres", "--"} + command);
        const QString program = command.takeFirst();
        return RunProgram(program, command);
    }
    bool Stop() { return PgCtl({"-m", "fast", "stop"}); }
    bool StartAgain() {
        return PgCtl({"-l", QFileInfo(dataDir_).absolutePath() + "/restart.log", "restart"});
    }

    // Waits until a session of the server sleeps in pg_sleep.
    bool WaitForSleeper(int ms) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("PGPASSFILE", passFile_);
        const QStringList args{
            "-X", "-At",
            "-h", server_.host,
            "-p", QString::number(server_.port),
            "-U", server_.user,
            "-d", server_.database,
            "-c", "SELECT count(*) FROM pg_stat_activity WHERE wait_event = 'PgSleep'"};
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            QByteArray out;
            if (RunProgram(binDir_ + "/psql", args, &out, 10000, env) && out.trimmed() == "1")
                return true;
            QThread::msleep(50);
        }
        return false;
    }

private:
    const PgServer& server_;
    QString passFile_, dataDir_, binDir_;
};

// Qt's messages while a secret is in use: kept for the test to inspect, and passed on with
// the secret blotted out, so that not even a failing test prints it.
QStringList* capturedMessages = nullptr;
QString secretText;
QtMessageHandler previousHandler = nullptr;
void CaptureMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (capturedMessages) capturedMessages->append(message);
    QString shown = message;
    if (!secretText.isEmpty()) shown.replace(secretText, QStringLiteral("<secret>"));
    if (previousHandler) previousHandler(type, context, shown);
}

}  // namespace

class TestDbFaults : public QObject {
    Q_OBJECT
    std::unique_ptr<TempOdbcIni> odbc_;
    QTemporaryDir dir_;

private slots:
    void initTestCase() { odbc_ = WindowTestDataSources(); }

    // The server stops while a statement runs: that statement and every later one writes a
    // failure line (a DROP none), the run ends with "Task Completed." without waiting out
    // the statement, and once the server is back Disconnect and Connect bring the window
    // back to work. What ran before the stop stays done.
    void serverStopsMidRun() {
        START_PRIVATE_PG(own);
        const PgServer& pg = own.Server();
        ServerControl server(pg);
        odbc_->AddPostgres(QStringLiteral("KeldrowPgStopping"), pg);
        odbc_->AddPostgres(QStringLiteral("KeldrowPgStoppingCheck"), pg);
        {
            CheckConnection admin(QStringLiteral("KeldrowPgStoppingCheck"), pg.user, pg.password);
            QVERIFY(server.Locate(admin, dir_.filePath("robust.pgpass")));
        }
        auto f = NewForm();
        QVERIFY(!Connect(*f, "KeldrowPgStopping", pg.user, pg.password).shown);
        const QString path = WriteFile(dir_.filePath("stopping.sql"),
                                       "CREATE TABLE STOP_T ( N INT );\n"
                                       "INSERT INTO STOP_T VALUES ( 1 );\n"
                                       "SELECT pg_sleep(120);\n"
                                       "INSERT INTO STOP_T VALUES ( 2 );\n"
                                       "CREATE TABLE STOP_U ( N INT );\n"
                                       "DROP TABLE STOP_T;\n"
                                       "INSERT INTO STOP_T VALUES ( 3 );\n");
        QVERIFY(OpenScript(*f, path));

        // The run holds the GUI thread; the stop comes from another one.
        std::atomic<int> stopped{0};  // 1 stopped, -1 no sleeper seen or the stop failed
        std::thread stopper([&] {
            const bool seen = server.WaitForSleeper(60000);
            stopped = server.Stop() && seen ? 1 : -1;
        });
        QElapsedTimer t;
        t.start();
        const bool ran = RunConfirmed(*f);
        const double seconds = t.nsecsElapsed() / 1e9;
        stopper.join();
        QVERIFY(ran);
        qInfo("run with the server stopped during its third statement: %.2f s", seconds);
        QCOMPARE(stopped.load(), 1);
        QVERIFY2(seconds < 60, "the run waited out the statement the stop should have ended");
        const QStringList out = Lines(f->memoOutput);
        QVERIFY(CompareOutput(
            out, {"CMD> CREATE TABLE STOP_T ( N INT );", "CMD> INSERT INTO STOP_T VALUES ( 1 );",
                  "CMD> SELECT pg_sleep(120);", "<error>", "CMD> INSERT INTO STOP_T VALUES ( 2 );",
                  "<error>", "CMD> CREATE TABLE STOP_U ( N INT );", "<error>",
                  "CMD> INSERT INTO STOP_T VALUES ( 3 );", "<error>", "Task Completed."}));
        for (const QString& line : out) QVERIFY(!line.contains(pg.password));
        QCOMPARE(f->StatusPanel1->text(), QStringLiteral("Database connected"));

        QVERIFY(server.StartAgain());
        QTest::mouseClick(f->DisconnectDB, Qt::LeftButton);
        QCOMPARE(f->StatusPanel1->text(), QStringLiteral("Database not connected"));
        QVERIFY(!Connect(*f, "KeldrowPgStopping", pg.user, pg.password).shown);
        QCOMPARE(f->StatusPanel1->text(), QStringLiteral("Database connected"));
        QVERIFY(OpenScript(
            *f, WriteFile(dir_.filePath("after_stop.sql"), "INSERT INTO STOP_T VALUES ( 4 );\n")));
        QVERIFY(RunConfirmed(*f));
        QCOMPARE(Lines(f->memoOutput),
                 (QStringList{"CMD> INSERT INTO STOP_T VALUES ( 4 );", "Task Completed."}));
        CheckConnection check(QStringLiteral("KeldrowPgStoppingCheck"), pg.user, pg.password);
        QCOMPARE(check.Rows("SELECT N FROM STOP_T ORDER BY N"), (QStringList{"1", "4"}));
        QCOMPARE(check.Rows("SELECT COUNT(*) FROM pg_tables WHERE tablename = 'stop_u'"),
                 QStringList{"0"});
    }

    // A role whose password holds ; } { = ' " and blanks, leading and trailing ones too: typed
    // into the password box it connects as that role, the same text trimmed does not, and the
    // password shows nowhere: not in the output, a box, a message or the alias settings.
    void passwordOfSeparators() {
        REQUIRE_PG(pg);
        const QString role = "kt_pw_" + QUuid::createUuid().toString(QUuid::Id128).left(12);
        const QString password = QStringLiteral(" p;w}d{=x 'y\" z;  ");
        secretText = password.trimmed();
        QStringList messages;
        capturedMessages = &messages;
        previousHandler = qInstallMessageHandler(CaptureMessage);
        struct Restore {
            ~Restore() {
                qInstallMessageHandler(previousHandler);
                capturedMessages = nullptr;
            }
        } restore;

        CheckConnection admin(QStringLiteral("KeldrowPgAdmin"), pg.user, pg.password);
        QString literal = password;
        literal.replace(u'\'', QStringLiteral("''"));
        QVERIFY(admin.Exec("CREATE ROLE " + role + " LOGIN PASSWORD '" + literal + "'"));
        QVERIFY(admin.Exec("CREATE DATABASE " + role + " OWNER " + role));
        struct DropRole {
            CheckConnection& admin;
            QString role;
            ~DropRole() {
                admin.Exec("DROP DATABASE " + role + " WITH (FORCE)");
                admin.Exec("DROP ROLE " + role);
            }
        } dropRole{admin, role};
        odbc_->AddPostgres(QStringLiteral("KeldrowPgSecret"), pg, role);
        odbc_->AddPostgres(QStringLiteral("KeldrowPgSecretCheck"), pg, role);

        QList<SeenBox> boxes;
        auto f = NewForm();
        boxes << Connect(*f, "KeldrowPgSecret", role, password.trimmed());
        QVERIFY(boxes.last().shown);
        QCOMPARE(boxes.last().text, QStringLiteral("Unable to connect to the database"));
        QCOMPARE(f->StatusPanel1->text(), QString());

        boxes << Connect(*f, "KeldrowPgSecret", role, password);
        QVERIFY(!boxes.last().text.contains(secretText));
        QVERIFY(!boxes.last().shown);
        QCOMPARE(f->StatusPanel1->text(), QStringLiteral("Database connected"));
        QVERIFY(OpenScript(*f, WriteFile(dir_.filePath("as_role.sql"),
                                         "CREATE TABLE PW_MADE ( A INT );\n"
                                         "INSERT INTO NO_SUCH_TABLE VALUES ( 1 );\n")));
        QVERIFY(RunConfirmed(*f));
        const QStringList out = Lines(f->memoOutput);
        for (const QString& line : out) QVERIFY(!line.contains(secretText));
        QVERIFY(CompareOutput(
            out, {"CMD> CREATE TABLE PW_MADE ( A INT );",
                  "CMD> INSERT INTO NO_SUCH_TABLE VALUES ( 1 );", "<error>", "Task Completed."}));
        CheckConnection check(QStringLiteral("KeldrowPgSecretCheck"), pg.user, pg.password);
        QCOMPARE(check.Rows("SELECT tableowner FROM pg_tables WHERE tablename = 'pw_made'"),
                 QStringList{role});
        QTest::mouseClick(f->DisconnectDB, Qt::LeftButton);
        f.reset();

        for (const SeenBox& box : boxes) QVERIFY(!box.text.contains(secretText));
        for (const QString& message : messages) QVERIFY(!message.contains(secretText));
        QFile ini(odbc_->Path());
        QVERIFY(ini.open(QIODevice::ReadOnly));
        QVERIFY(!QString::fromUtf8(ini.readAll()).contains(secretText));
    }
};

QTEST_MAIN(TestDbFaults)
#include "test_db_faults.moc"
