#pragma once

// The steps by which the program uses the database layer, for the tests of that layer.

#include <QByteArray>
#include <QMetaType>
#include <QString>
#include <clocale>
#include <cstdint>
#include <optional>
#include <stdexcept>

#include "platform/db/Database.h"
#include "runner/ScriptRun.h"

// Connect as the main window does, on a session of the test's own name.
inline void ConnectAs(TSession& session, TDatabase& db, const QString& sessionName,
                      const QString& alias, const QString& user, const QString& password) {
    ScriptRun::Connect(session, db, alias, user, password, sessionName);
}

// One statement through a fresh query, as a script run sends it.
inline void RunStatement(const TSession& session, const TDatabase& db, const QString& sql) {
    ScriptRun::ExecuteQuery(session, db, sql);
}

// The one-value query: first field of the first row as an integer; nullopt when no row.
using ScriptRun::ReadOneValue;

// The process locale set to `locale` while it lives, then put back.
class ScopedLocale {
public:
    explicit ScopedLocale(const QByteArray& locale)
        : previous_(std::setlocale(LC_ALL, nullptr)),
          set_(std::setlocale(LC_ALL, locale.constData()) != nullptr) {}
    ~ScopedLocale() { std::setlocale(LC_ALL, previous_.constData()); }
    ScopedLocale(const ScopedLocale&) = delete;
    ScopedLocale& operator=(const ScopedLocale&) = delete;
    bool Set() const { return set_; }

private:
    QByteArray previous_;
    bool set_;
};

// Expected outcome of an integer read in the tests' tables.
enum class Read { Value, DatabaseError, OtherError };
Q_DECLARE_METATYPE(Read)

// Statements one after another, each through a fresh query, where an earlier one left an open
// cursor with unread rows, a failure or a second query alive: each must see only its own work.
// `table` must not exist yet. Raises std::runtime_error naming what went wrong.
inline void CheckEachQueryStartsClean(const TSession& session, const TDatabase& db,
                                      const QString& table) {
    RunStatement(session, db, QStringLiteral("CREATE TABLE %1 (X INTEGER)").arg(table));
    for (int i = 1; i <= 3; ++i)
        RunStatement(session, db, QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(table).arg(i));
    {
        TQuery unread;  // freed with its cursor open and rows unread
        unread.SetSessionName(session.SessionName());
        unread.SetDatabaseName(db.DatabaseName());
        unread.AddSQL(QStringLiteral("SELECT X FROM %1 ORDER BY X").arg(table));
        unread.Open();
        if (unread.FieldAsInteger(0) != 1) throw std::runtime_error("first row not read");
    }
    // Executed, not opened: the result is left to the statement.
    RunStatement(session, db, QStringLiteral("SELECT X FROM %1").arg(table));
    QString firstFailure;
    try {
        RunStatement(session, db, QStringLiteral("INSERT INTO NO_SUCH_TABLE_A VALUES (1)"));
    } catch (const EDatabaseError& e) {
        firstFailure = e.Message();
    }
    if (!firstFailure.contains(QStringLiteral("no_such_table_a"), Qt::CaseInsensitive))
        throw std::runtime_error("first failure: " + firstFailure.toStdString());
    try {
        RunStatement(session, db, QStringLiteral("INSERT INTO NO_SUCH_TABLE_B VALUES (1)"));
        throw std::runtime_error("second failure not raised");
    } catch (const EDatabaseError& e) {
        if (e.Message().contains(QStringLiteral("no_such_table_a"), Qt::CaseInsensitive))
            throw std::runtime_error("a diagnostic of the earlier statement came back");
    }
    {
        TQuery parameter;  // refused at execution, after a statement that was executed
        parameter.SetSessionName(session.SessionName());
        parameter.SetDatabaseName(db.DatabaseName());
        parameter.AddSQL(QStringLiteral("INSERT INTO %1 VALUES (:x)").arg(table));
        try {
            parameter.ExecSQL();
            throw std::runtime_error("a statement with a parameter ran");
        } catch (const EDatabaseError& e) {
            if (e.Message() != QStringLiteral("No value for parameter 'x'"))
                throw std::runtime_error("parameter: " + e.Message().toStdString());
        }
    }
    {
        TQuery first, second;  // two alive at once: two statements
        for (TQuery* q : {&first, &second}) {
            q->SetSessionName(session.SessionName());
            q->SetDatabaseName(db.DatabaseName());
        }
        first.AddSQL(QStringLiteral("SELECT MAX(X) FROM %1").arg(table));
        second.AddSQL(QStringLiteral("SELECT MIN(X) FROM %1").arg(table));
        first.Open();
        second.Open();
        if (first.FieldAsInteger(0) != 3 || second.FieldAsInteger(0) != 1)
            throw std::runtime_error("two open queries mixed their rows");
    }
    RunStatement(session, db, QStringLiteral("INSERT INTO %1 VALUES (10)").arg(table));
    if (ReadOneValue(session, db, QStringLiteral("SELECT SUM(X) FROM %1").arg(table)) != 16)
        throw std::runtime_error("the rows are not 1, 2, 3 and 10");
}

// What CheckEachQueryStartsClean found wrong; empty when nothing.
inline QString QueryReuseProblem(const TSession& session, const TDatabase& db,
                                 const QString& table) {
    try {
        CheckEachQueryStartsClean(session, db, table);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}
