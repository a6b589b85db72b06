#pragma once

// The database layer: sessions, databases and queries over ODBC (unixODBC).
// A session owns an ODBC environment, a database one connection of its session's
// environment, a query one statement handle. An alias is an ODBC data source name.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/base/Exception.h"

class EDatabaseError : public Exception {
public:
    explicit EDatabaseError(QString message, QString sqlState = {})
        : Exception(std::move(message)), sqlState_(std::move(sqlState)) {}
    // SQLSTATE of the first diagnostic record, empty for the layer's own refusals.
    const QString& SqlState() const noexcept { return sqlState_; }

private:
    QString sqlState_;
};

class TDatabase;

namespace odbc {
struct Access;  // how the layer's own sources reach the ODBC state behind these classes
}

class TSession {
public:
    TSession();   // closed, unnamed; joins the list of sessions
    ~TSession();  // closes (with its databases) and leaves the list
    TSession(const TSession&) = delete;
    TSession& operator=(const TSession&) = delete;

    const QString& SessionName() const noexcept;
    // Accepted while closed and no other session bears the name; EDatabaseError otherwise.
    void SetSessionName(const QString& name);
    bool KeepConnections() const noexcept;
    void SetKeepConnections(bool keep);

    bool Active() const noexcept;
    void Open();   // allocates this session's own ODBC environment
    void Close();  // closes every open database of the session first; closed: nothing

    // Empties `list`, then adds every data source name, user ones then system ones, in the
    // driver manager's order. Starts the session if needed; EDatabaseError when impossible.
    void GetAliasNames(QStringList& list);

    TDatabase* FindDatabase(const QString& databaseName) const;

    struct Impl;

private:
    friend struct odbc::Access;
    Impl& impl() const { return *d_; }
    std::unique_ptr<Impl> d_;
};

// The list of sessions and the default session, which every program has.
namespace Sessions {
TSession& Default();
// The session of that name; the default session for an empty name; nullptr when none.
TSession* Find(const QString& sessionName);
}  // namespace Sessions

class TDatabase {
public:
    TDatabase();   // closed, empty Params, in the default session
    ~TDatabase();  // closes, then leaves its session
    TDatabase(const TDatabase&) = delete;
    TDatabase& operator=(const TDatabase&) = delete;

    const QString& SessionName() const noexcept;
    void SetSessionName(const QString& name);  // accepted while closed
    const QString& DatabaseName() const noexcept;
    void SetDatabaseName(const QString& name);  // same name: nothing; another: while closed
    bool KeepConnection() const noexcept;
    void SetKeepConnection(bool keep);
    bool LoginPrompt() const noexcept;
    void SetLoginPrompt(bool prompt);
    // "NAME=value" lines; "USER NAME=" and "PASSWORD=" are read at Open.
    QStringList& Params() noexcept;

    bool Connected() const noexcept;
    // Connects through SQLConnect, never prompting, to the data source that GetAliasNames lists
    // as DatabaseName. Opens its session when that is closed. EDatabaseError with the driver's
    // diagnostics.
    void Open();
    void Close();  // closed: nothing
    // Whether the catalogue lists a table or view that `tableName`, unquoted in a statement,
    // would name. EDatabaseError with the driver's diagnostics when the catalogue cannot be
    // read, or when the database is not open.
    bool TableExists(const QString& tableName);

    struct Impl;

private:
    friend struct odbc::Access;
    Impl& impl() const { return *d_; }
    std::unique_ptr<Impl> d_;
};

// One statement on an open database, found by session name and database name.
class TQuery {
public:
    TQuery();
    ~TQuery();  // frees the statement handle
    TQuery(const TQuery&) = delete;
    TQuery& operator=(const TQuery&) = delete;

    void SetSessionName(const QString& name);
    void SetDatabaseName(const QString& name);
    bool ParamCheck() const noexcept;
    void SetParamCheck(bool check);

    // The SQL text, lines joined by CR LF. Every change runs the parameter scan.
    void ClearSQL();
    void AddSQL(const QString& line);
    QString SQLText() const;
    // The text that reaches the driver: parameters replaced by "?".
    const QString& PreparedText() const noexcept;
    const QStringList& ParamNames() const noexcept;

    // Binds to the open database and hands the text to the driver. EDatabaseError when the
    // database is not open or the driver rejects the text.
    void Prepare();
    // Executes; "No value for parameter '%s'" when the text holds a parameter.
    void ExecSQL();
    // Executes and positions on the first row of the result.
    void Open();
    bool Eof() const;
    // First field (index) of the current row as an integer: whole numbers as they are,
    // floating-point and decimal rounded, text through TextToInt; NULL gives 0 except for text.
    std::int32_t FieldAsInteger(int index) const;
    // The same reading, with nothing for NULL whatever the field's type.
    std::optional<std::int32_t> FieldAsIntegerOrNull(int index) const;
    void Close();

    struct Impl;

private:
    std::unique_ptr<Impl> d_;
};

// The colon scan of a statement text with the parameter check on.
struct ParamScan {
    QString text;       // with "?" in place of each parameter
    QStringList names;  // in the order they stand
};
ParamScan ScanParams(const QString& sql);
