#pragma once

// Programs a test runs to their end beside it: the test server's script, pg_ctl, psql.

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// Runs a program to its end, its output and errors together in `out`; false when it could not
// start, failed, or took longer than `ms`, in which case it is killed. An empty `env` keeps the
// test's own environment.
bool RunProgram(const QString& program, const QStringList& args, QByteArray* out = nullptr,
                int ms = 120000, const QProcessEnvironment& env = {});
