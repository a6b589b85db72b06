#include "platform/db/Database.h"

#include <dlfcn.h>
#include <link.h>

#include <QFile>
#include <algorithm>

#include "platform/base/TextDecoding.h"
#include "platform/db/BenchmarkAccess.h"
#include "platform/db/Odbc.h"

namespace {

// Every session and database object that exists, in the order they were made. The database
// layer runs on one thread, as the program does.
struct Registry {
    std::vector<TSession*> sessions;
    std::vector<TDatabase*> databases;
};

Registry& registry() {
    static Registry r;
    return r;
}

bool SameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

template <typename T>
void Erase(std::vector<T*>& list, T* item) {
    list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

const QString kDefaultSessionName = QStringLiteral("Default");

}  // namespace

// ---- sessions ------------------------------------------------------------------------------

TSession::TSession() : d_(std::make_unique<Impl>()) {
    registry().sessions.push_back(this);
}

TSession::~TSession() {
    Close();
    Erase(registry().sessions, this);
}

const QString& TSession::SessionName() const noexcept {
    return d_->name;
}

void TSession::SetSessionName(const QString& name) {
    if (Active())
        throw EDatabaseError(
            QStringLiteral("Cannot change the name of session '%1' while it is open")
                .arg(d_->name));
    if (SameName(name, d_->name)) {
        d_->name = name;
        return;
    }
    if (!name.isEmpty()) {
        for (TSession* other : registry().sessions)
            if (other != this && SameName(other->impl().name, name))
                throw EDatabaseError(QStringLiteral("Duplicate session name '%1'").arg(name));
    }
    d_->name = name;
}

bool TSession::KeepConnections() const noexcept {
    return d_->keepConnections;
}
void TSession::SetKeepConnections(bool keep) {
    d_->keepConnections = keep;
}

bool TSession::Active() const noexcept {
    return d_->env != SQL_NULL_HENV;
}

void TSession::Open() {
    if (Active()) return;
    // Drivers load the driver manager's installer library themselves and unload it at each
    // disconnect, which costs a reload every connect and strands what it had allocated; kept
    // loaded, it lives as long as the program.
    static const bool installerKept =
        dlopen("libodbcinst.so.2", RTLD_LAZY | RTLD_NODELETE) != nullptr;
    Q_UNUSED(installerKept);
    SQLHENV env = SQL_NULL_HENV;
    if (!odbc::Ok(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)))
        throw EDatabaseError(QStringLiteral("Cannot start the ODBC driver manager"));
    const SQLRETURN r =
        SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    if (!odbc::Ok(r))
        odbc::Fail(SQL_HANDLE_ENV, env, QStringLiteral("The ODBC driver manager refused ODBC 3"),
                   [env]() noexcept { SQLFreeHandle(SQL_HANDLE_ENV, env); });
    d_->env = env;
}

void TSession::Close() {
    if (!Active()) return;
    // Connections before their environment.
    const std::vector<TDatabase*> open = d_->openDatabases;
    for (TDatabase* db : open) db->Close();
    d_->openDatabases.clear();
    SQLFreeHandle(SQL_HANDLE_ENV, d_->env);
    d_->env = SQL_NULL_HENV;
}

namespace {

// Every data source's name as odbc.ini spells it, user ones then system ones, in the driver
// manager's order, until `visit` returns false. The narrow call gives the bytes as they stand;
// the wide one widens each byte on its own, which garbles every name outside ASCII.
template <typename Visit>
void VisitDataSources(SQLHENV env, Visit&& visit) {
    SQLCHAR name[1024 + 1];  // longer than any section name the driver manager reads
    SQLUSMALLINT direction = SQL_FETCH_FIRST;
    for (;;) {
        SQLSMALLINT length = 0;
        // No description asked: the driver manager cuts a long one at the name's buffer size.
        const SQLRETURN r =
            SQLDataSources(env, direction, name, sizeof name, &length, nullptr, 0, nullptr);
        if (r == SQL_NO_DATA) return;
        if (!odbc::Ok(r))
            odbc::Fail(SQL_HANDLE_ENV, env, QStringLiteral("Cannot list the ODBC data sources"));
        const qsizetype n = std::clamp<qsizetype>(length, 0, sizeof name - 1);
        if (!visit(QByteArray(reinterpret_cast<const char*>(name), n))) return;
        direction = SQL_FETCH_NEXT;
    }
}

// The bytes of the first data source listed under `name`: the driver manager finds a data
// source by the bytes of its name, and UTF-8 and Windows-1252 bytes may both list as the same
// text. A name no data source lists goes as UTF-8, and the driver manager says it is unknown.
QByteArray DataSourceBytes(SQLHENV env, const QString& name) {
    QByteArray found;
    VisitDataSources(env, [&](QByteArray bytes) {
        if (DecodeText(bytes) != name) return true;
        found = std::move(bytes);
        return false;
    });
    return found.isNull() ? name.toUtf8() : found;
}

}  // namespace

void TSession::GetAliasNames(QStringList& list) {
    list.clear();
    Open();
    QStringList names;
    VisitDataSources(d_->env, [&](const QByteArray& bytes) {
        names << DecodeText(bytes);
        return true;
    });
    list = std::move(names);
}

TDatabase* TSession::FindDatabase(const QString& databaseName) const {
    TDatabase* closedMatch = nullptr;
    for (TDatabase* db : registry().databases) {
        if (!SameName(db->DatabaseName(), databaseName)) continue;
        if (db->Connected()) {
            if (odbc::Access::Of(*db).session == this) return db;
            continue;
        }
        if (!closedMatch && Sessions::Find(db->SessionName()) == this) closedMatch = db;
    }
    return closedMatch;
}

TSession& Sessions::Default() {
    // Its constructor makes the registry first, so the registry outlives it.
    struct DefaultSession : TSession {
        DefaultSession() { odbc::Access::Of(*this).name = kDefaultSessionName; }
    };
    static DefaultSession session;
    return session;
}

TSession* Sessions::Find(const QString& sessionName) {
    if (sessionName.isEmpty()) return &Default();
    Default();  // exists under its name from the first look-up on
    for (TSession* s : registry().sessions)
        if (SameName(s->SessionName(), sessionName)) return s;
    return nullptr;
}

// ---- databases -----------------------------------------------------------------------------

TDatabase::TDatabase() : d_(std::make_unique<Impl>()) {
    d_->self = this;
    registry().databases.push_back(this);
}

TDatabase::~TDatabase() {
    Close();
    Erase(registry().databases, this);
}

const QString& TDatabase::SessionName() const noexcept {
    return d_->sessionName;
}

void TDatabase::SetSessionName(const QString& name) {
    if (Connected())
        throw EDatabaseError(
            QStringLiteral("Cannot change the session of database '%1' while it is open")
                .arg(d_->databaseName));
    d_->sessionName = name;
}

const QString& TDatabase::DatabaseName() const noexcept {
    return d_->databaseName;
}

void TDatabase::SetDatabaseName(const QString& name) {
    if (name == d_->databaseName) return;
    if (Connected())
        throw EDatabaseError(
            QStringLiteral("Cannot change the name of database '%1' while it is open")
                .arg(d_->databaseName));
    d_->databaseName = name;
}

bool TDatabase::KeepConnection() const noexcept {
    return d_->keepConnection;
}
void TDatabase::SetKeepConnection(bool keep) {
    d_->keepConnection = keep;
}
bool TDatabase::LoginPrompt() const noexcept {
    return d_->loginPrompt;
}
void TDatabase::SetLoginPrompt(bool prompt) {
    d_->loginPrompt = prompt;
}
QStringList& TDatabase::Params() noexcept {
    return d_->params;
}
bool TDatabase::Connected() const noexcept {
    return d_->dbc != SQL_NULL_HDBC;
}

namespace {

// The value of the first "NAME=value" line of that name, as it stands after the "=".
QString ParamValue(const QStringList& params, QStringView name) {
    for (const QString& line : params) {
        const qsizetype eq = line.indexOf(u'=');
        if (eq >= 0 && QStringView(line).left(eq).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(eq + 1);
    }
    return {};
}

}  // namespace

namespace {

struct LoadedObject {
    QByteArray suffix;  // "/" and the driver's file name as it reports it
    QByteArray path;
};

int FindLoaded(struct dl_phdr_info* info, size_t, void* data) {
    auto* wanted = static_cast<LoadedObject*>(data);
    const QByteArray name(info->dlpi_name);
    // The driver reports its name without the "lib" its file may carry.
    if (name.endsWith(wanted->suffix) || name.endsWith("/lib" + wanted->suffix.mid(1))) {
        wanted->path = name;
        return 1;
    }
    return 0;
}

// The driver manager converts wide-character calls for a driver without them through UCS-2,
// which cuts a statement at the first character outside the Basic Multilingual Plane. Whether
// the driver has them is told by the library the driver manager loaded for it; when it cannot
// be found, it is taken to have them.
bool DriverHasWideCalls(SQLHDBC dbc) {
    SQLWCHAR name[256];
    SQLSMALLINT bytes = 0;
    if (!odbc::Ok(SQLGetInfoW(dbc, SQL_DRIVER_NAME, name, sizeof name, &bytes))) return true;
    const QString driver = odbc::FromWide(name, std::min<qsizetype>(bytes / 2, 255));
    if (driver.isEmpty() || driver.contains(u'/')) return true;
    LoadedObject wanted{"/" + QFile::encodeName(driver), {}};
    dl_iterate_phdr(FindLoaded, &wanted);
    if (wanted.path.isEmpty()) return true;
    void* library = dlopen(wanted.path.constData(), RTLD_LAZY | RTLD_NOLOAD);
    if (!library) return true;
    const bool wide = dlsym(library, "SQLExecDirectW") != nullptr;
    dlclose(library);
    return wide;
}

}  // namespace

void TDatabase::Open() {
    if (Connected()) return;
    if (d_->databaseName.isEmpty()) throw EDatabaseError(QStringLiteral("No database name given"));
    TSession* session = Sessions::Find(d_->sessionName);
    if (!session)
        throw EDatabaseError(QStringLiteral("Session '%1' not found").arg(d_->sessionName));
    TSession::Impl& sessionImpl = odbc::Access::Of(*session);
    for (TDatabase* other : sessionImpl.openDatabases)
        if (SameName(other->DatabaseName(), d_->databaseName))
            throw EDatabaseError(QStringLiteral("Database '%1' is already open in session '%2'")
                                     .arg(d_->databaseName, session->SessionName()));
    session->Open();

    // A login prompt is never shown: the user and password come from Params alone, and
    // SQLConnect cannot open a driver's dialog.
    const QString user = ParamValue(d_->params, u"USER NAME");
    const QString password = ParamValue(d_->params, u"PASSWORD");

    const QByteArray dsn = DataSourceBytes(sessionImpl.env, d_->databaseName);
    const QByteArray user8 = user.toUtf8();
    const QByteArray password8 = password.toUtf8();

    SQLHDBC dbc = SQL_NULL_HDBC;
    odbc::Utf8ThreadLocale utf8;
    if (!odbc::Ok(SQLAllocHandle(SQL_HANDLE_DBC, sessionImpl.env, &dbc)))
        odbc::Fail(SQL_HANDLE_ENV, sessionImpl.env,
                   QStringLiteral("Cannot allocate a connection for '%1'").arg(d_->databaseName));
    // Separate arguments, so no character of a user name or password can change what the
    // driver reads as the data source's settings. The narrow call, because only it hands on the
    // data source's own bytes: the wide one cuts each character of the name to its low byte to
    // look the data source up. User and password go as UTF-8, as the drivers' wide calls would
    // turn them.
    const SQLRETURN r =
        SQLConnect(dbc, odbc::Bytes(dsn), static_cast<SQLSMALLINT>(dsn.size()), odbc::Bytes(user8),
                   static_cast<SQLSMALLINT>(user8.size()), odbc::Bytes(password8),
                   static_cast<SQLSMALLINT>(password8.size()));
    if (!odbc::Ok(r))
        odbc::Fail(SQL_HANDLE_DBC, dbc,
                   QStringLiteral("Cannot connect to database '%1'").arg(d_->databaseName),
                   [dbc]() noexcept { SQLFreeHandle(SQL_HANDLE_DBC, dbc); });
    d_->dbc = dbc;
    d_->session = session;
    try {
        d_->narrowDriver = !DriverHasWideCalls(dbc);
        sessionImpl.openDatabases.push_back(this);
    } catch (...) {
        Close();
        throw;
    }
}

void TDatabase::Close() {
    if (!Connected()) return;
    // Statements before their connection.
    const std::vector<TQuery::Impl*> queries = d_->queries;
    for (TQuery::Impl* q : queries) q->DropStatement();
    d_->queries.clear();
    d_->FreeSpare();
    if (!odbc::Ok(SQLDisconnect(d_->dbc))) {
        // A transaction still open keeps the driver manager from disconnecting; ending it
        // makes the second attempt succeed. A dead server needs neither.
        SQLEndTran(SQL_HANDLE_DBC, d_->dbc, SQL_ROLLBACK);
        SQLDisconnect(d_->dbc);
    }
    SQLFreeHandle(SQL_HANDLE_DBC, d_->dbc);
    d_->dbc = SQL_NULL_HDBC;
    if (d_->session) Erase(odbc::Access::Of(*d_->session).openDatabases, this);
    d_->session = nullptr;
}

SQLHSTMT TDatabase::Impl::TakeStatement() {
    SQLHSTMT stmt = spare;
    spare = SQL_NULL_HSTMT;
    if (stmt == SQL_NULL_HSTMT && !odbc::Ok(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt)))
        odbc::Fail(SQL_HANDLE_DBC, dbc, QStringLiteral("Cannot allocate a statement"));
    return stmt;
}

void TDatabase::Impl::GiveBack(SQLHSTMT stmt) noexcept {
    // Kept only when it is as a new one would be. This layer binds no columns or parameters,
    // so closing whatever result a statement left (ExecSQL of a SELECT has one) is enough.
    if (spare == SQL_NULL_HSTMT && odbc::Ok(SQLFreeStmt(stmt, SQL_CLOSE))) {
        spare = stmt;
        return;
    }
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

void TDatabase::Impl::FreeSpare() noexcept {
    if (spare != SQL_NULL_HSTMT) SQLFreeHandle(SQL_HANDLE_STMT, spare);
    spare = SQL_NULL_HSTMT;
}

void TDatabase::Impl::Unbind(TQuery::Impl* query) noexcept {
    Erase(queries, query);
    if (queries.empty() && !keepConnection) self->Close();
}

void* BenchmarkConnectionHandle(const TDatabase& db) {
    return odbc::Access::Of(db).dbc;
}
