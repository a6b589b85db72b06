// The move of a loaded script between panes on a real X display, while another program keeps
// taking the clipboard back and serving text of its own, as an intrusive clipboard manager
// does. Each move is followed by a run whose statements are checked in the database.

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include "tests/support/Window.h"

using namespace steps;

namespace {

// What the other program serves: statements that must never reach a pane, let alone a run.
const QString kForeign =
    QStringLiteral("-- VERSION=9\nDROP TABLE MOVES;\nCREATE TABLE INTRUDER ( X INT );\n");
// Runs in both modes: on a database without VQ_VER the marker opens a block to execute.
const QString kScript = QStringLiteral(
    u"-- VERSION=1\nINSERT INTO MOVES VALUES ( 1, 'caf\u00e9' );\nGO\n"
    u"INSERT INTO MOVES VALUES ( 2, '\u20ac' );\n");
const QStringList kScriptOutput{"CMD> INSERT INTO MOVES VALUES ( 1, 'caf\u00e9' );",
                                "CMD> INSERT INTO MOVES VALUES ( 2, '\u20ac' );",
                                "Task Completed."};

// The display the test is given; nothing else is touched.
QString TestDisplay() {
    return qEnvironmentVariable("KELDROW_E2E_DISPLAY");
}

// The keeper X client, running for the life of the object.
class ClipboardKeeper {
public:
    ClipboardKeeper(const QString& display, const QString& text) {
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(QStringLiteral(KELDROW_CLIPBOARD_KEEPER), {display, text});
    }
    ~ClipboardKeeper() { Stop(); }
    ClipboardKeeper(const ClipboardKeeper&) = delete;
    ClipboardKeeper& operator=(const ClipboardKeeper&) = delete;

    // Closing its input ends it; one that lingers is killed.
    void Stop() {
        if (process_.state() == QProcess::NotRunning) return;
        process_.closeWriteChannel();
        if (!process_.waitForFinished(5000)) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
    // How many times it has taken the clipboard, by what it has reported so far.
    int Takes() {
        output_ += process_.readAllStandardOutput();
        for (qsizetype end; (end = output_.indexOf('\n')) >= 0; output_.remove(0, end + 1))
            if (output_.startsWith("taken ")) ++takes_;
        return takes_;
    }
    // Waits without processing any event of this program until it has taken the clipboard
    // `count` times.
    bool WaitForTakes(int count, int timeoutMs = 5000) {
        QElapsedTimer t;
        t.start();
        while (Takes() < count) {
            const qint64 left = timeoutMs - t.elapsed();
            if (left <= 0 || !process_.waitForReadyRead(static_cast<int>(left))) break;
        }
        return Takes() >= count;
    }

private:
    QProcess process_;
    QByteArray output_;
    int takes_ = 0;
};

}  // namespace

class TestClipboardOwner : public QObject {
    Q_OBJECT
    std::unique_ptr<TempOdbcIni> odbc_;
    QTemporaryDir dir_;

    TMemo* Pane(TVQMorvishForm& f, const QString& kind, bool update) {
        if (kind == "Access") return update ? f.memoAccessUpdate : f.memoAccess;
        if (kind == "SQL") return update ? f.memoSQLUpdate : f.memoSQL;
        return update ? f.memoOracleUpdate : f.memoOracle;
    }

    // The script stands whole in `pane` alone, the tag names its kind, and every pane is
    // read-only; a run then executes the script if that pane is the one shown, else nothing.
    void ExpectScriptIn(TVQMorvishForm& f, TMemo* pane, bool shown, const QString& tag,
                        CheckConnection& check, int& runs) {
        QCOMPARE(Holding(f), QStringList{pane->objectName()});
        QCOMPARE(pane->Text(), kScript);
        QCOMPARE(pane->isVisibleTo(f.gbxPrimary), shown);
        QCOMPARE(f.LoadedDialect(), tag);
        for (TMemo* p : ScriptPanes(f)) QVERIFY(p->ReadOnly());
        QVERIFY(RunConfirmed(f));
        QVERIFY(CompareOutput(Lines(f.memoOutput),
                              shown ? kScriptOutput : QStringList{"Task Completed."}));
        if (shown) ++runs;
        QCOMPARE(check.Rows("SELECT COUNT(*) FROM MOVES"), QStringList{QString::number(2 * runs)});
        QCOMPARE(check.Rows("SELECT name FROM sqlite_master ORDER BY name"), QStringList{"MOVES"});
    }

private slots:
    void initTestCase() {
        if (TestDisplay().isEmpty())
            QSKIP("no X display configured (KELDROW_E2E_DISPLAY, from scripts/xvfb-display)");
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        odbc_ = WindowTestDataSources();
        QVERIFY(dir_.isValid());
    }

    void movesPastOtherOwner_data() {
        QTest::addColumn<bool>("update");
        QTest::newRow("create-new") << false;
        QTest::newRow("update") << true;
    }
    void movesPastOtherOwner() {
        QFETCH(bool, update);
        const QString alias = update ? "KeldrowClipUpdate" : "KeldrowClipCreate";
        odbc_->AddSqlite(alias);
        CheckConnection check(alias);
        QVERIFY(check.Exec("CREATE TABLE MOVES ( N INT, T TEXT )"));
        int runs = 0;

        ClipboardKeeper keeper(TestDisplay(), kForeign);
        QVERIFY2(keeper.WaitForTakes(1), "the keeper did not take the clipboard");
        QTRY_COMPARE(Clipboard(), kForeign);

        auto f = NewForm();
        QVERIFY(!Connect(*f, alias).shown);
        const QString path = dir_.filePath(update ? "moves_update.sql" : "moves.sql");
        QVERIFY(OpenScript(*f, WriteFile(path, kScript.toUtf8())));
        QCOMPARE(f->chkUpdate->isChecked(), update);
        ExpectScriptIn(*f, Pane(*f, "Oracle", update), true, "ORACLE", check, runs);
        if (QTest::currentTestFailed()) return;
        QCOMPARE(keeper.Takes(), 1);  // File > Open leaves the clipboard alone

        // "toggle" changes the mode; `takes` counts the times the keeper has won the clipboard
        // back, once after each move that carried the script.
        const struct {
            const char* action;
            const char* kind;  // where the script stands afterwards, in the file's mode
            bool shown;
            const char* tag;
            int takes;
        } steps[] = {
            {"Access", "Access", true, "ACCESS", 2},
            {"SQL", "SQL", true, "SQL", 3},
            {"Oracle", "Oracle", true, "ORACLE", 4},
            // A change of mode leaves the script in its mode's pane...
            {"toggle", "Oracle", false, "ORACLE", 4},
            {"Access", "Oracle", false, "ORACLE", 4},
            {"Oracle", "Oracle", false, "ORACLE", 4},
            // ...and the change back moves it from its pane into the same pane.
            {"toggle", "Oracle", true, "ORACLE", 5},
        };
        for (const auto& step : steps) {
            const QString action = step.action;
            if (action == "toggle")
                QTest::mouseClick(f->chkUpdate, Qt::LeftButton);
            else
                QTest::mouseClick(action == "Access" ? f->rdoAccess
                                  : action == "SQL"  ? f->rdoSQL
                                                     : f->rdoOracle,
                                  Qt::LeftButton);
            ExpectScriptIn(*f, Pane(*f, step.kind, update), step.shown, step.tag, check, runs);
            if (QTest::currentTestFailed()) return;
            QTRY_COMPARE(keeper.Takes(), step.takes);
            QCOMPARE(Clipboard(), kForeign);
        }

        // The clipboard refuses the text: the keeper takes it back after the first of these
        // moves, and the second comes before this program has read any event since, so the
        // server ignores its claim as older than the keeper's. The pause puts the keeper's
        // claim after every event the program has read; clicking in code reads none.
        QTest::qSleep(20);
        f->rdoAccess->click();
        QVERIFY(keeper.WaitForTakes(6));
        QTest::ignoreMessage(QtWarningMsg,
                             "QXcbClipboard::setMimeData: Cannot set X11 selection owner");
        f->rdoSQL->click();
        ExpectScriptIn(*f, Pane(*f, "SQL", update), true, "SQL", check, runs);
        if (QTest::currentTestFailed()) return;
        QCOMPARE(keeper.Takes(), 6);
        QCOMPARE(Clipboard(), kForeign);

        // With no one to take it back, the clipboard keeps the script after a move.
        keeper.Stop();
        QTRY_VERIFY(Clipboard().isEmpty());
        QTest::mouseClick(f->rdoOracle, Qt::LeftButton);
        ExpectScriptIn(*f, Pane(*f, "Oracle", update), true, "ORACLE", check, runs);
        if (QTest::currentTestFailed()) return;
        QCOMPARE(Clipboard(), kScript);
        QCOMPARE(runs, 7);
    }
};

int main(int argc, char** argv) {
    // The real X clipboard of the display given; without one the test case skips.
    const QByteArray display = qgetenv("KELDROW_E2E_DISPLAY");
    if (!display.isEmpty()) {
        qputenv("DISPLAY", display);
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
    QApplication app(argc, argv);
    TestClipboardOwner test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_clipboard_owner.moc"
