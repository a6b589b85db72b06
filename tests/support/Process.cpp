/*
 * Runs an external program under a time limit and hands back its output, even after a failure.
 */
#include "tests/support/Process.h"

#include <QProcess>

bool RunProgram(const QString& program, const QStringList& args, QByteArray* out, int ms,
                const QProcessEnvironment& env) {
    QProcess p;
    if (!env.isEmpty()) p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    const bool finished = p.waitForFinished(ms);
    if (!finished) {
        p.kill();
        // Waits for the killed process to end before its output is read.
        p.waitForFinished();
    }
    if (out) *out = p.readAll();
    return finished && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}
