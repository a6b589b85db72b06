// The same 20,000-statement script through Keldrow's main window (offscreen) and through the
// tools a user would otherwise pick: psql -f on PostgreSQL, the sqlite3 shell on SQLite, and
// unixODBC's isql in batch mode on both. Prints the best time of each and Keldrow's ratio.
//
//   keldrow_tools_bench [--count N] [--rounds R]
//
// PostgreSQL is measured when KELDROW_PG_* names a server (scripts/pg-test-server). The password
// reaches psql through a passfile and isql through the Password attribute of a data source in
// a private 0600 odbc.ini; it is never on a command line.

#include <sys/resource.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include "platform/db/Database.h"
#include "runner/Main.h"
#include "tests/support/OdbcFixture.h"

namespace {

struct Target {
    QString name;     // "SQLite" / "PostgreSQL"
    QString dsn;      // the data source Keldrow (and isql on SQLite) uses
    QString isqlDsn;  // the data source isql uses
    QString isqlIni;  // ODBCINI for isql; empty: the process's own
    QString user, password;
    QStringList psqlArgs;  // connection arguments for psql; empty: no psql
    QString sqliteFile;    // for the sqlite3 shell; empty: no shell
};

struct Side {
    QString name;
    std::function<double(const QString& script)> run;  // seconds, or < 0 on failure
    double best = 1e300;
    std::vector<double> rounds{};  // time of each round, < 0 where it failed
    double fixed = 1e300;          // best time on a one-statement script
    double cpu = 1e300;            // least processor time (user + system) of a whole run
};

// Processor time used so far by this thread (Keldrow's side runs on it) and by the waited-for
// children (the tools).
double CpuSeconds() {
    rusage self{}, children{};
    getrusage(RUSAGE_THREAD, &self);
    getrusage(RUSAGE_CHILDREN, &children);
    const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(self.ru_utime) + seconds(self.ru_stime) + seconds(children.ru_utime) +
           seconds(children.ru_stime);
}

QString Insert(int i) {
    return QStringLiteral("INSERT INTO BENCH VALUES ( %1, 'station %1' );").arg(i);
}

bool WriteScript(const QString& path, int count) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    QByteArray text;
    for (int i = 0; i < count; ++i) text += (Insert(i) + QStringLiteral("\r\n")).toUtf8();
    return file.write(text) == text.size();
}

void Reset(const Target& t) {
    CheckConnection check(t.dsn, t.user, t.password);
    check.Exec(QStringLiteral("DROP TABLE BENCH"));
    check.Exec(QStringLiteral("CREATE TABLE BENCH ( ID INT, NAME VARCHAR(40) )"));
}

int RowCount(const Target& t) {
    CheckConnection check(t.dsn, t.user, t.password);
    const QStringList rows = check.Rows(QStringLiteral("SELECT COUNT(*) FROM BENCH"));
    return rows.isEmpty() ? -1 : rows.front().toInt();
}

// Keldrow's time split into its steps, best of the rounds, for the report.
struct Phases {
    double connect = 1e300, load = 1e300, run = 1e300, shown = 1e300;
} keldrowPhases;

// The whole job a person does after starting the program: connect, load the script into the
// pane, run it, and see the output pane filled.
double KeldrowRun(const Target& t, const QString& script) {
    TVQMorvishForm form;
    form.show();
    QCoreApplication::processEvents();
    QElapsedTimer clock;
    clock.start();
    form.cboDBAlias->setCurrentIndex(form.cboDBAlias->findText(t.dsn));
    form.edtDBUserName->setText(t.user);
    form.edtDBPassword->setText(t.password);
    form.ConnectDBClick(&form);
    if (!form.actExec->isEnabled()) {
        std::fprintf(stderr, "Keldrow could not connect to %s\n", qPrintable(t.dsn));
        return -1;
    }
    const qint64 connected = clock.nsecsElapsed();
    form.rdoOracle->setChecked(true);
    form.chkUpdate->setChecked(false);
    form.memoOracle->LoadFromFile(script);
    const qint64 loaded = clock.nsecsElapsed();
    form.actNewExecute(&form);  // the run itself; the confirmation is a person's time
    const qint64 ran = clock.nsecsElapsed();
    QCoreApplication::processEvents();  // the output pane takes the lines and paints
    const qint64 shown = clock.nsecsElapsed();
    const double seconds = shown / 1e9;
    if (form.memoOracle->LineCount() > 1) {
        keldrowPhases.connect = std::min(keldrowPhases.connect, connected / 1e9);
        keldrowPhases.load = std::min(keldrowPhases.load, (loaded - connected) / 1e9);
        keldrowPhases.run = std::min(keldrowPhases.run, (ran - loaded) / 1e9);
        keldrowPhases.shown = std::min(keldrowPhases.shown, (shown - ran) / 1e9);
    }
    const int expected = form.memoOracle->LineCount() + 1;
    if (form.memoOutput->LineCount() != expected) {
        std::fprintf(stderr, "Keldrow wrote %d output lines, expected %d\n",
                     form.memoOutput->LineCount(), expected);
        return -1;
    }
    return seconds;
}

// A tool's whole process: start, connect, read the script, run it, exit.
double ToolRun(const QString& program, const QStringList& args, const QString& script,
               const QProcessEnvironment& env) {
    QProcess p;
    p.setProgram(program);
    p.setArguments(args);
    p.setProcessEnvironment(env);
    p.setStandardInputFile(script);
    p.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    p.start();
    if (!p.waitForStarted(-1) || !p.waitForFinished(-1)) {
        std::fprintf(stderr, "%s did not run\n", qPrintable(program));
        return -1;
    }
    const double seconds = clock.nsecsElapsed() / 1e9;
    const QByteArray err = p.readAllStandardError();
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0 || !err.isEmpty()) {
        std::fprintf(stderr, "%s failed (exit %d): %s\n", qPrintable(program), p.exitCode(),
                     err.left(300).constData());
        return -1;
    }
    return seconds;
}

std::vector<Side> SidesFor(const Target& t, const QString& filter) {
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    std::vector<Side> sides;
    sides.push_back({QStringLiteral("Keldrow window"),
                     [t](const QString& script) { return KeldrowRun(t, script); }});
    if (!t.psqlArgs.isEmpty())
        sides.push_back({QStringLiteral("psql -f"), [t, env](const QString& script) {
                             // -f reads the file itself; stdin is the same file, unused.
                             return ToolRun(QStringLiteral("psql"),
                                            t.psqlArgs + QStringList{QStringLiteral("-f"), script},
                                            script, env);
                         }});
    if (!t.sqliteFile.isEmpty())
        sides.push_back({QStringLiteral("sqlite3 shell"), [t, env](const QString& script) {
                             return ToolRun(
                                 QStringLiteral("sqlite3"),
                                 {QStringLiteral("-batch"), QStringLiteral("-bail"),
                                  QStringLiteral("-cmd"), QStringLiteral("PRAGMA synchronous=OFF"),
                                  t.sqliteFile},
                                 script, env);
                         }});
    QProcessEnvironment isqlEnv = env;
    if (!t.isqlIni.isEmpty()) isqlEnv.insert(QStringLiteral("ODBCINI"), t.isqlIni);
    // Without -e isql prepares and then executes each line; with -e one SQLExecDirect.
    for (const bool direct : {false, true})
        sides.push_back({direct ? QStringLiteral("isql -b -e") : QStringLiteral("isql -b"),
                         [t, isqlEnv, direct](const QString& script) {
                             QStringList args{t.isqlDsn, QStringLiteral("-b")};
                             if (direct) args << QStringLiteral("-e");
                             return ToolRun(QStringLiteral("isql"), args, script, isqlEnv);
                         }});
    if (!filter.isEmpty())
        std::erase_if(sides, [&](const Side& s) { return !s.name.startsWith(filter); });
    return sides;
}

// Best of `rounds`; each round runs every side once, in an order that turns each round, so
// that other load on the machine weighs on all sides alike.
void Measure(const Target& t, std::vector<Side>& sides, const QString& script, int count,
             const QString& oneLine, int rounds) {
    for (int round = 0; round < rounds; ++round) {
        for (size_t k = 0; k < sides.size(); ++k) {
            Side& side = sides[(k + round) % sides.size()];
            Reset(t);
            const double cpuBefore = CpuSeconds();
            const double s = side.run(script);
            const double cpu = CpuSeconds() - cpuBefore;
            const int rows = RowCount(t);
            side.rounds.push_back(s >= 0 && rows == count ? s : -1);
            if (s < 0 || rows != count) {
                std::fprintf(stderr, "%s on %s: failed (%d rows)\n", qPrintable(side.name),
                             qPrintable(t.name), rows);
                continue;
            }
            side.best = std::min(side.best, s);
            side.cpu = std::min(side.cpu, cpu);
            Reset(t);
            const double f = side.run(oneLine);
            if (f >= 0) side.fixed = std::min(side.fixed, f);
        }
    }
}

void Print(const Target& t, const std::vector<Side>& sides, int count) {
    if (sides.empty()) return;
    const Side& keldrow = sides.front();
    double fastest = 1e300;
    QString fastestName;
    const Side* fastestSide = nullptr;
    for (size_t i = 1; i < sides.size(); ++i)
        if (sides[i].best < fastest) {
            fastest = sides[i].best;
            fastestName = sides[i].name;
            fastestSide = &sides[i];
        }
    // Keldrow against the fastest tool within each round: the two ran minutes apart at most,
    // so load that drifts across a whole run weighs less than in the ratio of the bests.
    std::vector<double> paired;
    for (size_t r = 0; fastestSide && r < keldrow.rounds.size() && r < fastestSide->rounds.size();
         ++r)
        if (keldrow.rounds[r] > 0 && fastestSide->rounds[r] > 0)
            paired.push_back(keldrow.rounds[r] / fastestSide->rounds[r]);
    std::sort(paired.begin(), paired.end());
    std::printf("\n%s, %d statements\n", qPrintable(t.name), count);
    std::printf(
        "| side | best | per statement | start+connect (1 statement) | processor time "
        "| Keldrow / side |\n");
    std::printf("|---|---|---|---|---|---|\n");
    for (const Side& s : sides)
        std::printf("| %s | %.3f s | %.1f us | %.1f ms | %.3f s | %.3f |\n", qPrintable(s.name),
                    s.best, s.best / count * 1e6, s.fixed * 1e3, s.cpu, keldrow.best / s.best);
    std::printf(
        "Keldrow's steps (best of each): connect %.1f ms, load into the pane %.1f ms, "
        "run %.3f s, output pane filled and painted %.1f ms\n",
        keldrowPhases.connect * 1e3, keldrowPhases.load * 1e3, keldrowPhases.run,
        keldrowPhases.shown * 1e3);
    keldrowPhases = Phases();
    if (sides.size() > 1) {
        std::printf("RESULT %s Keldrow/fastest (%s) = %.3f\n", qPrintable(t.name),
                    qPrintable(fastestName), keldrow.best / fastest);
        if (!paired.empty())
            std::printf(
                "RESULT %s Keldrow/%s within a round, median of %zu (range %.3f to %.3f) = %.3f\n",
                qPrintable(t.name), qPrintable(fastestName), paired.size(), paired.front(),
                paired.back(), paired[paired.size() / 2]);
    }
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int count = 20000;
    int rounds = 5;
    QString only;
    QString sideFilter;  // run only the sides whose name starts with it (for profiling)
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--count") == 0) count = std::max(1, std::atoi(argv[i + 1]));
        if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::max(1, std::atoi(argv[i + 1]));
        if (std::strcmp(argv[i], "--only") == 0) only = QString::fromLocal8Bit(argv[i + 1]);
        if (std::strcmp(argv[i], "--side") == 0) sideFilter = QString::fromLocal8Bit(argv[i + 1]);
    }
    QApplication app(argc, argv);
    QTemporaryDir dir;  // 0700: it holds isql's odbc.ini with the password
    const QString script = dir.filePath(QStringLiteral("bench.sql"));
    const QString oneLine = dir.filePath(QStringLiteral("one.sql"));
    if (!WriteScript(script, count) || !WriteScript(oneLine, 1)) return 1;
    std::printf("%d cores; best of %d rounds, sides alternating\n", QThread::idealThreadCount(),
                rounds);

    TempOdbcIni odbc;
    if (only.isEmpty() || only == QLatin1String("sqlite")) {
        // One file for every side, in the same folder: same file system, same journal mode
        // (the default, DELETE, on both), synchronous OFF on both.
        Target lite;
        lite.name = QStringLiteral("SQLite");
        lite.dsn = lite.isqlDsn = QStringLiteral("BenchLite");
        lite.sqliteFile = odbc.AddSqlite(lite.dsn, QStringLiteral("SyncPragma=OFF"));
        {
            CheckConnection check(lite.dsn);
            std::printf(
                "SQLite data source: journal_mode %s, synchronous %s (sqlite3 shell: "
                "default journal mode, PRAGMA synchronous=OFF)\n",
                qPrintable(check.Rows(QStringLiteral("PRAGMA journal_mode")).join(',')),
                qPrintable(check.Rows(QStringLiteral("PRAGMA synchronous")).join(',')));
        }
        std::vector<Side> sides = SidesFor(lite, sideFilter);
        Measure(lite, sides, script, count, oneLine, rounds);
        Print(lite, sides, count);
    }
    if (only.isEmpty() || only == QLatin1String("pg")) {
        const auto pg = TestPgServer();
        if (!pg) {
            std::printf("\nPostgreSQL: no server configured (scripts/pg-test-server), skipped\n");
            return 0;
        }
        Target t;
        t.name = QStringLiteral("PostgreSQL");
        t.dsn = QStringLiteral("BenchPg");
        t.user = pg->user;
        t.password = pg->password;
        odbc.AddPostgres(t.dsn, *pg);
        // isql passes no password unless given on its command line; psqlodbc falls back to
        // the data source's Password attribute, kept in a file only this user can read.
        t.isqlDsn = QStringLiteral("BenchPgIsql");
        t.isqlIni = dir.filePath(QStringLiteral("isql-odbc.ini"));
        {
            QFile ini(t.isqlIni);
            if (!ini.open(QIODevice::WriteOnly) ||
                !ini.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
                return 1;
            ini.write(QStringLiteral("[%1]\nDriver=PostgreSQL Unicode\nServername=%2\nPort=%3\n"
                                     "Database=%4\nSSLmode=disable\nUsername=%5\nPassword=%6\n")
                          .arg(t.isqlDsn, pg->host)
                          .arg(pg->port)
                          .arg(pg->database, pg->user, pg->password)
                          .toUtf8());
        }
        // psql reads the password from a passfile (KELDROW_PG_PASSFILE holds the bare password).
        const QString passfile = dir.filePath(QStringLiteral("pgpass"));
        {
            QFile f(passfile);
            if (!f.open(QIODevice::WriteOnly) ||
                !f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
                return 1;
            f.write(QStringLiteral("%1:%2:*:%3:%4\n")
                        .arg(pg->host)
                        .arg(pg->port)
                        .arg(pg->user, QString(pg->password)
                                           .replace(u'\\', QStringLiteral("\\\\"))
                                           .replace(u':', QStringLiteral("\\:")))
                        .toUtf8());
        }
        qputenv("PGPASSFILE", QFile::encodeName(passfile));
        t.psqlArgs = {QStringLiteral("-X"), QStringLiteral("-q"),
                      QStringLiteral("-h"), pg->host,
                      QStringLiteral("-p"), QString::number(pg->port),
                      QStringLiteral("-U"), pg->user,
                      QStringLiteral("-d"), pg->database,
                      QStringLiteral("-w")};
        std::vector<Side> sides = SidesFor(t, sideFilter);
        Measure(t, sides, script, count, oneLine, rounds);
        Print(t, sides, count);
    }
    return 0;
}
