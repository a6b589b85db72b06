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

// In a QtTest slot: skips the test when no server is configured, or fails it under CI=true.
#define REQUIRE_PG(var)                                            \
    const auto var##_opt = TestPgServer();                         \
    if (!var##_opt) {                                              \
        if (qEnvironmentVariable("CI") == QLatin1String("true"))   \
            QFAIL("no PostgreSQL server for the tests (CI=true)"); \
        QSKIP("no PostgreSQL server for the tests");               \
    }                                                              \
    const PgServer& var = *var##_opt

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
