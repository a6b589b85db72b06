// What the database's catalogue says about its tables, through ODBC's catalogue functions.

#include "platform/base/AsciiCase.h"
#include "platform/db/Database.h"
#include "platform/db/Odbc.h"

namespace {

// The name as the database stores an unquoted one.
QString StoredName(SQLHDBC dbc, const QString& name) {
    SQLUSMALLINT identifierCase = SQL_IC_MIXED;
    if (!odbc::Ok(
            SQLGetInfoW(dbc, SQL_IDENTIFIER_CASE, &identifierCase, sizeof identifierCase, nullptr)))
        return name;
    if (identifierCase == SQL_IC_UPPER) return AsciiUpper(name);
    if (identifierCase == SQL_IC_LOWER) return AsciiLower(name);
    return name;
}

// The catalogue functions take a search pattern, in which "_" and "%" are wildcards.
QString LiteralPattern(SQLHDBC dbc, const QString& name) {
    SQLWCHAR escape[8] = {};
    SQLSMALLINT bytes = 0;
    if (!odbc::Ok(SQLGetInfoW(dbc, SQL_SEARCH_PATTERN_ESCAPE, escape, sizeof escape, &bytes)) ||
        bytes <= 0)
        return name;
    const QString esc = odbc::FromWide(escape, std::min<qsizetype>(bytes / 2, 7));
    QString pattern;
    for (const QChar c : name) {
        if (c == u'_' || c == u'%' || QString(c) == esc) pattern += esc;
        pattern += c;
    }
    return pattern;
}

using NarrowListing = SQLRETURN (*)(SQLHSTMT, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT,
                                    SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT);
using WideListing = SQLRETURN (*)(SQLHSTMT, SQLWCHAR*, SQLSMALLINT, SQLWCHAR*, SQLSMALLINT,
                                  SQLWCHAR*, SQLSMALLINT, SQLWCHAR*, SQLSMALLINT);

// Whether a catalogue listing by table name (SQLColumns, SQLTables: both give TABLE_NAME as
// their third column) holds a row of the table `name`.
template <NarrowListing Narrow, WideListing Wide>
bool Lists(TDatabase::Impl& db, const QString& pattern, const QString& name) {
    struct Statement {
        TDatabase::Impl& db;
        SQLHSTMT stmt;
        ~Statement() { db.GiveBack(stmt); }
    } s{db, db.TakeStatement()};
    const QString failure =
        QStringLiteral("Cannot read the catalogue of '%1'").arg(db.databaseName);

    SQLRETURN r;
    if (db.narrowDriver) {
        const QByteArray utf8 = pattern.toUtf8();
        r = Narrow(s.stmt, nullptr, 0, nullptr, 0, odbc::Bytes(utf8),
                   static_cast<SQLSMALLINT>(utf8.size()), nullptr, 0);
    } else {
        r = Wide(s.stmt, nullptr, 0, nullptr, 0, odbc::Wide(pattern),
                 static_cast<SQLSMALLINT>(pattern.size()), nullptr, 0);
    }
    if (!odbc::Ok(r)) odbc::Fail(SQL_HANDLE_STMT, s.stmt, failure);
    // The driver has matched the name by the database's own rule of letter case (the SQLite3
    // driver calls its names case-sensitive, yet matches them without case, as SQLite does);
    // this check only drops what a driver that ignores the escape matched as a wildcard.
    const QString wanted = AsciiLower(name);
    for (;;) {
        r = SQLFetch(s.stmt);
        if (r == SQL_NO_DATA) return false;
        if (!odbc::Ok(r)) odbc::Fail(SQL_HANDLE_STMT, s.stmt, failure);
        SQLWCHAR text[256];
        SQLLEN indicator = 0;
        r = SQLGetData(s.stmt, 3, SQL_C_WCHAR, text, sizeof text, &indicator);
        if (!odbc::Ok(r)) odbc::Fail(SQL_HANDLE_STMT, s.stmt, failure);
        // A longer name, cut to the buffer, is another table's.
        if (r == SQL_SUCCESS && indicator >= 0 && indicator / 2 == name.size() &&
            AsciiLower(odbc::FromWide(text, indicator / 2)) == wanted)
            return true;
    }
}

}  // namespace

bool TDatabase::TableExists(const QString& tableName) {
    if (!Connected())
        throw EDatabaseError(QStringLiteral("Database '%1' is not open").arg(d_->databaseName));
    const QString name = StoredName(d_->dbc, tableName);
    const QString pattern = LiteralPattern(d_->dbc, name);
    // The columns first: while another connection holds the database locked, the SQLite3
    // driver lists no table and reports nothing, where its column listing reports the lock.
    // Only a table without columns, which PostgreSQL allows, needs the table listing.
    return Lists<SQLColumns, SQLColumnsW>(*d_, pattern, name) ||
           Lists<SQLTables, SQLTablesW>(*d_, pattern, name);
}
