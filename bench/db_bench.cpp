// What the database layer adds to a plain ODBC loop: 20,000 short statements, each through a
// TQuery that is created, prepared, executed and freed, on one kept connection, beside the same
// statements sent by SQLAllocHandle / SQLExecDirectW / SQLFreeHandle on that connection.
//
//   keldrow_db_bench [--count N] [--rounds R]
//
// SQLite runs on a file in a temporary folder (SyncPragma=OFF, so that fsync does not hide the
// layer's cost). PostgreSQL runs when KELDROW_PG_* names a server (scripts/pg-test-server).

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>

#include "platform/db/BenchmarkAccess.h"
#include "platform/db/Database.h"
#include "runner/ScriptRun.h"

namespace {

struct Result {
    double plainMs = 0;
    double layerMs = 0;
    double reusedMs = 0;  // plain loop on one statement handle: what allocation costs
};

// The plain loops call ODBC as a program without the layer would.
bool Ok(SQLRETURN r) {
    return SQL_SUCCEEDED(r);
}

SQLWCHAR* Wide(const QString& s) {
    static_assert(sizeof(SQLWCHAR) == sizeof(char16_t));
    return const_cast<SQLWCHAR*>(reinterpret_cast<const SQLWCHAR*>(s.utf16()));
}

bool PlainLoop(SQLHDBC dbc, const QStringList& statements) {
    for (const QString& sql : statements) {
        SQLHSTMT stmt = SQL_NULL_HSTMT;
        if (!Ok(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt))) return false;
        const SQLRETURN r = SQLExecDirectW(stmt, Wide(sql), static_cast<SQLINTEGER>(sql.size()));
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        if (!Ok(r)) return false;
    }
    return true;
}

// The same statements on one handle, closed after each: no allocation per statement.
bool ReusedLoop(SQLHDBC dbc, const QStringList& statements) {
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    if (!Ok(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt))) return false;
    bool ok = true;
    for (const QString& sql : statements) {
        const SQLRETURN r = SQLExecDirectW(stmt, Wide(sql), static_cast<SQLINTEGER>(sql.size()));
        SQLFreeStmt(stmt, SQL_CLOSE);
        if (!Ok(r)) {
            ok = false;
            break;
        }
    }
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    return ok;
}

double TimeMs(const std::function<void()>& f) {
    QElapsedTimer t;
    t.start();
    f();
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

// The best of `rounds` rounds; in each, both sides send all the statements.
Result Measure(const QString& alias, const QString& user, const QString& password, int count,
               int rounds) {
    TSession session;
    TDatabase db;
    ScriptRun::Connect(session, db, alias, user, password, QStringLiteral("Bench"));

    QStringList statements;
    statements.reserve(count);
    for (int i = 0; i < count; ++i)
        statements << QStringLiteral("INSERT INTO BENCH_T VALUES (%1, 'row %1');").arg(i);

    // The two sides take turns in blocks of statements on the same table, so that a machine
    // busy with other work, or a table that grows, weighs on both alike.
    constexpr int kBlock = 250;
    Result best{1e300, 1e300, 1e300};
    for (int round = 0; round < rounds; ++round) {
        ScriptRun::ExecuteQuery(session, db, QStringLiteral("DROP TABLE IF EXISTS BENCH_T"));
        ScriptRun::ExecuteQuery(
            session, db, QStringLiteral("CREATE TABLE BENCH_T (ID INTEGER, NAME VARCHAR(40))"));
        Result sum;
        for (int from = 0; from < count; from += kBlock) {
            const QStringList block = statements.mid(from, kBlock);
            const auto plain = [&] {
                bool ok = true;
                sum.plainMs +=
                    TimeMs([&] { ok = PlainLoop(BenchmarkConnectionHandle(db), block); });
                if (!ok) throw EDatabaseError(QStringLiteral("the plain loop failed"));
            };
            const auto layer = [&] {
                sum.layerMs += TimeMs([&] {
                    for (const QString& sql : block) ScriptRun::ExecuteQuery(session, db, sql);
                });
            };
            const auto reused = [&] {
                bool ok = true;
                sum.reusedMs +=
                    TimeMs([&] { ok = ReusedLoop(BenchmarkConnectionHandle(db), block); });
                if (!ok) throw EDatabaseError(QStringLiteral("the reused-handle loop failed"));
            };
            switch ((from / kBlock) % 3) {
                case 0:
                    plain();
                    layer();
                    reused();
                    break;
                case 1:
                    layer();
                    reused();
                    plain();
                    break;
                default:
                    reused();
                    plain();
                    layer();
                    break;
            }
        }
        best.plainMs = std::min(best.plainMs, sum.plainMs);
        best.layerMs = std::min(best.layerMs, sum.layerMs);
        best.reusedMs = std::min(best.reusedMs, sum.reusedMs);
    }
    ScriptRun::ExecuteQuery(session, db, QStringLiteral("DROP TABLE BENCH_T"));
    return best;
}

void Print(const char* name, int count, const Result& r) {
    std::printf(
        "%-11s %6d statements  plain ODBC %9.1f ms  TQuery %9.1f ms  ratio %.3f (%+.1f%%)\n", name,
        count, r.plainMs, r.layerMs, r.layerMs / r.plainMs, (r.layerMs / r.plainMs - 1.0) * 100.0);
    std::printf(
        "%-11s %6d statements  plain ODBC on one reused handle %9.1f ms: %.3f of the "
        "plain loop\n",
        name, count, r.reusedMs, r.reusedMs / r.plainMs);
}

}  // namespace

int main(int argc, char** argv) {
    int count = 20000;
    int rounds = 3;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--count") == 0) count = std::max(1, std::atoi(argv[i + 1]));
        if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::max(1, std::atoi(argv[i + 1]));
    }

    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("odbc.ini"));
    QByteArray text = "[bench_sqlite]\nDriver=SQLite3\nDatabase=" +
                      QFile::encodeName(dir.filePath(QStringLiteral("bench.sqlite"))) +
                      "\nSyncPragma=OFF\n\n";
    const QByteArray port = qgetenv("KELDROW_PG_PORT");
    QString pgPassword;
    QString pgUser;
    if (!port.isEmpty()) {
        QFile pass(QFile::decodeName(qgetenv("KELDROW_PG_PASSFILE")));
        if (pass.open(QIODevice::ReadOnly))
            pgPassword = QString::fromUtf8(pass.readLine()).trimmed();
        pgUser = QString::fromLocal8Bit(qgetenv("KELDROW_PG_USER"));
        text += "[bench_pg]\nDriver=PostgreSQL Unicode\nServername=" + qgetenv("KELDROW_PG_HOST") +
                "\nPort=" + port + "\nDatabase=" + qgetenv("KELDROW_PG_DATABASE") +
                "\nSSLmode=disable\n\n";
    }
    QFile file(ini);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(ini));
        return 1;
    }
    file.close();
    qputenv("ODBCINI", QFile::encodeName(ini));

    std::printf("%d cores; best of %d rounds each\n", QThread::idealThreadCount(), rounds);
    try {
        Print("SQLite3", count, Measure(QStringLiteral("bench_sqlite"), {}, {}, count, rounds));
        if (!port.isEmpty())
            Print("PostgreSQL", count,
                  Measure(QStringLiteral("bench_pg"), pgUser, pgPassword, count, rounds));
        else
            std::printf("PostgreSQL  skipped: no KELDROW_PG_PORT (see scripts/pg-test-server)\n");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "benchmark failed: %s\n", e.what());
        return 1;
    }
    return 0;
}
