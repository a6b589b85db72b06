#include <cmath>
#include <limits>
#include <vector>

#include "platform/base/TextToInt.h"
#include "platform/db/Database.h"
#include "platform/db/Odbc.h"

// ---- statement handle ----------------------------------------------------------------------

namespace {

// Hands `text` to one of the calls that take a statement's text: to a driver without
// wide-character calls as UTF-8 through the narrow call, which the driver manager passes on
// unchanged, else as UTF-16.
template <SQLRETURN (*Narrow)(SQLHSTMT, SQLCHAR*, SQLINTEGER),
          SQLRETURN (*Wide)(SQLHSTMT, SQLWCHAR*, SQLINTEGER)>
SQLRETURN WithText(SQLHSTMT stmt, const QString& text, bool narrowDriver) {
    if (narrowDriver) {
        const QByteArray utf8 = text.toUtf8();
        return Narrow(stmt, odbc::Bytes(utf8), static_cast<SQLINTEGER>(utf8.size()));
    }
    return Wide(stmt, odbc::Wide(text), static_cast<SQLINTEGER>(text.size()));
}

}  // namespace

void TQuery::Impl::Rescan() {
    if (paramCheck) {
        ParamScan scan = ScanParams(sql);
        prepared = std::move(scan.text);
        paramNames = std::move(scan.names);
    } else {
        prepared = sql;
        paramNames.clear();
    }
}

void TQuery::Impl::CloseCursor() noexcept {
    if (cursorOpen && stmt != SQL_NULL_HSTMT) SQLFreeStmt(stmt, SQL_CLOSE);
    cursorOpen = false;
    eof = true;
}

void TQuery::Impl::DropStatement() noexcept {
    // Giving the statement back closes its cursor, and freeing it does too.
    if (stmt != SQL_NULL_HSTMT) {
        if (database)
            odbc::Access::Of(*database).GiveBack(stmt);
        else
            SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    }
    cursorOpen = false;
    eof = true;
    stmt = SQL_NULL_HSTMT;
    isPrepared = false;
    database = nullptr;
}

void TQuery::Impl::Release() noexcept {
    TDatabase* db = database;
    DropStatement();
    if (db) odbc::Access::Of(*db).Unbind(this);
}

// ---- query ---------------------------------------------------------------------------------

TQuery::TQuery() : d_(std::make_unique<Impl>()) {}

TQuery::~TQuery() {
    d_->Release();
}

void TQuery::SetSessionName(const QString& name) {
    if (name == d_->sessionName) return;
    d_->Release();
    d_->sessionName = name;
}

void TQuery::SetDatabaseName(const QString& name) {
    if (name == d_->databaseName) return;
    d_->Release();
    d_->databaseName = name;
}

bool TQuery::ParamCheck() const noexcept {
    return d_->paramCheck;
}

void TQuery::SetParamCheck(bool check) {
    if (check == d_->paramCheck) return;
    d_->Release();
    d_->paramCheck = check;
    d_->Rescan();
}

void TQuery::ClearSQL() {
    d_->Release();
    d_->sql.clear();
    d_->lines = 0;
    d_->Rescan();
}

void TQuery::AddSQL(const QString& line) {
    d_->Release();
    if (d_->lines == 0)
        d_->sql = line;
    else
        d_->sql += QStringLiteral("\r\n") + line;
    ++d_->lines;
    d_->Rescan();
}

QString TQuery::SQLText() const {
    return d_->sql;
}
const QString& TQuery::PreparedText() const noexcept {
    return d_->prepared;
}
const QStringList& TQuery::ParamNames() const noexcept {
    return d_->paramNames;
}

void TQuery::Prepare() {
    if (d_->isPrepared) return;
    if (d_->prepared.trimmed().isEmpty())
        throw EDatabaseError(QStringLiteral("No SQL statement available"));
    TSession* session = Sessions::Find(d_->sessionName);
    if (!session)
        throw EDatabaseError(QStringLiteral("Session '%1' not found").arg(d_->sessionName));
    TDatabase* db = session->FindDatabase(d_->databaseName);
    if (!db || !db->Connected())
        throw EDatabaseError(QStringLiteral("Database '%1' is not open").arg(d_->databaseName));

    TDatabase::Impl& dbi = odbc::Access::Of(*db);
    const SQLHSTMT stmt = dbi.TakeStatement();
    d_->stmt = stmt;
    d_->database = db;
    dbi.queries.push_back(d_.get());

    // A statement without parameters is sent at execution in one call: preparing it first
    // would cost a round trip of its own on a client/server database and tell nothing the
    // execution does not. A statement with parameters is prepared, so that a database that
    // checks at prepare rejects it here, before the missing values are reported.
    if (!d_->paramNames.isEmpty()) {
        const SQLRETURN r = WithText<SQLPrepare, SQLPrepareW>(stmt, d_->prepared, dbi.narrowDriver);
        if (!odbc::Ok(r))
            odbc::Fail(SQL_HANDLE_STMT, stmt, QStringLiteral("The statement was refused"),
                       [this]() noexcept { d_->Release(); });
    }
    d_->isPrepared = true;
}

namespace {

void Execute(TQuery::Impl& q) {
    if (!q.paramNames.isEmpty())
        throw EDatabaseError(
            QStringLiteral("No value for parameter '%1'").arg(q.paramNames.front()));
    q.CloseCursor();
    const SQLRETURN r = WithText<SQLExecDirect, SQLExecDirectW>(
        q.stmt, q.prepared, odbc::Access::Of(*q.database).narrowDriver);
    // SQL_NO_DATA: a searched UPDATE or DELETE that met no row, which is no failure.
    if (!odbc::Ok(r) && r != SQL_NO_DATA)
        odbc::Fail(SQL_HANDLE_STMT, q.stmt, QStringLiteral("The statement failed"));
}

}  // namespace

void TQuery::ExecSQL() {
    Prepare();
    Execute(*d_);
}

void TQuery::Open() {
    Prepare();
    Execute(*d_);
    SQLSMALLINT columns = 0;
    if (!odbc::Ok(SQLNumResultCols(d_->stmt, &columns)))
        odbc::Fail(SQL_HANDLE_STMT, d_->stmt, QStringLiteral("Cannot read the result"));
    if (columns <= 0) throw EDatabaseError(QStringLiteral("The statement returned no result set"));
    d_->cursorOpen = true;
    const SQLRETURN r = SQLFetch(d_->stmt);
    if (r == SQL_NO_DATA) return;  // eof stays true
    if (!odbc::Ok(r))
        odbc::Fail(SQL_HANDLE_STMT, d_->stmt, QStringLiteral("Cannot read the result"),
                   [this]() noexcept { d_->CloseCursor(); });
    d_->eof = false;
}

bool TQuery::Eof() const {
    return d_->eof;
}

void TQuery::Close() {
    d_->CloseCursor();
}

// ---- reading a field as an integer ---------------------------------------------------------

namespace {

enum class Kind { Whole, Float, Decimal, Text, Other };

struct Column {
    QString name;
    QString typeName;
    SQLSMALLINT type = 0;
};

Column Describe(SQLHSTMT stmt, SQLUSMALLINT number) {
    Column c;
    SQLWCHAR name[256];
    SQLSMALLINT nameLength = 0, decimals = 0, nullable = 0;
    SQLULEN size = 0;
    if (!odbc::Ok(SQLDescribeColW(stmt, number, name, 256, &nameLength, &c.type, &size, &decimals,
                                  &nullable)))
        odbc::Fail(SQL_HANDLE_STMT, stmt, QStringLiteral("Cannot describe the result"));
    c.name = odbc::FromWide(name, std::min<SQLSMALLINT>(nameLength, 255));
    SQLWCHAR typeName[128];
    SQLSMALLINT bytes = 0;
    if (odbc::Ok(SQLColAttributeW(stmt, number, SQL_DESC_TYPE_NAME, typeName, sizeof typeName,
                                  &bytes, nullptr)))
        c.typeName = odbc::FromWide(typeName, std::min<qsizetype>(bytes / 2, 127));
    return c;
}

Kind KindOf(const Column& c) {
    switch (c.type) {
        case SQL_TINYINT:
        case SQL_SMALLINT:
        case SQL_INTEGER:
        case SQL_BIGINT:
            return Kind::Whole;
        case SQL_REAL:
        case SQL_FLOAT:
        case SQL_DOUBLE:
            return Kind::Float;
        case SQL_DECIMAL:
        case SQL_NUMERIC:
            return Kind::Decimal;
        case SQL_CHAR:
        case SQL_VARCHAR:
        case SQL_LONGVARCHAR:
        case SQL_WCHAR:
        case SQL_WVARCHAR:
        case SQL_WLONGVARCHAR: {
            // The SQLite3 driver reports a column declared DECIMAL or NUMERIC as text and keeps
            // the declaration as the type name; the declaration is what the column is.
            const QString t = c.typeName.trimmed();
            if (t.startsWith(u"DECIMAL", Qt::CaseInsensitive) ||
                t.startsWith(u"NUMERIC", Qt::CaseInsensitive))
                return Kind::Decimal;
            return Kind::Text;
        }
        default:
            return Kind::Other;
    }
}

// The whole field as text; nullopt for NULL.
std::optional<QString> ReadText(SQLHSTMT stmt, SQLUSMALLINT number) {
    QString text;
    std::vector<SQLWCHAR> buffer(256);
    for (;;) {
        SQLLEN indicator = 0;
        const SQLRETURN r =
            SQLGetData(stmt, number, SQL_C_WCHAR, buffer.data(),
                       static_cast<SQLLEN>(buffer.size() * sizeof(SQLWCHAR)), &indicator);
        if (r == SQL_NO_DATA) break;
        if (!odbc::Ok(r))
            odbc::Fail(SQL_HANDLE_STMT, stmt, QStringLiteral("Cannot read the field"));
        if (indicator == SQL_NULL_DATA) return std::nullopt;
        const qsizetype room = static_cast<qsizetype>(buffer.size()) - 1;
        const qsizetype got = (indicator == SQL_NO_TOTAL || indicator / 2 > room)
                                  ? room
                                  : static_cast<qsizetype>(indicator / 2);
        text += odbc::FromWide(buffer.data(), got);
        if (r == SQL_SUCCESS) break;  // SQL_SUCCESS_WITH_INFO: more follows
    }
    return text;
}

std::int32_t Rounded(double value, const Column& c) {
    // Half away from zero, so the half at either end rounds out of the range; anything that
    // cannot become a 32-bit number is refused, neither clipped nor wrapped.
    if (!std::isfinite(value) || value >= 2147483647.5 || value <= -2147483648.5)
        throw EDatabaseError(QStringLiteral("Value %1 of field '%2' is out of the integer range")
                                 .arg(value)
                                 .arg(c.name));
    return static_cast<std::int32_t>(std::llround(value));
}

// The reading of both FieldAsInteger forms; a NULL is nothing, except that `nullTextFails`
// reads a NULL text as the empty text, which is no number.
std::optional<std::int32_t> ReadInteger(const TQuery::Impl& q, int index, bool nullTextFails) {
    if (!q.cursorOpen || q.eof)
        throw EDatabaseError(QStringLiteral("The query has no current row"));
    SQLSMALLINT columns = 0;
    SQLNumResultCols(q.stmt, &columns);
    if (index < 0 || index >= columns)
        throw EDatabaseError(QStringLiteral("Field index %1 out of range").arg(index));
    const SQLUSMALLINT number = static_cast<SQLUSMALLINT>(index + 1);
    const Column column = Describe(q.stmt, number);
    SQLLEN indicator = 0;
    switch (KindOf(column)) {
        case Kind::Whole: {
            SQLBIGINT v = 0;
            if (!odbc::Ok(SQLGetData(q.stmt, number, SQL_C_SBIGINT, &v, sizeof v, &indicator)))
                odbc::Fail(SQL_HANDLE_STMT, q.stmt, QStringLiteral("Cannot read the field"));
            if (indicator == SQL_NULL_DATA) return std::nullopt;
            if (v < std::numeric_limits<std::int32_t>::min() ||
                v > std::numeric_limits<std::int32_t>::max())
                throw EDatabaseError(
                    QStringLiteral("Value %1 of field '%2' is out of the integer range")
                        .arg(v)
                        .arg(column.name));
            return static_cast<std::int32_t>(v);
        }
        case Kind::Float: {
            double v = 0;
            if (!odbc::Ok(SQLGetData(q.stmt, number, SQL_C_DOUBLE, &v, sizeof v, &indicator)))
                odbc::Fail(SQL_HANDLE_STMT, q.stmt, QStringLiteral("Cannot read the field"));
            if (indicator == SQL_NULL_DATA) return std::nullopt;
            return Rounded(v, column);
        }
        case Kind::Decimal: {
            // As text, which the driver gives exactly; a driver's own conversion to a number
            // might read a malformed value as 0.
            const std::optional<QString> text = ReadText(q.stmt, number);
            if (!text) return std::nullopt;
            bool ok = false;
            const double v = text->trimmed().toDouble(&ok);
            if (!ok)
                throw EDatabaseError(QStringLiteral("'%1' of field '%2' is not a valid number")
                                         .arg(*text, column.name));
            return Rounded(v, column);
        }
        case Kind::Text: {
            const std::optional<QString> text = ReadText(q.stmt, number);
            if (!text && !nullTextFails) return std::nullopt;
            return TextToInt(text.value_or(QString()));
        }
        case Kind::Other:
            break;
    }
    throw EDatabaseError(QStringLiteral("Field '%1' of type %2 cannot be read as an integer")
                             .arg(column.name, column.typeName.isEmpty()
                                                   ? QString::number(column.type)
                                                   : column.typeName));
}

}  // namespace

std::int32_t TQuery::FieldAsInteger(int index) const {
    return ReadInteger(*d_, index, true).value_or(0);
}

std::optional<std::int32_t> TQuery::FieldAsIntegerOrNull(int index) const {
    return ReadInteger(*d_, index, false);
}
