#pragma once

// Real ODBC data sources for tests: SQLite files in a temporary ODBCINI, and the PostgreSQL
// server that scripts/test starts on loopback.

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <optional>

struct PgServer {
    QString host;  // 127.0.0.1
    int port = 0;
    QString user;      // a superuser role with password authentication
    QString password;  // read from the file KELDROW_PG_PASSFILE names; never printed
    QString database;  // an existing database for the tests
};

// The server of KELDROW_PG_PORT / KELDROW_PG_USER / KELDROW_PG_PASSFILE / KELDROW_PG_DATABASE,
// or nothing when the environment names none.
std::optional<PgServer> TestPgServer();

// Ends the calling test that found no PostgreSQL server to use: a failure under CI=true, where
// the servers must be there, a skip elsewhere. `why`, when given, says what kept the server
// away. The caller returns at once.
void NoPgServer(const QString& what, const QString& why, const char* file, int line);

// In a QtTest slot: skips the test when no server is configured, or fails it under CI=true.
#define REQUIRE_PG(var)                                                                           \
    const auto var##_opt = TestPgServer();                                                        \
    if (!var##_opt) {                                                                             \
        NoPgServer(QStringLiteral("no PostgreSQL server for the tests"), {}, __FILE__, __LINE__); \
        return;                                                                                   \
    }                                                                                             \
    const PgServer& var = *var##_opt

// A PostgreSQL server of a test's own, started by scripts/pg-test-server in a folder of its
// own, for a test that stops it while the shared server goes on serving the other tests.
// Stopped, and its files removed, when the object is destroyed.
class PrivatePgServer {
public:
    PrivatePgServer() = default;
    ~PrivatePgServer();
    PrivatePgServer(const PrivatePgServer&) = delete;
    PrivatePgServer& operator=(const PrivatePgServer&) = delete;

    // False, with the script's own words in `why`, when no server could be started. A server
    // that started but whose settings cannot be read fails the calling test as well.
    bool Start(QString* why);
    // Stops the server and removes its files; false when the script failed.
    bool Remove();
    const PgServer& Server() const { return server_; }

private:
    QTemporaryDir dir_;
    PgServer server_;
    bool started_ = false;
};

// In a QtTest slot: `var`, a started PrivatePgServer. Skips the test when no server can be
// started, or fails it under CI=true.
#define START_PRIVATE_PG(var)                                                               \
    PrivatePgServer var;                                                                    \
    if (QString var##_why; !var.Start(&var##_why)) {                                        \
        if (!QTest::currentTestFailed())                                                    \
            NoPgServer(QStringLiteral("no private PostgreSQL server"), var##_why, __FILE__, \
                       __LINE__);                                                           \
        return;                                                                             \
    }

// unixODBC unloads a driver at each disconnect. The SQLite3 driver leaves memory behind at each
// load, which LeakSanitizer then blames on an unknown module that no suppression can name. This
// keeps the SQLite3 and PostgreSQL Unicode drivers loaded for the rest of the process. While
// loaded, the SQLite3 driver keeps what it read of a data source under its name: a test program
// that calls this must give each data source it connects to a name of its own.
void KeepOdbcDriversLoaded();

// A private ODBCINI for the lifetime of the object: sets the environment variable and
// restores it when destroyed. Data sources are written to its file at once.
class TempOdbcIni {
public:
    TempOdbcIni();
    ~TempOdbcIni();
    TempOdbcIni(const TempOdbcIni&) = delete;
    TempOdbcIni& operator=(const TempOdbcIni&) = delete;

    // A SQLite data source (driver "SQLite3") on a new file in the folder; returns its path.
    QString AddSqlite(const QString& dsn, const QString& extra = {});
    // The same with a name that is these bytes in the file, whatever their encoding, on
    // `database`, or on a new file when that is empty.
    QString AddSqliteBytes(const QByteArray& dsn, const QString& database = {},
                           const QString& extra = {});
    // A PostgreSQL data source (driver "PostgreSQL Unicode") on `server`; the user name is
    // stored in the data source, the password never is.
    void AddPostgres(const QString& dsn, const PgServer& server, const QString& database = {},
                     bool storeUser = true);
    // A SQLite data source listed among the system ones. The first fixture of a process points
    // ODBCSYSINI, for the rest of the process (unixODBC reads it once), to a folder holding a
    // copy of the machine's drivers and no system data source; the system data sources added
    // are removed when the object is destroyed. Make the fixture before any other ODBC call.
    void AddSystemSqlite(const QString& dsn);
    QString Path() const;  // the odbc.ini file
    QString Dir() const;

private:
    void Write(const QByteArray& section, const QStringList& lines);
    static void WriteTo(const QString& file, const QByteArray& section, const QStringList& lines);
    QString NewSqliteFile(const QString& prefix) const;
    QTemporaryDir dir_;
    QByteArray previous_;
    bool hadPrevious_ = false;
    bool ownSystemIni_ = false;
};

// A second, independent connection for checking what a test did, by a DSN or connection
// string built by the fixture. Runs a query and returns its rows, fields joined by "|"
// (NULL as "<null>"). Fails the calling test through QTest on error.
class CheckConnection {
public:
    explicit CheckConnection(const QString& dsn, const QString& user = {},
                             const QString& password = {});
    ~CheckConnection();
    QStringList Rows(const QString& sql);
    bool Exec(const QString& sql);  // false when the database refused it
    QString LastError() const;

private:
    void* env_ = nullptr;
    void* dbc_ = nullptr;
    QString lastError_;
};
