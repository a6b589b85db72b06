#pragma once

// What the database layer's sources share about ODBC; not part of the layer's interface.

#include <locale.h>
#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <QString>
#include <clocale>

#include "platform/db/Database.h"

// unixODBC's SQLWCHAR is 16 bits here, so a QString's UTF-16 buffer is handed over as it is.
static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "SQLWCHAR must be UTF-16");

namespace odbc {

inline SQLWCHAR* Wide(const QString& s) {
    // The calls do not write through these pointers; the API merely lacks const.
    return const_cast<SQLWCHAR*>(reinterpret_cast<const SQLWCHAR*>(s.utf16()));
}

inline SQLCHAR* Bytes(const QByteArray& s) {
    return const_cast<SQLCHAR*>(reinterpret_cast<const SQLCHAR*>(s.constData()));
}

inline QString FromWide(const SQLWCHAR* s, qsizetype length) {
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(s), length);
}

struct Diagnostics {
    QString message;   // every record's text, one line each
    QString sqlState;  // of the first record
};

// Reads every diagnostic record of the handle.
Diagnostics Read(SQLSMALLINT handleType, SQLHANDLE handle) noexcept;

// The handle's diagnostics as an error, or `fallback` when there are none.
EDatabaseError Error(SQLSMALLINT handleType, SQLHANDLE handle, const QString& fallback);

// Raises the handle's error (see Error). `undo` runs once the diagnostics are read, before the
// error leaves, also when reading them ran out of memory: what the failed call left half made
// (the handle itself, a bound statement, an open cursor) is undone whatever happens.
template <typename Undo>
[[noreturn]] void Fail(SQLSMALLINT handleType, SQLHANDLE handle, const QString& fallback,
                       Undo&& undo) {
    static_assert(noexcept(undo()), "undoing must not throw over the error");
    try {
        throw Error(handleType, handle, fallback);
    } catch (...) {
        undo();
        throw;
    }
}

[[noreturn]] inline void Fail(SQLSMALLINT handleType, SQLHANDLE handle, const QString& fallback) {
    throw Error(handleType, handle, fallback);
}

inline bool Ok(SQLRETURN r) {
    return r == SQL_SUCCESS || r == SQL_SUCCESS_WITH_INFO;
}

// unixODBC picks, when a connection handle is allocated, the 8-bit encoding through which it
// hands wide-character calls to a driver that has none (the SQLite3 driver): the codeset of the
// calling thread's locale. Under LC_ALL=C that is ASCII and every other character is cut to
// its low byte. Holding a UTF-8 locale on this thread meanwhile makes the encoding UTF-8, what
// such drivers expect, without touching the process locale.
class Utf8ThreadLocale {
public:
    Utf8ThreadLocale() noexcept;
    ~Utf8ThreadLocale();
    Utf8ThreadLocale(const Utf8ThreadLocale&) = delete;
    Utf8ThreadLocale& operator=(const Utf8ThreadLocale&) = delete;

private:
    locale_t previous_ = nullptr;
};

// The way in to the handles behind the public classes; only the layer's sources include this.
struct Access {
    static TSession::Impl& Of(const TSession& session) noexcept { return session.impl(); }
    static TDatabase::Impl& Of(const TDatabase& database) noexcept { return database.impl(); }
};

}  // namespace odbc

// The handles behind the public classes, for the layer's own sources.
struct TSession::Impl {
    QString name;
    bool keepConnections = true;
    SQLHENV env = SQL_NULL_HENV;
    std::vector<TDatabase*> openDatabases;
};

struct TDatabase::Impl {
    TDatabase* self = nullptr;
    QString sessionName;
    QString databaseName;
    bool keepConnection = true;
    bool loginPrompt = true;
    QStringList params;
    SQLHDBC dbc = SQL_NULL_HDBC;
    // The driver has no wide-character calls: statements go to it as UTF-8 through the narrow
    // calls, which the driver manager passes on unchanged.
    bool narrowDriver = false;
    TSession* session = nullptr;         // the session it was opened in, while open
    std::vector<TQuery::Impl*> queries;  // queries holding a statement of this connection
    // A freed query's statement, kept for the next one: a run frees and allocates one per
    // statement, and the driver manager's allocation (a statement and four descriptors, each
    // cleared) costs more than the database's own work on a short statement.
    SQLHSTMT spare = SQL_NULL_HSTMT;

    // The spare statement, or a new one; raises EDatabaseError.
    SQLHSTMT TakeStatement();
    // Resets a query's statement and keeps it as the spare, or frees it.
    void GiveBack(SQLHSTMT stmt) noexcept;
    void FreeSpare() noexcept;
    // The query gives its statement back; without KeepConnection the last one closes.
    void Unbind(TQuery::Impl* query) noexcept;
};

struct TQuery::Impl {
    QString sessionName;
    QString databaseName;
    bool paramCheck = true;
    QString sql;
    int lines = 0;
    QString prepared;        // what reaches the driver
    QStringList paramNames;  // as the scan found them

    TDatabase* database = nullptr;  // while bound
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    bool isPrepared = false;
    bool cursorOpen = false;
    bool eof = true;

    void Rescan();
    // Frees the statement handle and leaves the database; safe to call at any time.
    void Release() noexcept;
    // The database closes under the query: its statement is freed first.
    void DropStatement() noexcept;
    void CloseCursor() noexcept;
};
