#include "runner/ScriptRun.h"

#include "platform/base/Exception.h"
#include "platform/db/Database.h"

namespace ScriptRun {

void Connect(TSession& session, TDatabase& database, const QString& alias, const QString& user,
             const QString& password, const QString& sessionName) {
    session.SetSessionName(sessionName);
    session.SetKeepConnections(true);
    session.Open();
    database.SetSessionName(session.SessionName());
    database.SetDatabaseName(alias);
    database.SetKeepConnection(true);
    database.SetLoginPrompt(false);
    database.Params().clear();
    database.Params().append(QStringLiteral("PASSWORD=") + password);
    database.Params().append(QStringLiteral("USER NAME=") + user);
    database.Open();
}

void Disconnect(TSession& session, TDatabase& database) noexcept {
    try {
        database.Close();
        session.Close();
    } catch (...) {
    }
}

namespace {

// Binds a fresh query to the database's connection and prepares `sql` as its one line.
void PrepareOn(TQuery& query, const TSession& session, const TDatabase& database,
               const QString& sql) {
    query.SetSessionName(session.SessionName());
    query.SetDatabaseName(database.DatabaseName());
    query.ClearSQL();
    query.AddSQL(sql);
    query.Prepare();
}

void ExecuteStatement(const QString& statement, const Executor& execute, const Output& output) {
    const bool drop = ScriptReader::IsDropStatement(statement);
    if (!drop) output(QStringLiteral("CMD> ") + statement);
    try {
        execute(statement);
    } catch (const EDatabaseError& e) {
        if (!drop) output(e.Message());
    } catch (const std::exception& e) {
        output(ExceptionMessage(e));
    }
}

}  // namespace

void ExecuteQuery(const TSession& session, const TDatabase& database, const QString& statement) {
    TQuery query;
    PrepareOn(query, session, database, statement);
    query.ExecSQL();
}

std::optional<std::int32_t> ReadOneValue(const TSession& session, const TDatabase& database,
                                         const QString& sql) {
    TQuery query;
    PrepareOn(query, session, database, sql);
    query.Open();
    if (query.Eof()) return std::nullopt;
    return query.FieldAsInteger(0);
}

std::int32_t ReadSchemaVersion(const TSession& session, TDatabase& database) {
    // Freed before the walk: an open cursor would keep a SQLite database locked against the
    // script's own changes.
    TQuery query;
    try {
        PrepareOn(query, session, database, QStringLiteral("SELECT MAX(VERSION) FROM VQ_VER"));
        query.Open();
    } catch (const std::exception&) {
        // Only a database without the table is at version 0. A table that is there but cannot
        // be read (locked, no right to it, the connection gone) ends the run before it sends
        // anything, or blocks the database has would run again. The SQLite3 driver gives nearly
        // every failure one SQLSTATE, so the catalogue tells them apart.
        bool absent = false;
        try {
            absent = !database.TableExists(QStringLiteral("VQ_VER"));
        } catch (const std::exception&) {
            // Nor can the catalogue be read: the query's own failure is the one to report.
        }
        if (!absent) throw;
        return 0;
    }
    if (query.Eof()) return 0;
    // A maximum of NULL (an empty table) is version 0 whatever the column's type: the SQLite3
    // driver gives the maximum over no row as text.
    return query.FieldAsIntegerOrNull(0).value_or(0);
}

Executor QueryExecutor(const TSession& session, const TDatabase& database) {
    return [&session, &database](const QString& statement) {
        ExecuteQuery(session, database, statement);
    };
}

void Run(int lineCount, const ScriptReader::LineAt& lineAt,
         std::optional<std::int32_t> schemaVersion, const Executor& execute, const Output& output) {
    ScriptReader::Read(lineCount, lineAt, schemaVersion, [&](const QString& statement) {
        ExecuteStatement(statement, execute, output);
    });
    output(QStringLiteral("Task Completed."));
}

}  // namespace ScriptRun
