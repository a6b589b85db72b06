/*
 * Gives tests their ODBC surroundings: ini files that hold data sources, PostgreSQL servers known
 * from settings or started by a script, and a plain ODBC connection to check results with. A
 * TempOdbcIni first sets up the system folder and loads the drivers, then points ODBCINI at its
 * own file, to which the Add methods append sections; a CheckConnection made while it lives
 * connects by those names. Environment variables, system folder and loaded drivers are shared by
 * the whole process, so the fixture has to come before other ODBC calls.
 */
#include "tests/support/OdbcFixture.h"

#include <dlfcn.h>
#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QTest>
#include <QUuid>
#include <cstring>
#include <functional>

#include "tests/support/Process.h"

// The casts between QString's UTF-16 data and SQLWCHAR below hold only while both units have the
// same size.
static_assert(sizeof(SQLWCHAR) == sizeof(char16_t));

namespace {

// Points into the string's own buffer, without a copy: valid only while `s` lives unchanged. ODBC
// takes non-const pointers even for text it only reads, hence the const_cast.
SQLWCHAR* Wide(const QString& s) {
    return const_cast<SQLWCHAR*>(reinterpret_cast<const SQLWCHAR*>(s.utf16()));
}

// Records are numbered from 1; reading ends at the first number that has none, or after 16. Call
// it before the handle is freed or used again, since both discard the records.
QString Diagnostics(SQLSMALLINT type, SQLHANDLE handle) {
    QStringList texts;
    for (SQLSMALLINT i = 1; i <= 16; ++i) {
        SQLWCHAR state[6] = {};
        SQLWCHAR text[2048] = {};
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        if (!SQL_SUCCEEDED(SQLGetDiagRecW(type, handle, i, state, &native, text, 2048, &length)))
            break;
        // `length` is the full length of the message even when it was cut to fit, so it is capped
        // at the 2047 characters the buffer holds beside its NUL: a message of 3000 gives its
        // first 2047.
        texts << QString::fromUtf16(reinterpret_cast<const char16_t*>(state), 5) + u' ' +
                     QString::fromUtf16(reinterpret_cast<const char16_t*>(text),
                                        std::min<int>(length, 2047));
    }
    return texts.join(u'\n');
}

QString Setting(const QString& value) {
    // odbc.ini has no quoting; a value with a line break would start a new key.
    QString v = value;
    v.remove(u'\r');
    v.remove(u'\n');
    return v;
}

// unixODBC reads ODBCSYSINI once per process and keeps it, so the system folder made for the
// tests lives as long as the process; each fixture empties its data sources when it ends.
QString SystemIniFolder() {
    // A static local, so the lambda runs once. A second run would take the folder made by the
    // first for the machine's own.
    static QTemporaryDir* const dir = [] {
        auto* d = new QTemporaryDir;
        const QByteArray current = qgetenv("ODBCSYSINI");
        // The machine's driver list is sought where ODBCSYSINI pointed so far, so this has to come
        // before the variable is overwritten below.
        const QString drivers =
            (current.isEmpty() ? QStringLiteral("/etc") : QFile::decodeName(current)) +
            QStringLiteral("/odbcinst.ini");
        QFile::copy(drivers, d->filePath(QStringLiteral("odbcinst.ini")));
        qputenv("ODBCSYSINI", QFile::encodeName(d->path()));
        return d;
    }();
    return dir->path();
}

}  // namespace

// Asks the driver manager for its installed drivers, then opens the libraries of two of them and
// never closes them. The static makes later calls do nothing.
void KeepOdbcDriversLoaded() {
    SystemIniFolder();  // before the first ODBC call reads ODBCSYSINI
    static const bool done = [] {
        Dl_info self{};
        QString odbcDir;
        // Finds the library file that holds SQLConnect, to look for drivers listed by bare file
        // name in the odbc folder beside it: /usr/lib/libodbc.so gives /usr/lib/odbc/.
        if (dladdr(reinterpret_cast<void*>(&SQLConnect), &self) && self.dli_fname)
            odbcDir = QFileInfo(QFile::decodeName(self.dli_fname)).absolutePath() +
                      QStringLiteral("/odbc/");
        SQLHENV env = SQL_NULL_HENV;
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env))) return false;
        // ODBC wants the version set before the environment is used; without it SQLDrivers fails
        // and the list stays empty.
        SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        SQLCHAR description[256];
        SQLCHAR attributes[4096];
        SQLSMALLINT descriptionLength = 0, attributesLength = 0;
        SQLUSMALLINT direction = SQL_FETCH_FIRST;
        QStringList libraries;
        while (SQL_SUCCEEDED(SQLDrivers(env, direction, description, sizeof description,
                                        &descriptionLength, attributes, sizeof attributes,
                                        &attributesLength))) {
            direction = SQL_FETCH_NEXT;
            const QByteArray name(reinterpret_cast<const char*>(description));
            // These are the names the data sources below give as Driver=; the two have to stay in
            // step.
            if (name != "SQLite3" && name != "PostgreSQL Unicode") continue;
            // Attributes are "key=value" texts, each ended by a NUL.
            for (const char* a = reinterpret_cast<const char*>(attributes); *a; a += strlen(a) + 1)
                if (strncmp(a, "Driver=", 7) == 0) libraries << QFile::decodeName(a + 7);
        }
        SQLFreeHandle(SQL_HANDLE_ENV, env);
        for (const QString& name : libraries)
            for (const QString& candidate : {name, odbcDir + name})
                if (dlopen(QFile::encodeName(candidate).constData(), RTLD_LAZY | RTLD_NODELETE))
                    break;
        return true;
    }();
    (void)done;
}

namespace {

// The server that the KELDROW_PG_* settings name, each read by `setting`: the rule both of the
// environment that scripts/test sets and of the env file scripts/pg-test-server writes.
std::optional<PgServer> PgServerOf(const std::function<QString(const char* name)>& setting) {
    const QString port = setting("KELDROW_PG_PORT");
    const QString passFile = setting("KELDROW_PG_PASSFILE");
    // Port and password file are required, as is the user name checked at the end; host and
    // database have defaults.
    if (port.isEmpty() || passFile.isEmpty()) return std::nullopt;
    QFile f(passFile);
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    PgServer s;
    s.host = setting("KELDROW_PG_HOST");
    if (s.host.isEmpty()) s.host = QStringLiteral("127.0.0.1");
    // Text that is not a number gives 0, which the range check below turns into "no server".
    s.port = port.toInt();
    s.user = setting("KELDROW_PG_USER");
    // Only the first line counts, and trimming takes off its line break along with any blanks
    // around the password.
    s.password = QString::fromUtf8(f.readLine()).trimmed();
    s.database = setting("KELDROW_PG_DATABASE");
    if (s.database.isEmpty()) s.database = QStringLiteral("postgres");
    if (s.port <= 0 || s.user.isEmpty()) return std::nullopt;
    return s;
}

QString PgTestServerScript() {
    // ctest hands every test the source folder; a test program started by hand falls back on
    // the one it was built from.
    const QString fromEnv = qEnvironmentVariable("KELDROW_SOURCE_DIR");
    // The quoted name above is the environment variable; the bare word here is a macro that the
    // build must define as a string literal.
    return (fromEnv.isEmpty() ? QStringLiteral(KELDROW_SOURCE_DIR) : fromEnv) +
           QStringLiteral("/scripts/pg-test-server");
}

}  // namespace

std::optional<PgServer> TestPgServer() {
    return PgServerOf([](const char* name) { return qEnvironmentVariable(name); });
}

// Only the exact value "true" of CI makes this a failure. The file and line are the caller's, so
// the result points at the test.
void NoPgServer(const QString& what, const QString& why, const char* file, int line) {
    const QString reason = why.isEmpty() ? QString() : QStringLiteral(": ") + why;
    if (qEnvironmentVariable("CI") == QLatin1String("true"))
        QTest::qFail(qPrintable(what + QStringLiteral(" (CI=true)") + reason), file, line);
    else
        QTest::qSkip(qPrintable(what + reason), file, line);
}

// Does nothing if the test has already called Remove. The folder member is destroyed after this
// body, so the script still finds its files.
PrivatePgServer::~PrivatePgServer() {
    Remove();
}

bool PrivatePgServer::Start(QString* why) {
    QByteArray out;
    started_ = true;  // a start that failed half-way leaves files for the stop to remove
    if (!RunProgram(QStringLiteral("bash"),
                    {PgTestServerScript(), QStringLiteral("start"), dir_.path()}, &out)) {
        *why = QString::fromLocal8Bit(out).right(2000);
        return false;
    }
    QMap<QString, QString> vars;
    QFile env(dir_.filePath(QStringLiteral("env")));
    if (env.open(QIODevice::ReadOnly)) {
        // Takes `export KELDROW_PG_PORT=5433` apart into name and value, line by line. The value
        // is used as written, quotes included, since no shell reads it here.
        static const QRegularExpression setting(QStringLiteral("^export (\\w+)=(.*)$"),
                                                QRegularExpression::MultilineOption);
        for (const auto& m : setting.globalMatch(QString::fromUtf8(env.readAll())))
            vars[m.captured(1)] = m.captured(2);
    }
    const auto server =
        PgServerOf([&](const char* name) { return vars.value(QLatin1String(name)); });
    if (!server) {
        *why = QStringLiteral("the server started, but %1 does not name it").arg(env.fileName());
        // START_PRIVATE_PG checks for a failed test before it calls NoPgServer, so this failure is
        // not turned into a skip.
        QTest::qFail(qPrintable(*why), __FILE__, __LINE__);
        return false;
    }
    server_ = *server;
    return true;
}

bool PrivatePgServer::Remove() {
    if (!started_) return true;
    // Cleared before the script runs, so the destructor does not repeat a stop that failed.
    started_ = false;
    QByteArray out;
    const bool stopped = RunProgram(
        QStringLiteral("bash"), {PgTestServerScript(), QStringLiteral("stop"), dir_.path()}, &out);
    // The destructor drops the result; there this warning is the only sign of a failed stop.
    if (!stopped) qWarning("pg-test-server stop: %s", out.right(2000).constData());
    return stopped;
}

TempOdbcIni::TempOdbcIni() {
    SystemIniFolder();  // before any ODBC call reads ODBCSYSINI
    // Unloading the SQLite3 driver leaves memory that the leak checker cannot attribute;
    // kept loaded, every test program must name each data source once.
    KeepOdbcDriversLoaded();
    // Kept apart from the value, because an unset variable and an empty one both read as an empty
    // array.
    hadPrevious_ = qEnvironmentVariableIsSet("ODBCINI");
    previous_ = qgetenv("ODBCINI");
    QFile f(Path());
    // Creates the file, empty, so that ODBCINI names an existing file before the first data source
    // is added.
    if (f.open(QIODevice::WriteOnly)) f.close();
    qputenv("ODBCINI", QFile::encodeName(Path()));
}

TempOdbcIni::~TempOdbcIni() {
    if (hadPrevious_)
        qputenv("ODBCINI", previous_);
    else
        qunsetenv("ODBCINI");
    // Only a fixture that added system data sources removes their file; the folder and ODBCSYSINI
    // stay for the next one.
    if (ownSystemIni_) QFile::remove(SystemIniFolder() + QStringLiteral("/odbc.ini"));
}

QString TempOdbcIni::Path() const {
    return dir_.filePath(QStringLiteral("odbc.ini"));
}
QString TempOdbcIni::Dir() const {
    return dir_.path();
}

void TempOdbcIni::Write(const QByteArray& section, const QStringList& lines) {
    WriteTo(Path(), section, lines);
}

// Appends a section and keeps the earlier ones. The lines lose their line breaks here, but the
// section name is written byte for byte, so callers holding a QString pass it through Setting
// first.
void TempOdbcIni::WriteTo(const QString& file, const QByteArray& section,
                          const QStringList& lines) {
    QFile f(file);
    if (!f.open(QIODevice::Append | QIODevice::Text)) return;
    QByteArray text = '[' + section + "]\n";
    for (const QString& line : lines) text += Setting(line).toUtf8() + '\n';
    text += '\n';
    f.write(text);
}

// Makes up a path with a random id; no file is created here.
QString TempOdbcIni::NewSqliteFile(const QString& prefix) const {
    return dir_.filePath(
        QStringLiteral("%1-%2.sqlite").arg(prefix, QUuid::createUuid().toString(QUuid::Id128)));
}

QString TempOdbcIni::AddSqlite(const QString& dsn, const QString& extra) {
    return AddSqliteBytes(Setting(dsn).toUtf8(), {}, extra);
}

QString TempOdbcIni::AddSqliteBytes(const QByteArray& dsn, const QString& database,
                                    const QString& extra) {
    const QString file = database.isEmpty() ? NewSqliteFile(QStringLiteral("db")) : database;
    QStringList lines{QStringLiteral("Driver=SQLite3"), QStringLiteral("Database=") + file,
                      QStringLiteral("Timeout=5000")};
    // `extra` holds one setting per line: "A=1\nB=2" becomes two lines. It is split before Write,
    // where Setting would drop the break and join them into one.
    if (!extra.isEmpty()) lines << extra.split(u'\n', Qt::SkipEmptyParts);
    Write(dsn, lines);
    return file;
}

void TempOdbcIni::AddPostgres(const QString& dsn, const PgServer& server, const QString& database,
                              bool storeUser) {
    QStringList lines{
        QStringLiteral("Driver=PostgreSQL Unicode"), QStringLiteral("Servername=") + server.host,
        QStringLiteral("Port=%1").arg(server.port),
        QStringLiteral("Database=") + (database.isEmpty() ? server.database : database),
        QStringLiteral("SSLmode=disable")};
    if (storeUser) lines << QStringLiteral("Username=") + server.user;
    Write(Setting(dsn).toUtf8(), lines);
}

void TempOdbcIni::AddSystemSqlite(const QString& dsn) {
    const QString sysIni = SystemIniFolder() + QStringLiteral("/odbc.ini");
    // The first call on an object starts the shared file afresh, later ones append. Two fixtures
    // alive together would drop each other's entries, so only one at a time should add system data
    // sources.
    if (!ownSystemIni_) {
        QFile::remove(sysIni);
        ownSystemIni_ = true;
    }
    const QString file = NewSqliteFile(QStringLiteral("sys"));
    WriteTo(sysIni, Setting(dsn).toUtf8(),
            {QStringLiteral("Driver=SQLite3"), QStringLiteral("Database=") + file});
}

CheckConnection::CheckConnection(const QString& dsn, const QString& user, const QString& password) {
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env))) {
        lastError_ = QStringLiteral("no ODBC environment");
        return;
    }
    // Stored at once, so that the destructor frees the environment even when a later step fails.
    env_ = env;
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc))) {
        lastError_ = Diagnostics(SQL_HANDLE_ENV, env);
        return;
    }
    // `dsn` is passed as a data source name. SQL_NTS relies on the NUL that ends the data of
    // utf16().
    const SQLRETURN r =
        SQLConnectW(dbc, Wide(dsn), SQL_NTS, Wide(user), SQL_NTS, Wide(password), SQL_NTS);
    if (!SQL_SUCCEEDED(r)) {
        // Has to come before the handle is freed, which takes its diagnostics with it.
        lastError_ = Diagnostics(SQL_HANDLE_DBC, dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        QTest::qFail(
            qPrintable(QStringLiteral("check connection to %1 failed: %2").arg(dsn, lastError_)),
            __FILE__, __LINE__);
        return;
    }
    // Set only after a successful connect: a null dbc_ makes Exec return false and Rows fail the
    // test, and spares the destructor a disconnect.
    dbc_ = dbc;
}

// ODBC demands this order: disconnect, free the connection, then free its environment.
CheckConnection::~CheckConnection() {
    if (dbc_) {
        SQLDisconnect(static_cast<SQLHDBC>(dbc_));
        SQLFreeHandle(SQL_HANDLE_DBC, static_cast<SQLHDBC>(dbc_));
    }
    if (env_) SQLFreeHandle(SQL_HANDLE_ENV, static_cast<SQLHENV>(env_));
}

bool CheckConnection::Exec(const QString& sql) {
    if (!dbc_) return false;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, static_cast<SQLHDBC>(dbc_), &stmt))) {
        lastError_ = Diagnostics(SQL_HANDLE_DBC, static_cast<SQLHDBC>(dbc_));
        return false;
    }
    const SQLRETURN r = SQLExecDirectW(stmt, Wide(sql), SQL_NTS);
    // An UPDATE or DELETE that matches no row returns SQL_NO_DATA under ODBC 3, which is no
    // refusal.
    const bool ok = SQL_SUCCEEDED(r) || r == SQL_NO_DATA;
    lastError_ = ok ? QString() : Diagnostics(SQL_HANDLE_STMT, stmt);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    return ok;
}

QStringList CheckConnection::Rows(const QString& sql) {
    QStringList rows;
    if (!dbc_) {
        QTest::qFail("no check connection", __FILE__, __LINE__);
        return rows;
    }
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, static_cast<SQLHDBC>(dbc_), &stmt);
    if (!SQL_SUCCEEDED(SQLExecDirectW(stmt, Wide(sql), SQL_NTS))) {
        lastError_ = Diagnostics(SQL_HANDLE_STMT, stmt);
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        QTest::qFail(qPrintable(QStringLiteral("check query failed: %1: %2").arg(sql, lastError_)),
                     __FILE__, __LINE__);
        return rows;
    }
    SQLSMALLINT columns = 0;
    SQLNumResultCols(stmt, &columns);
    while (SQL_SUCCEEDED(SQLFetch(stmt))) {
        QStringList fields;
        for (SQLUSMALLINT c = 1; c <= columns; ++c) {
            QString value;
            bool isNull = false;
            // A long value comes in pieces: SQLGetData returns SQL_SUCCESS_WITH_INFO while more is
            // left and SQL_SUCCESS with the last piece.
            for (;;) {
                SQLWCHAR buffer[1024];
                SQLLEN indicator = 0;
                const SQLRETURN r =
                    SQLGetData(stmt, c, SQL_C_WCHAR, buffer, sizeof buffer, &indicator);
                if (!SQL_SUCCEEDED(r)) break;
                if (indicator == SQL_NULL_DATA) {
                    isNull = true;
                    break;
                }
                // The indicator counts the bytes that were left before this call, not those
                // delivered, and the buffer holds 1023 characters and a NUL. For 2500 characters
                // it reads 5000, 2954 and 908, so 1023, 1023 and 454 are taken.
                const qsizetype got = (indicator == SQL_NO_TOTAL || indicator / 2 > 1023)
                                          ? 1023
                                          : static_cast<qsizetype>(indicator / 2);
                value += QString::fromUtf16(reinterpret_cast<const char16_t*>(buffer), got);
                if (r == SQL_SUCCESS) break;
            }
            // A row of 7, NULL and an empty text reads "7|<null>|".
            fields << (isNull ? QStringLiteral("<null>") : value);
        }
        rows << fields.join(u'|');
    }
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    return rows;
}

// A successful Exec clears the text; a successful Rows leaves it as it was.
QString CheckConnection::LastError() const {
    return lastError_;
}
