#pragma once

// The main window driven as a user drives it, and the checks that what the user did not
// touch stayed as it was: the steps every window test shares. A step that checks something
// returns whether its checks held, for the caller's QVERIFY, so that a failed step ends the
// test (Check.h). Connect, Run and Open return the box they met; Run and Open, kept in that
// form for earlier callers, record a failed check of their own but let the test go on.

#include <QAbstractButton>
#include <QClipboard>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>

#include "platform/ui/Dialogs.h"
#include "runner/Main.h"
#include "tests/support/Check.h"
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

enum class PaneList { Names, WithText };

// The script panes that hold text, by name, or as "name=text".
inline QStringList Holding(TVQMorvishForm& f, PaneList list = PaneList::Names) {
    QStringList held;
    for (TMemo* pane : ScriptPanes(f))
        if (!pane->Text().isEmpty())
            held << (list == PaneList::Names ? pane->objectName()
                                             : pane->objectName() + u'=' + pane->Text());
    return held;
}

// The script panes the script box shows, by name.
inline QStringList VisiblePanes(TVQMorvishForm& f) {
    QStringList names;
    for (TMemo* pane : ScriptPanes(f))
        if (pane->isVisibleTo(f.gbxPrimary)) names << pane->objectName();
    return names;
}

// The button of the database kind "Oracle", "Access" or "SQL".
inline QRadioButton* Kind(TVQMorvishForm& f, const QString& kind) {
    return kind == QLatin1String("Oracle")   ? f.rdoOracle
           : kind == QLatin1String("Access") ? f.rdoAccess
                                             : f.rdoSQL;
}

// The private data sources of a window test, made before any other ODBC call: the
// PostgreSQL server's "KeldrowPgAdmin" where one is configured. Sets the title the boxes carry.
inline std::unique_ptr<TempOdbcIni> WindowTestDataSources() {
    auto odbc = std::make_unique<TempOdbcIni>();
    Application::SetTitle(QStringLiteral("Keldrow"));
    if (const auto pg = TestPgServer()) odbc->AddPostgres(QStringLiteral("KeldrowPgAdmin"), *pg);
    return odbc;
}

// A new main window, shown. The offscreen platform exposes a window at once; a test that
// needs it painted checks that itself.
inline std::unique_ptr<TVQMorvishForm> NewForm() {
    auto f = std::make_unique<TVQMorvishForm>();
    f->show();
    if (!QTest::qWaitForWindowExposed(f.get(), Scaled(5000)))
        qWarning("the main window was never exposed");
    return f;
}

// Clicks Connect as the window stands; returns the box shown, if any, closed by OK.
inline SeenBox PressConnect(TVQMorvishForm& f) {
    return AnswerMessageBox([&] { QTest::mouseClick(f.ConnectDB, Qt::LeftButton); },
                            QStringLiteral("OK"), 3000);
}

// Chooses the alias, types the user name and the password, clicks Connect; returns the box
// shown, if any. Without a user name the box keeps what the window put there ("VQManager").
inline SeenBox Connect(TVQMorvishForm& f, const QString& alias,
                       const std::optional<QString>& user = std::nullopt,
                       const QString& password = {}) {
    f.cboDBAlias->setCurrentIndex(f.cboDBAlias->findText(alias));
    if (user) {
        f.edtDBUserName->clear();
        QTest::keyClicks(f.edtDBUserName, *user);
    }
    f.edtDBPassword->clear();
    QTest::keyClicks(f.edtDBPassword, password);
    return PressConnect(f);
}

// A new main window in `form`, connected: true when Connect showed no box.
[[nodiscard]] inline bool ConnectNewForm(std::unique_ptr<TVQMorvishForm>& form,
                                         const QString& alias,
                                         const std::optional<QString>& user = std::nullopt,
                                         const QString& password = {}) {
    form = NewForm();
    const SeenBox box = Connect(*form, alias, user, password);
    return Checked([&] { QVERIFY2(!box.shown, qPrintable("Connect showed: " + box.text)); });
}

// How File > Open gets the path into its dialog.
enum class PathEntry {
    Typed,     // typed into the file name box and confirmed by Open, as a user does it
    Selected,  // set in the dialog, whose own acceptance decides: an existing file only
    Forced,    // set and confirmed as it stands: how a path the dialog would not take (a
               // folder, a file gone since) reaches the load
};

// File > Open of `path`: true when the dialog came and took the path and no box followed.
// With `error`, a box may follow the load and lands there. `inDialog` runs in the dialog
// before the path goes in; an empty path cancels the dialog.
[[nodiscard]] inline bool OpenScript(TVQMorvishForm& f, const QString& path,
                                     SeenBox* error = nullptr,
                                     PathEntry entry = PathEntry::Selected,
                                     const std::function<void(QFileDialog*)>& inDialog = {}) {
    SeenBox box;
    bool taken = false;
    const bool answered = AnswerModal(
        [&] {
            box = AnswerMessageBox([&] { f.FileOpen1->Execute(); }, QStringLiteral("OK"), 3000);
        },
        [&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            if (!dialog) {
                modal->close();
                return;
            }
            if (inDialog) inDialog(dialog);
            if (path.isEmpty()) {
                dialog->reject();
                taken = true;
                return;
            }
            if (entry == PathEntry::Typed) {
                taken = TypeAndOpen(dialog, path);
                return;
            }
            dialog->selectFile(path);
            dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(path);
            if (entry == PathEntry::Forced) {
                QMetaObject::invokeMethod(dialog, "done", Q_ARG(int, QDialog::Accepted));
                taken = true;
                return;
            }
            QMetaObject::invokeMethod(dialog, "accept");
            taken = !dialog->isVisible();
            if (!taken) dialog->reject();
        });
    if (error) *error = box;
    return Checked([&] {
        QVERIFY2(answered, "File > Open: no dialog, or a check in it failed");
        QVERIFY2(taken, qPrintable("the dialog refused " + path));
        if (!error) QVERIFY2(!box.shown, qPrintable(box.caption + ": " + box.text));
    });
}

// The earlier form of OpenScript: returns the box that followed the load; `checked` false
// forces the path. A failed step is recorded but leaves the test to go on.
inline SeenBox Open(TVQMorvishForm& f, const QString& path, bool checked = true) {
    SeenBox error;
    [[maybe_unused]] const bool opened =
        OpenScript(f, path, &error, checked ? PathEntry::Selected : PathEntry::Forced);
    return error;
}

// Puts a script into a pane as File > Open's load does, without the dialog and without the
// kind and mode that Open reads from the path: true when the file could be written.
inline bool LoadScript(TVQMorvishForm& f, TMemo* pane, const QByteArray& bytes) {
    Q_UNUSED(f);
    static QTemporaryDir files;
    const QString path = files.filePath(QUuid::createUuid().toString(QUuid::Id128) + ".sql");
    QFile file(path);
    return Checked([&] {
        QVERIFY2(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size(),
                 qPrintable(path));
        file.close();
        pane->LoadFromFile(path);
    });
}

// Run, by the action or by a click on `control`, its confirmation answered by `press`;
// returns the box. A missing confirmation fails the test, which goes on: RunConfirmed ends it.
inline SeenBox Run(TVQMorvishForm& f, const QString& press = QStringLiteral("Yes"),
                   QAbstractButton* control = nullptr) {
    const SeenBox box = AnswerMessageBox(
        [&] {
            if (control)
                QTest::mouseClick(control, Qt::LeftButton);
            else
                f.actExec->Execute();
        },
        press);
    [[maybe_unused]] const bool confirmation = Checked([&] {
        QVERIFY2(box.shown, "Run asked for no confirmation");
        QCOMPARE(box.caption, QStringLiteral("Confirm"));
    });
    return box;
}

// Run, confirmed with Yes: true when the confirmation came.
[[nodiscard]] inline bool RunConfirmed(TVQMorvishForm& f, QAbstractButton* control = nullptr) {
    return Checked([&] { Run(f, QStringLiteral("Yes"), control); });
}

// Compares output lines; "<error>" stands for a failure message of one or more lines.
inline bool CompareOutput(const QStringList& got, const QStringList& expected) {
    return Checked([&] {
        qsizetype g = 0;
        for (const QString& want : expected) {
            if (want == QLatin1String("<error>")) {
                const qsizetype start = g;
                while (g < got.size() && !got[g].startsWith(QLatin1String("CMD> ")) &&
                       got[g] != QLatin1String("Task Completed."))
                    ++g;
                QVERIFY2(g > start,
                         qPrintable("no failure line at output line " + QString::number(g)));
            } else {
                QVERIFY2(g < got.size(), qPrintable("missing line: " + want.left(200)));
                QCOMPARE(got[g], want);
                ++g;
            }
        }
        QCOMPARE(g, got.size());
    });
}

inline QByteArray FileDigest(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result();
}

// Writes a file, and the folders above it that are missing; returns its path, or nothing
// when it could not be written.
inline QString WriteFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) return {};
    return path;
}

// After bad input the window must still do its work: a small script opened through the
// dialog lands in the selected pane alone and runs on the connected database.
inline bool ExpectWindowWorks(TVQMorvishForm& f, const QString& dir, CheckConnection& check) {
    const QString table = "AFTER_" + QUuid::createUuid().toString(QUuid::Id128).left(10);
    const QString path =
        WriteFile(dir + "/after-" + table + ".sql", "CREATE TABLE " + table.toLatin1() +
                                                        " ( A INT );\nINSERT INTO " +
                                                        table.toLatin1() + " VALUES ( 7 );\n");
    return Checked([&] {
        QVERIFY(OpenScript(f, path));
        QCOMPARE(Holding(f).size(), 1);
        QVERIFY(RunConfirmed(f));
        QVERIFY(CompareOutput(Lines(f.memoOutput),
                              {"CMD> CREATE TABLE " + table + " ( A INT );",
                               "CMD> INSERT INTO " + table + " VALUES ( 7 );", "Task Completed."}));
        QCOMPARE(check.Rows("SELECT A FROM " + table), QStringList{"7"});
    });
}

// Starts a new peak: PeakMiB then reports the most this process has held since.
inline void ResetPeakMemory() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly)) clear.write("5");
}
// A figure of /proc/self/status in MiB; -1 when it cannot be read.
inline qint64 StatusMiB(const char* key) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qstrlen(key)).trimmed().split(' ').value(0).toLongLong() / 1024;
    return -1;
}
// Peak resident memory of this process since the last reset, in MiB.
inline qint64 PeakMiB() {
    return StatusMiB("VmHWM:");
}
// Resident memory of this process now, in MiB.
inline qint64 ResidentMiB() {
    return StatusMiB("VmRSS:");
}

}  // namespace steps
