#pragma once

// The main window driven as a user drives it, and the checks that what the user did not
// touch stayed as it was.

#include <QClipboard>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTest>
#include <QUuid>
#include <memory>

#include "platform/ui/Dialogs.h"
#include "runner/Main.h"
#include "tests/support/Modal.h"
#include "tests/support/OdbcFixture.h"

namespace steps {

inline const QString kSentinel = QStringLiteral("what the user copied before");

inline QString Clipboard() {
    return QGuiApplication::clipboard()->text();
}

// Whole lines of a pane: what the user sees, not cut to the length a run reads.
inline QStringList Lines(const TMemo* memo) {
    QStringList lines = memo->Text().split(u'\n');
    if (lines.last().isEmpty()) lines.removeLast();
    return lines;
}

inline QList<TMemo*> ScriptPanes(TVQMorvishForm& f) {
    return {f.memoOracle,       f.memoAccess,       f.memoSQL,
            f.memoOracleUpdate, f.memoAccessUpdate, f.memoSQLUpdate};
}

// Names of the script panes that hold text.
inline QStringList Holding(TVQMorvishForm& f) {
    QStringList names;
    for (TMemo* pane : ScriptPanes(f))
        if (pane->LineCount() > 0) names << pane->objectName();
    return names;
}

// The private data sources of a window test, made before any other ODBC call: the
// PostgreSQL server's "KeldrowPgAdmin" where one is configured. Sets the title the boxes carry.
inline std::unique_ptr<TempOdbcIni> WindowTestDataSources() {
    auto odbc = std::make_unique<TempOdbcIni>();
    Application::SetTitle(QStringLiteral("Keldrow"));
    if (const auto pg = TestPgServer()) odbc->AddPostgres(QStringLiteral("KeldrowPgAdmin"), *pg);
    return odbc;
}

inline std::unique_ptr<TVQMorvishForm> NewForm() {
    auto f = std::make_unique<TVQMorvishForm>();
    f->show();
    [[maybe_unused]] bool exposed = QTest::qWaitForWindowExposed(f.get());
    return f;
}

// Chooses the alias, types the user name and password, clicks Connect; returns the box
// shown, if any.
inline SeenBox Connect(TVQMorvishForm& f, const QString& alias, const QString& user = {},
                       const QString& password = {}) {
    f.cboDBAlias->setCurrentIndex(f.cboDBAlias->findText(alias));
    f.edtDBUserName->clear();
    QTest::keyClicks(f.edtDBUserName, user);
    f.edtDBPassword->clear();
    QTest::keyClicks(f.edtDBPassword, password);
    return AnswerMessageBox([&] { QTest::mouseClick(f.ConnectDB, Qt::LeftButton); },
                            QStringLiteral("OK"), 3000);
}

// File > Open with the path chosen in the dialog. Checked: the dialog's own acceptance (as
// its Open button) decides, so it takes only an existing file. Otherwise the dialog is made
// to confirm the path as it stands: the way a path the dialog would not take (a folder, a
// file gone since) reaches the load. Returns the error box, if one came.
inline SeenBox Open(TVQMorvishForm& f, const QString& path, bool checked = true) {
    SeenBox error;
    bool accepted = false;
    const bool dialog =
        AnswerModal([&] { error = AnswerMessageBox([&] { f.FileOpen1->Execute(); }, "OK", 3000); },
                    [&](QWidget* modal) {
                        auto* dlg = qobject_cast<QFileDialog*>(modal);
                        if (!dlg) {
                            modal->close();
                            return;
                        }
                        dlg->selectFile(path);
                        dlg->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(path);
                        if (checked) {
                            QMetaObject::invokeMethod(dlg, "accept");
                            accepted = !dlg->isVisible();
                            if (!accepted) dlg->reject();
                        } else {
                            QMetaObject::invokeMethod(dlg, "done", Q_ARG(int, QDialog::Accepted));
                            accepted = true;
                        }
                    });
    [&] {
        QVERIFY(dialog);
        QVERIFY2(accepted, qPrintable("the dialog refused " + path));
    }();
    return error;
}

// Run, confirmed with Yes.
inline void Run(TVQMorvishForm& f) {
    const SeenBox box = AnswerMessageBox([&] { f.actExec->Execute(); }, QStringLiteral("Yes"));
    QVERIFY(box.shown);
    QCOMPARE(box.caption, QStringLiteral("Confirm"));
}

// Compares output lines; "<error>" stands for a failure message of one or more lines.
inline void CompareOutput(const QStringList& got, const QStringList& expected) {
    qsizetype g = 0;
    for (const QString& want : expected) {
        if (want == QLatin1String("<error>")) {
            const qsizetype start = g;
            while (g < got.size() && !got[g].startsWith(QLatin1String("CMD> ")) &&
                   got[g] != QLatin1String("Task Completed."))
                ++g;
            QVERIFY2(g > start, qPrintable("no failure line at output line " + QString::number(g)));
        } else {
            QVERIFY2(g < got.size(), qPrintable("missing line: " + want.left(200)));
            QCOMPARE(got[g], want);
            ++g;
        }
    }
    QCOMPARE(g, got.size());
}

inline QByteArray FileDigest(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result();
}

inline QString WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) return {};
    return path;
}

// After bad input the window must still do its work: a small script opened through the
// dialog lands in the selected pane alone and runs on the connected database.
inline void ExpectWindowWorks(TVQMorvishForm& f, const QString& dir, CheckConnection& check) {
    const QString table = "AFTER_" + QUuid::createUuid().toString(QUuid::Id128).left(10);
    const QString path =
        WriteFile(dir + "/after-" + table + ".sql", "CREATE TABLE " + table.toLatin1() +
                                                        " ( A INT );\nINSERT INTO " +
                                                        table.toLatin1() + " VALUES ( 7 );\n");
    const SeenBox error = Open(f, path);
    QVERIFY2(!error.shown, qPrintable(error.text));
    QCOMPARE(Holding(f).size(), 1);
    Run(f);
    CompareOutput(Lines(f.memoOutput),
                  {"CMD> CREATE TABLE " + table + " ( A INT );",
                   "CMD> INSERT INTO " + table + " VALUES ( 7 );", "Task Completed."});
    QCOMPARE(check.Rows("SELECT A FROM " + table), QStringList{"7"});
}

// Peak resident memory of this process since the last reset, in MiB.
inline void ResetPeakMemory() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly)) clear.write("5");
}
inline qint64 StatusMiB(const char* key) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qstrlen(key)).trimmed().split(' ').value(0).toLongLong() / 1024;
    return -1;
}
inline qint64 PeakMiB() {
    return StatusMiB("VmHWM:");
}
inline qint64 ResidentMiB() {
    return StatusMiB("VmRSS:");
}

}  // namespace steps
