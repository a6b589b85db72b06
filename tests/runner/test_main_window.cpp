// The main window as a user meets it: start state, connecting, and the script runs on real
// SQLite and PostgreSQL data sources.

#include <sys/stat.h>

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUuid>

#include "platform/ui/Dialogs.h"
#include "runner/Main.h"
#include "runner/ScriptRun.h"
#include "tests/support/Modal.h"
#include "tests/support/OdbcFixture.h"
#include "tests/support/Window.h"

using namespace steps;

namespace {

// Lets the event loop wait for events, so that its idle processing runs: QTest::qWait only
// polls and never lets the loop block.
void IdleFor(int ms) {
    // The timer is armed before exec() and its timeout is delivered by this same loop, so the wait
    // ends by itself after about `ms` milliseconds. In between, exec() blocks whenever the queue
    // is empty, and that is the state in which idle processing gets its turn.
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// A create-new run of `script` from the Oracle pane, confirmed.
[[nodiscard]] bool RunCreate(TVQMorvishForm& f, const QByteArray& script) {
    // The mode is set before the script is loaded, so that the load and the run both see
    // create-new. The && makes a failed load return false without pressing Run, so no run is made
    // on whatever the pane held before.
    f.chkUpdate->setChecked(false);
    return LoadScript(f, f.memoOracle, script) && RunConfirmed(f);
}

// The real statement step, except that a statement beginning "BOOM" fails with something that
// is no exception of the platform's classes: no real driver can be made to throw such a thing.
ScriptRun::Executor ForeignFailureAtBoom(const TSession& session, const TDatabase& database) {
    // The real executor is built once and moves into the closure, which keeps it alive for the
    // whole run. The prefix test is case-sensitive and comes first, so "BOOM;" throws a plain int,
    // which has no std::exception base, before anything reaches the database.
    return [real = ScriptRun::QueryExecutor(session, database)](const QString& statement) {
        if (statement.startsWith(QLatin1String("BOOM"))) throw 42;
        real(statement);
    };
}

}  // namespace

// Window tests build a form of their own, but the data sources in `odbc_` and the SQLite files
// behind them last for the whole class. A table left by one test or data row is still there for
// the next, so a test that needs a known database state has to make it first.
class TestMainWindow : public QObject {
    Q_OBJECT

    std::unique_ptr<TempOdbcIni> odbc_;
    // updateRun deletes the file at `litePath_` to begin a row with an empty database.
    QString litePath_, lite2Path_;

private slots:
    // Qt Test calls this once, ahead of the other slots. The aliases have to be registered before
    // a form is built, because startState expects to find them in the list of a fresh window.
    void initTestCase() {
        odbc_ = steps::WindowTestDataSources();
        litePath_ = odbc_->AddSqlite(QStringLiteral("KeldrowLite"));
        lite2Path_ = odbc_->AddSqlite(QStringLiteral("KeldrowLite2"));
    }

    // Pins what a window shows before any connect: Oracle and update mode chosen, one pane visible
    // out of the stacked ones, and the run controls disabled until there is a connection.
    void startState() {
        auto f = NewForm();
        QVERIFY(f->rdoOracle->isChecked());
        QVERIFY(f->chkUpdate->isChecked());
        QCOMPARE(VisiblePanes(*f), QStringList{"memoOracleUpdate"});
        for (TMemo* pane : ScriptPanes(*f)) {
            QCOMPARE(pane->Text(), QString());
            QVERIFY(pane->ReadOnly());
            QCOMPARE(pane->geometry(), QRect(8, 16, 685, 217));
        }
        QCOMPARE(f->memoOutput->LineCount(), 0);
        // findText gives -1 for a missing alias. Without the check that follows, lite + 1 would
        // then be 0 and the next comparison would quietly look at the first entry of the list.
        const int lite = f->cboDBAlias->findText(QStringLiteral("KeldrowLite"));
        QVERIFY(lite >= 0);
        QCOMPARE(f->cboDBAlias->itemText(lite + 1), QStringLiteral("KeldrowLite2"));
        // No alias is preselected, even though the list is filled; connectWithoutAlias relies on
        // this.
        QCOMPARE(f->cboDBAlias->currentIndex(), -1);
        QCOMPARE(f->edtDBUserName->text(), QStringLiteral("VQManager"));
        QCOMPARE(f->edtDBPassword->echoMode(), QLineEdit::Password);
        QVERIFY(f->ConnectDB->isEnabled());
        QVERIFY(!f->DisconnectDB->isEnabled());
        QVERIFY(!f->actExec->isEnabled());
        QVERIFY(!f->btnExec->isEnabled());
        QVERIFY(!f->StartTest->isEnabled());
        QVERIFY(f->gbxDatabase->isEnabled());
        QCOMPARE(f->StatusPanel1->text(), QString());
        QCOMPARE(f->windowTitle(), QStringLiteral("Keldrow"));
        QCOMPARE(f->LoadedDialect(), QString());
        QCOMPARE(f->ClientArea->size(), QSize(715, 533));
        // Equal minimum and maximum sizes mean that the user cannot resize the window.
        QCOMPARE(f->minimumSize(), f->maximumSize());
        QVERIFY(!(f->windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(f->windowFlags() & Qt::WindowMinimizeButtonHint);
        QVERIFY(f->memoOutput->font().fixedPitch());
    }

    // The help items and the Run hint change in idle processing, not while the form is built. The
    // state is therefore checked once before the loop has had a chance to block and again after
    // IdleFor.
    void idleSetsRunHintAndEnablesHelp() {
        auto f = NewForm();
        QVERIFY(!f->HelpContents1->isEnabled());
        QCOMPARE(f->actExec->Hint(), QString());
        IdleFor(50);
        QVERIFY(f->HelpContents1->isEnabled());
        QVERIFY(f->HelpContext->isEnabled());
        QCOMPARE(f->actExec->Hint(), QStringLiteral("Run script"));
        QCOMPARE(f->StartTest->toolTip(), QStringLiteral("Run script"));
        QCOMPARE(f->ConnectDB->toolTip(), QStringLiteral("Connect to database"));
    }

    // Seven presses of Tab after the starting widget give eight names. The last must equal the
    // first, which shows that the chain closes and has no further stop.
    void tabOrder() {
        auto f = NewForm();
        QApplication::setActiveWindow(f.get());
        f->cboDBAlias->setFocus();
        QStringList order{f->focusWidget()->objectName()};
        for (int i = 0; i < 7; ++i) {
            QTest::keyClick(f->focusWidget(), Qt::Key_Tab);
            order << f->focusWidget()->objectName();
        }
        // Run is disabled until a connect; of the kind buttons only the checked one is a stop.
        QCOMPARE(order, (QStringList{"cboDBAlias", "edtDBUserName", "edtDBPassword", "rdoOracle",
                                     "memoOracleUpdate", "memoOutput", "chkUpdate", "cboDBAlias"}));
    }

    void hintsInStatusPanel() {
        auto f = NewForm();
        f->move(0, 0);  // the offscreen screen is smaller than the window's stored place needs
        // Moves the cursor itself, so the window learns of the widget beneath it in the ordinary
        // way, then lets the loop go idle before reading the panel. The offset is in the
        // coordinates of `w`.
        auto panelAt = [&](QWidget* w, QPoint at) {
            QCursor::setPos(w->mapToGlobal(at));
            IdleFor(30);
            return f->StatusPanel0->text();
        };
        QCOMPARE(panelAt(f->ConnectDB, {5, 5}), QStringLiteral("Connect to database"));
        QCOMPARE(panelAt(f->DisconnectDB, {5, 5}), QStringLiteral("Disconnect from database"));
        QCOMPARE(panelAt(f->StartTest, {5, 5}), QStringLiteral("Run script"));
        QCOMPARE(panelAt(f->btnExec, {5, 5}), QStringLiteral("Run script"));
        // The output pane has no hint, so moving onto it must also clear the "Run script" left by
        // the button before it.
        QCOMPARE(panelAt(f->memoOutput->viewport(), {30, 30}), QString());

        // popup() returns at once, whereas exec() would hold the test inside the menu. Setting the
        // active action then highlights an item without triggering it.
        f->File1->popup(f->mapToGlobal(QPoint(10, 10)));
        f->File1->setActiveAction(f->Open1);
        IdleFor(30);
        QCOMPARE(f->StatusPanel0->text(), QStringLiteral("Open a script file to run."));
        // Exit has no hint of its own, so the text shown for Open must go away when the highlight
        // moves on.
        f->File1->setActiveAction(f->Exit1);
        IdleFor(30);
        QCOMPARE(f->StatusPanel0->text(), QString());
        f->File1->close();
    }

    // The modes are octal permission bits: 0600 lets the owner alone read and write, 0640 adds
    // reading for the group and 0644 for everyone. One extra read bit is enough for the password
    // to be ignored.
    void defaultPassword_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("expected");
        QTest::newRow("private file honoured") << 0600 << "s3cret; x";
        QTest::newRow("group-readable ignored") << 0640 << "";
        QTest::newRow("world-readable ignored") << 0644 << "";
    }
    void defaultPassword() {
        QFETCH(int, mode);
        QFETCH(QString, expected);
        QTemporaryDir home;
        const QByteArray previous = qgetenv("XDG_CONFIG_HOME");
        // Points the configuration directory at a temporary one, so that the user's own settings
        // are neither read nor changed. This has to happen before the form is built, since the
        // form fills in the password by itself.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path()));
        QDir().mkpath(home.filePath("keldrow"));
        QFile ini(home.filePath("keldrow/keldrow.ini"));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        // The value is quoted because it holds a semicolon and a space; the field must show it
        // whole and without the quotes.
        ini.write("[Connection]\nDefaultPassword=\"s3cret; x\"\n");
        ini.close();
        // The mode is set explicitly after writing, because the permissions of a newly created
        // file depend on the umask of whoever runs the test.
        QVERIFY(::chmod(QFile::encodeName(ini.fileName()).constData(), mode) == 0);
        // Guards the two "ignored" rows: if the window looked for its file elsewhere, the password
        // field would be empty there too and the rows would pass for the wrong reason.
        QCOMPARE(DefaultPasswordFile(), ini.fileName());
        auto f = NewForm();
        qputenv("XDG_CONFIG_HOME", previous);
        QCOMPARE(f->edtDBPassword->text(), expected);
        QCOMPARE(f->edtDBPassword->echoMode(), QLineEdit::Password);
    }

    void closing_data() {
        QTest::addColumn<bool>("byMenu");
        QTest::newRow("File > Exit") << true;
        QTest::newRow("close box") << false;
    }
    // Both ways of closing start from an open connection, so that the window has something to take
    // down.
    void closing() {
        QFETCH(bool, byMenu);
        auto f = NewForm();
        QVERIFY(!Connect(*f, "KeldrowLite").shown);
        QVERIFY(ScriptDatabase->Connected());
        if (byMenu)
            f->Exit1->trigger();
        else
            f->close();
        QVERIFY(!f->isVisible());
        // The closed window is hidden but the form object still exists; the global session and
        // database pointers are checked once it has been destroyed, when they must be null.
        f.reset();
        QCOMPARE(ScriptDatabase, nullptr);
        QCOMPARE(ScriptSession, nullptr);
    }

    // A fresh form has no alias selected, so pressing Connect must stop at the message and put the
    // focus on the list to be filled in. The status panel stays empty, as no connection was tried.
    void connectWithoutAlias() {
        auto f = NewForm();
        const SeenBox box = PressConnect(*f);
        QVERIFY(box.shown);
        QCOMPARE(box.caption, QStringLiteral("Keldrow"));
        QCOMPARE(box.text, QStringLiteral("Please select database connection string"));
        QCOMPARE(box.icon, QMessageBox::NoIcon);
        QCOMPARE(f->focusWidget(), f->cboDBAlias);
        QCOMPARE(f->StatusPanel1->text(), QString());
    }

    void connectDisconnectAndConnectElsewhere() {
        auto f = NewForm();
        // The SQLite source accepts any user name and password, so made-up ones connect without a
        // message box.
        QVERIFY(!Connect(*f, "KeldrowLite", "anyone", "whatever").shown);
        QCOMPARE(f->StatusPanel1->text(), QStringLiteral("Database connected"));
        QVERIFY(!f->ConnectDB->isEnabled());
        QVERIFY(f->DisconnectDB->isEnabled());
        QVERIFY(f->actExec->isEnabled());
        QVERIFY(f->btnExec->isEnabled());
        QVERIFY(!f->gbxDatabase->isEnabled());
        // Kept to show below that a second connect reuses the same session and database objects
        // and merely points them at another alias.
        TSession* session = ScriptSession;
        TDatabase* database = ScriptDatabase;

        QTest::mouseClick(f->DisconnectDB, Qt::LeftButton);
        QCOMPARE(f->StatusPanel1->text(), QStringLiteral("Database not connected"));
        QVERIFY(f->ConnectDB->isEnabled());
        QVERIFY(!f->DisconnectDB->isEnabled());
        QVERIFY(!f->actExec->isEnabled());
        QVERIFY(f->gbxDatabase->isEnabled());

        QVERIFY(!Connect(*f, "KeldrowLite2").shown);
        QCOMPARE(ScriptSession, session);
        QCOMPARE(ScriptDatabase, database);
        QCOMPARE(ScriptSession->SessionName(), QStringLiteral("VQDataTestSession"));
        QCOMPARE(ScriptDatabase->DatabaseName(), QStringLiteral("KeldrowLite2"));
        // The table is created through the window and then read over a separate connection to
        // KeldrowLite2. A count of "0" can come back only if the table exists there, which proves
        // that the run went to the new alias.
        QVERIFY(RunCreate(*f, "CREATE TABLE WENT_HERE ( A INT );\n"));
        CheckConnection second(QStringLiteral("KeldrowLite2"));
        QCOMPARE(second.Rows("SELECT COUNT(*) FROM WENT_HERE"), QStringList{"0"});
    }

    // This needs PostgreSQL, because the SQLite source takes any password and could not refuse.
    // After the failure the panel is still empty and does not say "Database not connected", the
    // text that a disconnect leaves.
    void failedConnectKeepsDisplay() {
        REQUIRE_PG(pg);
        odbc_->AddPostgres(QStringLiteral("KeldrowPgWrong"), pg);
        auto f = NewForm();
        const SeenBox box = Connect(*f, "KeldrowPgWrong", pg.user, "not-the-password");
        QVERIFY(box.shown);
        QCOMPARE(box.text, QStringLiteral("Unable to connect to the database"));
        QCOMPARE(box.caption, QStringLiteral("Keldrow"));
        QCOMPARE(f->StatusPanel1->text(), QString());
        QVERIFY(f->ConnectDB->isEnabled());
        QVERIFY(!f->actExec->isEnabled());
        // The same objects connect at the next try.
        QVERIFY(!Connect(*f, "KeldrowPgWrong", pg.user, pg.password).shown);
        QCOMPARE(f->StatusPanel1->text(), QStringLiteral("Database connected"));
    }

    void confirmation_data() {
        QTest::addColumn<QString>("press");
        QTest::addColumn<bool>("runs");
        QTest::newRow("Yes") << "Yes" << true;
        QTest::newRow("Enter") << "<enter>" << true;
        QTest::newRow("No") << "No" << false;
        QTest::newRow("Escape") << "" << false;
        QTest::newRow("close box") << "<close>" << false;
    }
    void confirmation() {
        QFETCH(QString, press);
        QFETCH(bool, runs);
        auto f = NewForm();
        QVERIFY(!Connect(*f, "KeldrowLite").shown);
        // A line placed beforehand tells the two outcomes apart. With no script loaded, a
        // confirmed run clears it and leaves "Task Completed." alone, while a refused run must
        // leave it standing.
        f->memoOutput->Append(QStringLiteral("earlier"));
        const SeenBox box = Run(*f, press);
        QVERIFY(box.shown);
        QCOMPARE(box.caption, QStringLiteral("Confirm"));
        QCOMPARE(box.icon, QMessageBox::Question);
        QCOMPARE(box.buttons, (QStringList{"&Yes", "&No"}));
        QCOMPARE(box.defaultButton, QStringLiteral("&Yes"));
        QCOMPARE(box.escapeButton, QStringLiteral("&No"));
        QCOMPARE(box.text, QStringLiteral("You should backup existing Velquist database \n\r"
                                          "before applying an update. Make sure that \n\r"
                                          "the type of selected database to which the \n\r"
                                          "the selected script is applied is correctly \n\r"
                                          "identified as Oracle, Access, or SQL Server. \n\r"
                                          "Do you want to continue?"));
        QCOMPARE(box.text.size(), 253);
        QCOMPARE(Lines(f->memoOutput),
                 runs ? QStringList{"Task Completed."} : QStringList{"earlier"});
    }

    void createRun_data() {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<QStringList>("output");
        // The expected output shows three rules at once: the DROP leaves no line, GO and the
        // comment are skipped, and a statement spread over two lines is joined with a single
        // space.
        QTest::newRow("example, CR LF")
            << QByteArray(
                   "-- Drop all VQ_ Tables\r\nDROP TABLE VQ_VER;\r\n\r\nCREATE TABLE VQ_VER\r\n"
                   "( VERSION INT );\r\nGO\r\nINSERT INTO VQ_VER VALUES ( 6 );\r\n")
            << QStringList{"CMD> CREATE TABLE VQ_VER ( VERSION INT );",
                           "CMD> INSERT INTO VQ_VER VALUES ( 6 );", "Task Completed."};
        // Break styles are mixed on purpose. The lone CR separates the two statements, LF CR
        // inside the second adds no more than one space, and the final statement counts although
        // no break follows its semicolon.
        QTest::newRow("LF, lone CR, LF CR, no last break")
            << QByteArray("CREATE TABLE T\n( A INT );\rINSERT INTO T\n\rVALUES ( 1 );")
            << QStringList{"CMD> CREATE TABLE T ( A INT );", "CMD> INSERT INTO T VALUES ( 1 );",
                           "Task Completed."};
        // "<error>" stands where the failure is reported. The run carries on after it, so the
        // second statement is still sent.
        QTest::newRow("failing statement then next")
            << QByteArray("INSERT INTO NO_SUCH_TABLE VALUES (1);\nCREATE TABLE T ( A INT );\n")
            << QStringList{"CMD> INSERT INTO NO_SUCH_TABLE VALUES (1);", "<error>",
                           "CMD> CREATE TABLE T ( A INT );", "Task Completed."};
        // Neither a CMD line nor an error appears, whatever the letter case. DROPX is no SQL at
        // all, which shows that the beginning of the text decides and not a whole word.
        QTest::newRow("drop of a missing table is silent, DROPX too")
            << QByteArray("drop table NOT_THERE;\nDROPX nonsense;\n")
            << QStringList{"Task Completed."};
        // `:val` is taken for a parameter and fails for want of a value, while the colon in
        // '12:30' lies within quotes and the statement passes.
        QTest::newRow("colon outside quotes is a parameter")
            << QByteArray(
                   "CREATE TABLE T ( A VARCHAR(9) );\nINSERT INTO T VALUES (:val);\n"
                   "INSERT INTO T VALUES ('12:30');\n")
            << QStringList{"CMD> CREATE TABLE T ( A VARCHAR(9) );",
                           "CMD> INSERT INTO T VALUES (:val);", "No value for parameter 'val'",
                           "CMD> INSERT INTO T VALUES ('12:30');", "Task Completed."};
        // Text after the semicolon on the same line stays part of the statement. Its colon is
        // followed by a space, so the parameter found there has an empty name.
        QTest::newRow("remark with a colon after ;")
            << QByteArray("CREATE TABLE T ( A INT ); -- note: later\n")
            << QStringList{"CMD> CREATE TABLE T ( A INT ); -- note: later",
                           "No value for parameter ''", "Task Completed."};
        // A statement with no closing semicolon before the script ends is not sent and not
        // reported: U has no CMD line.
        QTest::newRow("missing last ;")
            << QByteArray("CREATE TABLE T ( A INT );\nCREATE TABLE U ( A INT )\n")
            << QStringList{"CMD> CREATE TABLE T ( A INT );", "Task Completed."};
        // The three bytes of the mark stand before the dashes, so the line no longer begins with
        // "--" and is not skipped as a comment. It is joined to the next line instead.
        QTest::newRow("byte-order mark makes the comment statement text")
            << QByteArray("\xEF\xBB\xBF-- banner\nCREATE TABLE T ( A INT );\n")
            << QStringList{
                   QString::fromUtf8("CMD> \xEF\xBB\xBF-- banner CREATE TABLE T ( A INT );"),
                   "Task Completed."};
        QTest::newRow("only skipped lines")
            << QByteArray("\n-- c\nGO\n  \n") << QStringList{"Task Completed."};
        // The CREATE text is 24 characters long and 4072 blanks bring it to 4096, so the semicolon
        // is character 4097. It goes unseen, the line does not end the statement, and the next
        // line is joined to it, giving two CREATEs in one statement, which fails.
        QByteArray longLine = "CREATE TABLE T ( A INT )" + QByteArray(4096 - 24, ' ') + ";";
        QTest::newRow("; beyond 4096 is not seen")
            << (longLine + "\nCREATE TABLE U ( A INT );\n")
            << QStringList{"CMD> CREATE TABLE T ( A INT ) CREATE TABLE U ( A INT );", "<error>",
                           "Task Completed."};
    }
    void createRun() {
        QFETCH(QByteArray, script);
        QFETCH(QStringList, output);
        auto f = NewForm();
        QVERIFY(!Connect(*f, "KeldrowLite").shown);
        // Rows share one database file, so tables made by earlier rows are dropped first. The
        // results are ignored, because a table that is not there makes its DROP fail.
        CheckConnection(QStringLiteral("KeldrowLite")).Exec("DROP TABLE T");
        CheckConnection(QStringLiteral("KeldrowLite")).Exec("DROP TABLE U");
        CheckConnection(QStringLiteral("KeldrowLite")).Exec("DROP TABLE VQ_VER");
        QVERIFY(RunCreate(*f, script));
        QVERIFY(CompareOutput(Lines(f->memoOutput), output));
    }

    // The second run is made without loading the script again. Two rows in the table prove that it
    // was sent twice, while the output holds the lines of one run, so a run begins by clearing the
    // output.
    void createRunTwiceSendsAgain() {
        auto f = NewForm();
        QVERIFY(!Connect(*f, "KeldrowLite").shown);
        CheckConnection check(QStringLiteral("KeldrowLite"));
        check.Exec("DROP TABLE TWICE");
        check.Exec("CREATE TABLE TWICE ( A INT )");
        QVERIFY(RunCreate(*f, "INSERT INTO TWICE VALUES ( 1 );\n"));
        QVERIFY(RunConfirmed(*f));
        QCOMPARE(Lines(f->memoOutput),
                 (QStringList{"CMD> INSERT INTO TWICE VALUES ( 1 );", "Task Completed."}));
        QCOMPARE(check.Rows("SELECT COUNT(*) FROM TWICE"), QStringList{"2"});
    }

    void foreignFailureEndsRunAndIsReported() {
        TSession session;
        TDatabase database;
        ScriptRun::Connect(session, database, QStringLiteral("KeldrowLite"), {}, {});
        const QStringList script{"SELECT 1;", "BOOM;", "SELECT 2;"};
        QStringList output;
        // The run as the window's handler makes it, under the wrapper the Run action runs it
        // in: the failure leaves the run and reaches the error report.
        const SeenBox report = AnswerMessageBox(
            [&] {
                Guarded([&] {
                    ScriptRun::Run(
                        int(script.size()), [&](int i) { return script[i]; }, std::nullopt,
                        ForeignFailureAtBoom(session, database),
                        [&](const QString& line) { output << line; });
                });
            },
            "OK");
        QVERIFY(report.shown);
        QCOMPARE(report.caption, QStringLiteral("Keldrow"));
        QCOMPARE(report.icon, QMessageBox::Critical);
        // After the failing statement there is no error line, no "SELECT 2;" and no "Task
        // Completed.": the run was abandoned and not continued as it is after a database error.
        QCOMPARE(output, (QStringList{"CMD> SELECT 1;", "CMD> BOOM;"}));
    }

    // Each row gives a starting state and the blocks of the script that must run from it. "4*"
    // means block 4 with one failing statement: VQ_VER exists already but is empty, so the block
    // runs and its CREATE TABLE VQ_VER fails.
    void updateRun_data() {
        QTest::addColumn<QString>("database");  // "sqlite" or "pg"
        QTest::addColumn<QString>("setup");     // SQL run before, ";" separated
        QTest::addColumn<QStringList>("blocks");
        // These two tables are altered by blocks 4 and 6, so they have to exist in every starting
        // state. The text has no trailing semicolon, which is why the additions begin with one.
        const QString base =
            "CREATE TABLE VQ_SITES ( SITEID INT );"
            "CREATE TABLE VQ_SITESENSORS ( SITEID INT )";
        for (const QString db : {"sqlite", "pg"}) {
            const QByteArray d = db.toLatin1();
            QTest::newRow(d + " no table") << db << base << QStringList{"4", "5", "6"};
            QTest::newRow(d + " empty table") << db << base + ";CREATE TABLE VQ_VER ( VERSION INT )"
                                              << QStringList{"4*", "5", "6"};
            for (int v : {4, 5, 6}) {
                QStringList blocks;
                // The blocks above the stored version are expected: 4 gives 5 and 6, 5 gives 6,
                // and 6 gives none.
                for (int b = v + 1; b <= 6; ++b) blocks << QString::number(b);
                QTest::newRow(d + " at " + QByteArray::number(v))
                    << db
                    << base + ";CREATE TABLE VQ_VER ( VERSION INT );INSERT INTO VQ_VER VALUES (" +
                           QString::number(v) + ")"
                    << blocks;
            }
            // A version column of a floating type must still be read as 6, so that no block runs
            // again.
            QTest::newRow(d + " float version at 6")
                << db
                << base + ";CREATE TABLE VQ_VER ( VERSION FLOAT );INSERT INTO VQ_VER VALUES (6.0)"
                << QStringList{};
        }
    }
    void updateRun() {
        QFETCH(QString, database);
        QFETCH(QString, setup);
        QFETCH(QStringList, blocks);
        QString alias = QStringLiteral("KeldrowLite");
        std::unique_ptr<CheckConnection> check;
        QString user, password;
        if (database == QLatin1String("pg")) {
            REQUIRE_PG(pg);
            // The name is "kt_" and twelve hexadecimal digits, so each PostgreSQL row gets a
            // database of its own and no table from another row can change its starting state.
            const QString name = "kt_" + QUuid::createUuid().toString(QUuid::Id128).left(12);
            CheckConnection(QStringLiteral("KeldrowPgAdmin"), pg.user, pg.password)
                .Exec("CREATE DATABASE " + name);
            alias = QStringLiteral("KeldrowPg_") + name;
            odbc_->AddPostgres(alias, pg, name);
            user = pg.user;
            password = pg.password;
            check = std::make_unique<CheckConnection>(alias, user, password);
        } else {
            // Deleting the file discards all tables of earlier rows; SQLite creates it anew when
            // it is next opened. It must be done before either the checking connection or the
            // window opens the database.
            QFile::remove(litePath_);
            check = std::make_unique<CheckConnection>(alias);
        }
        // Splitting at semicolons works because no setup statement contains one within its text.
        // Each piece must succeed, or the row would test a different starting state from the one
        // it names.
        for (const QString& sql : setup.split(';')) QVERIFY2(check->Exec(sql), qPrintable(sql));

        auto f = NewForm();
        QVERIFY(!Connect(*f, alias, user, password).shown);
        f->chkUpdate->setChecked(true);
        // The markers differ in spelling on purpose: "-- VERSION=5" and "-- version = 6" must both
        // open a block. The "-- history" line stands before the first marker and belongs to no
        // block.
        QVERIFY(LoadScript(*f, f->memoOracleUpdate,
                           "-- history\n"
                           "-- VERSION=4\n"
                           "ALTER TABLE VQ_SITESENSORS ADD COLUMN SCALE FLOAT;\n"
                           "CREATE TABLE VQ_VER ( VERSION INT );\n"
                           "INSERT INTO VQ_VER VALUES ( 4 );\n"
                           "-- VERSION=5\n"
                           "CREATE TABLE VQ_RTUQC ( SITEID INT );\n"
                           "INSERT INTO VQ_VER VALUES ( 5 );\n"
                           "-- version = 6\n"
                           "ALTER TABLE VQ_SITES ADD COLUMN COEFF_A FLOAT;\n"
                           "INSERT INTO VQ_VER VALUES ( 6 );\n"));
        QVERIFY(RunConfirmed(*f));

        QStringList expected;
        // Turns the block list into output lines. For "4*" the error falls between the CREATE and
        // the INSERT, since the block goes on after its failed statement.
        for (const QString& b : blocks) {
            if (b.startsWith('4')) {
                expected << "CMD> ALTER TABLE VQ_SITESENSORS ADD COLUMN SCALE FLOAT;"
                         << "CMD> CREATE TABLE VQ_VER ( VERSION INT );";
                if (b.endsWith('*')) expected << "<error>";
                expected << "CMD> INSERT INTO VQ_VER VALUES ( 4 );";
            } else if (b == "5") {
                expected << "CMD> CREATE TABLE VQ_RTUQC ( SITEID INT );"
                         << "CMD> INSERT INTO VQ_VER VALUES ( 5 );";
            } else {
                expected << "CMD> ALTER TABLE VQ_SITES ADD COLUMN COEFF_A FLOAT;"
                         << "CMD> INSERT INTO VQ_VER VALUES ( 6 );";
            }
        }
        expected << "Task Completed.";
        QVERIFY(CompareOutput(Lines(f->memoOutput), expected));
        // Whatever the start, the highest version must end at 6. It is compared as a number
        // because the column may be INT or FLOAT and the text returned could differ.
        QCOMPARE(check->Rows("SELECT MAX(VERSION) FROM VQ_VER").value(0).toDouble(), 6.0);
        const bool rtuqc = blocks.contains("5");
        // VQ_RTUQC is created by block 5 alone, so the success of this query shows whether that
        // block really ran. For a start at 5 or 6 the query must fail, as the table does not
        // exist.
        QCOMPARE(check->Exec("SELECT COUNT(*) FROM VQ_RTUQC"), rtuqc);
    }

    void lostConnectionMidRun() {
        REQUIRE_PG(pg);
        odbc_->AddPostgres(QStringLiteral("KeldrowPgLost"), pg);
        auto f = NewForm();
        QVERIFY(!Connect(*f, "KeldrowPgLost", pg.user, pg.password).shown);
        // The second statement makes the server end the very session that sends it. It and the two
        // after it each report an error, yet the run still reaches "Task Completed.".
        QVERIFY(RunCreate(*f,
                          "SELECT 1;\n"
                          "SELECT pg_terminate_backend(pg_backend_pid());\n"
                          "SELECT 2;\n"
                          "SELECT 3;\n"));
        QVERIFY(CompareOutput(
            Lines(f->memoOutput),
            {"CMD> SELECT 1;", "CMD> SELECT pg_terminate_backend(pg_backend_pid());", "<error>",
             "CMD> SELECT 2;", "<error>", "CMD> SELECT 3;", "<error>", "Task Completed."}));
        // Disconnect and Connect bring the window back to work.
        QTest::mouseClick(f->DisconnectDB, Qt::LeftButton);
        QVERIFY(!Connect(*f, "KeldrowPgLost", pg.user, pg.password).shown);
        QVERIFY(RunCreate(*f, "SELECT 4;\n"));
        QCOMPARE(Lines(f->memoOutput), (QStringList{"CMD> SELECT 4;", "Task Completed."}));
    }
};

// Supplies main(), which creates the application object and then runs the private slots in the
// order they are declared, calling a slot once for each row of its `_data` partner.
QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
