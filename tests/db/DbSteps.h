#pragma once

// The steps by which the program uses the database layer, for the tests of that layer.

#include <QMetaType>
#include <QString>
#include <cstdint>
#include <optional>

#include "platform/db/Database.h"

// Connect as the main window does: name and open the session, then set up and open the database.
inline void ConnectAs(TSession& session, TDatabase& db, const QString& sessionName,
                      const QString& alias, const QString& user, const QString& password) {
    session.SetSessionName(sessionName);
    session.SetKeepConnections(true);
    session.Open();
    db.SetSessionName(session.SessionName());
    db.SetDatabaseName(alias);
    db.SetKeepConnection(true);
    db.SetLoginPrompt(false);
    db.Params().clear();
    db.Params() << QStringLiteral("PASSWORD=") + password << QStringLiteral("USER NAME=") + user;
    db.Open();
}

// One statement through a fresh query, as a script run sends it.
inline void RunStatement(const TSession& session, const TDatabase& db, const QString& sql) {
    TQuery q;
    q.SetSessionName(session.SessionName());
    q.SetDatabaseName(db.DatabaseName());
    q.ClearSQL();
    q.AddSQL(sql);
    q.Prepare();
    q.ExecSQL();
}

// The one-value query: first field of the first row as an integer; nullopt when no row.
inline std::optional<std::int32_t> ReadOneValue(const TSession& session, const TDatabase& db,
                                                const QString& sql) {
    TQuery q;
    q.SetSessionName(session.SessionName());
    q.SetDatabaseName(db.DatabaseName());
    q.ClearSQL();
    q.AddSQL(sql);
    q.Prepare();
    q.Open();
    if (q.Eof()) return std::nullopt;
    return q.FieldAsInteger(0);
}

// Expected outcome of an integer read in the tests' tables.
enum class Read { Value, DatabaseError, OtherError };
Q_DECLARE_METATYPE(Read)
