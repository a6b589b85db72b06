// A create-new run of 20,000 statements through the real main window, beside the database
// layer's own loop on the same data source, and the script reader alone on 1,000,000 lines.
// Prints times and ratios; not part of the test run.

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

#include "platform/db/Database.h"
#include "runner/Main.h"
#include "runner/ScriptReader.h"
#include "runner/ScriptRun.h"
#include "tests/support/OdbcFixture.h"

namespace {

// The script file, the layer loop, the window run and its output check share this count, so the
// two timings cover the same work.
constexpr int kStatements = 20000;

// Both %1 places take the same number: Insert(7) gives "INSERT INTO BENCH VALUES ( 7, 'station 7'
// );".
QString Insert(int i) {
    return QStringLiteral("INSERT INTO BENCH VALUES ( %1, 'station %1' );").arg(i);
}

// Each timed run starts from a new table, so the second one does not add to the 20,000 rows of the
// first.
void Reset(const QString& dsn, const QString& user, const QString& password) {
    CheckConnection check(dsn, user, password);
    check.Exec(QStringLiteral("DROP TABLE BENCH"));
    check.Exec(QStringLiteral("CREATE TABLE BENCH ( ID INT, NAME VARCHAR(40) )"));
}

// Returns seconds for the statements alone: the table set-up and the connection come before the
// clock starts. Building each statement's text is inside the timing.
double LayerLoop(const QString& dsn, const QString& user, const QString& password) {
    Reset(dsn, user, password);
    TSession session;
    TDatabase database;
    ScriptRun::Connect(session, database, dsn, user, password, QStringLiteral("BenchSession"));
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < kStatements; ++i) ScriptRun::ExecuteQuery(session, database, Insert(i));
    return clock.nsecsElapsed() / 1e9;
}

// Drives the form as a user would, filling in the alias, user and password before the connect
// click. Returns seconds, or -1 when the form did not connect.
double WindowRun(const QString& dsn, const QString& user, const QString& password,
                 const QString& scriptPath) {
    Reset(dsn, user, password);
    TVQMorvishForm form;
    form.show();
    form.cboDBAlias->setCurrentIndex(form.cboDBAlias->findText(dsn));
    form.edtDBUserName->setText(user);
    form.edtDBPassword->setText(password);
    form.ConnectDBClick(&form);
    // The enabled state of actExec serves as the sign that the connect click worked.
    if (!form.actExec->isEnabled()) {
        std::fprintf(stderr, "could not connect to %s\n", qPrintable(dsn));
        return -1;
    }
    form.chkUpdate->setChecked(false);
    // Loaded before the clock starts, so reading the script from disk is not part of the result.
    form.memoOracle->LoadFromFile(scriptPath);
    QElapsedTimer clock;
    clock.start();
    form.actNewExecute(&form);  // the run itself; the confirmation is a person's time
    // The output pane takes its lines when the loop comes back; the run is over for the user
    // only once they are there.
    QCoreApplication::processEvents();
    const double seconds = clock.nsecsElapsed() / 1e9;
    // One line more than the statements is expected, 20,001 in all. A mismatch is only reported;
    // the time is still returned.
    if (form.memoOutput->LineCount() != kStatements + 1)
        std::fprintf(stderr, "unexpected output: %d lines\n", form.memoOutput->LineCount());
    return seconds;
}

void Compare(const char* name, const QString& dsn, const QString& user, const QString& password,
             const QString& scriptPath) {
    const double layer = LayerLoop(dsn, user, password);
    const double window = WindowRun(dsn, user, password, scriptPath);
    // A ratio above 1 is the window's extra cost: 2.0 s for the layer and 2.5 s for the window
    // print 1.250.
    std::printf("%-10s layer loop %7.3f s   window run %7.3f s   window/layer %.3f\n", name, layer,
                window, window / layer);
}

}  // namespace

int main(int argc, char** argv) {
    // Must come before QApplication is constructed, which picks the platform plugin; with
    // "offscreen" no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;

    const QString script = dir.filePath(QStringLiteral("bench.sql"));
    {
        // The inner scope closes the file, so its buffered bytes are on disk before the window
        // loads it.
        QFile file(script);
        if (!file.open(QIODevice::WriteOnly)) return 1;
        for (int i = 0; i < kStatements; ++i) file.write((Insert(i) + "\r\n").toUtf8());
    }

    TempOdbcIni odbc;
    odbc.AddSqlite(QStringLiteral("BenchLite"), QStringLiteral("SyncPragma=OFF"));
    Compare("SQLite", QStringLiteral("BenchLite"), {}, {}, script);
    if (const auto pg = TestPgServer()) {
        odbc.AddPostgres(QStringLiteral("BenchPg"), *pg);
        Compare("PostgreSQL", QStringLiteral("BenchPg"), pg->user, pg->password, script);
    } else {
        std::printf("PostgreSQL: no server configured (scripts/pg-test-server), skipped\n");
    }

    // The reader alone: a million lines of statements, comments and markers.
    QStringList lines;
    lines.reserve(1000000);
    for (int i = 0; i < 1000000; ++i) {
        // Lines repeat in fives: 5 is "-- VERSION=1", 6 and 7 form one CREATE TABLE statement, 8
        // is blank and 9 is an INSERT.
        switch (i % 5) {
            case 0:
                lines << QStringLiteral("-- VERSION=%1").arg(i / 5);
                break;
            case 1:
                lines << QStringLiteral("  CREATE TABLE T%1").arg(i);
                break;
            case 2:
                lines << QStringLiteral("  ( A INT, B VARCHAR(20) );");
                break;
            case 3:
                lines << QString();
                break;
            default:
                lines << QStringLiteral("INSERT INTO T VALUES ( %1 );").arg(i);
                break;
        }
    }
    qint64 statements = 0;
    QElapsedTimer clock;
    clock.start();
    // The lines are built beforehand and the last callback only counts, so the time is mostly the
    // reader's own.
    ScriptReader::Read(
        int(lines.size()), [&](int i) { return lines[i]; }, -1,
        [&](const QString&) { ++statements; });
    const double seconds = clock.nsecsElapsed() / 1e9;
    std::printf("reader     %d lines in %.3f s: %.0f lines/s (%lld statements)\n",
                int(lines.size()), seconds, lines.size() / seconds, statements);
    return 0;
}
