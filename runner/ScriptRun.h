#pragma once

// A script run without a window: the program's connection steps, the one-value query behind
// the schema version, and the run, which sends every statement the reader lets through and
// writes its echo, its failure and the closing line to an output sink. The window, the tests
// and the benchmarks all go through here, so these steps exist once.

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

#include "runner/ScriptReader.h"

class TSession;
class TDatabase;

namespace ScriptRun {

// The name the program's own session bears once connected.
inline const QString kSessionName = QStringLiteral("VQDataTestSession");

// Names and opens the session, then sets up the database on it and opens it: kept
// connections, no login prompt, the password and the user name as its only parameters, in
// that order. Raises whatever the database layer raises.
void Connect(TSession& session, TDatabase& database, const QString& alias, const QString& user,
             const QString& password, const QString& sessionName = kSessionName);
// Closes the database, then the session. A failure is swallowed, so a database that will not
// close leaves its session open.
void Disconnect(TSession& session, TDatabase& database) noexcept;

// One statement through a fresh query on the database's open connection: prepared, then
// executed; the result is not read.
void ExecuteQuery(const TSession& session, const TDatabase& database, const QString& statement);
// The first field of the first row as an integer; nothing when there is no row.
std::optional<std::int32_t> ReadOneValue(const TSession& session, const TDatabase& database,
                                         const QString& sql);
// MAX(VERSION) of VQ_VER: 0 when the database has no such table, the query returns no row or
// NULL. Any other failure (a table that is there but cannot be read, a maximum that is no
// signed 32-bit number) leaves by the database layer's exception.
std::int32_t ReadSchemaVersion(const TSession& session, TDatabase& database);

using Executor = std::function<void(const QString& statement)>;
using Output = std::function<void(const QString& line)>;

// ExecuteQuery on these two objects, which must outlive it.
Executor QueryExecutor(const TSession& session, const TDatabase& database);

// Hands every statement the reader lets through (ScriptReader::Read) to `execute`, after its
// "CMD> " echo unless it is a DROP. A database error is written as its message, except a
// DROP's; any other std::exception is written too. Anything else leaves the run at once,
// without "Task Completed.".
void Run(int lineCount, const ScriptReader::LineAt& lineAt,
         std::optional<std::int32_t> schemaVersion, const Executor& execute, const Output& output);

}  // namespace ScriptRun
