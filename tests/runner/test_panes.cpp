// Kind and mode selection, the move of a loaded script (which also puts it on the clipboard), and
// File > Open through the real dialog.

#include <QTemporaryDir>

#include "tests/support/Window.h"

using namespace steps;

// Drives the script window with clicks, file dialogs and the clipboard, and checks which pane
// shows, which one holds text and which dialect tag the loaded script bears. Tests that need a
// form build their own, so panes, title and tag start fresh, while the temporary folder and the
// clipboard are shared by all tests. The usual path is to click a kind, open a file made by Write
// through OpenTyped, then compare Holding and VisiblePanes with the expected pane names. Such a
// name is the kind's pane, with "Update" added when that mode is on.
class TestPanes : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    // Filled in initTestCase, so it stands before the first test and lives as long as the test
    // object.
    std::unique_ptr<TempOdbcIni> odbc_;

    QString Write(const QString& relative, const QByteArray& bytes) {
        return WriteFile(dir_.filePath(relative), bytes);
    }

    // File > Open as a user does it: types the path into the dialog and confirms; no box may
    // follow. An empty path cancels.
    [[nodiscard]] static bool OpenTyped(TVQMorvishForm& f, const QString& path) {
        return OpenScript(f, path, nullptr, PathEntry::Typed);
    }

private slots:
    void initTestCase() { odbc_ = std::make_unique<TempOdbcIni>(); }
    // QtTest runs this before each test row. The clipboard does not belong to a form, so without
    // the reset a script copied by an earlier row would still be there when a later one expects
    // the sentinel.
    void init() { QGuiApplication::clipboard()->setText(kSentinel); }

    // Each start kind and mode is paired with a click on each kind and with one toggle: 3 kinds x
    // 2 modes x 4 changes make 24 rows. Rows such as "SQL -> SQL" click the kind already checked
    // and expect the same pane to stay.
    void visiblePane_data() {
        QTest::addColumn<QString>("startKind");
        QTest::addColumn<bool>("startUpdate");
        QTest::addColumn<QString>("change");  // a kind to click, or "toggle"
        QTest::addColumn<QString>("visible");
        const QMap<QString, QString> panes{
            {"Oracle", "memoOracle"}, {"Access", "memoAccess"}, {"SQL", "memoSQL"}};
        for (const QString start : {"Oracle", "Access", "SQL"})
            for (bool update : {true, false}) {
                const QString suffix = update ? "Update" : "";
                for (const QString to : {"Oracle", "Access", "SQL"})
                    QTest::addRow("%s%s -> %s", qPrintable(start), update ? " update" : "",
                                  qPrintable(to))
                        << start << update << to << panes[to] + suffix;
                // A toggle keeps the kind and flips the suffix: Oracle with update on goes from
                // memoOracleUpdate to memoOracle, and with update off the other way.
                QTest::addRow("%s%s toggle", qPrintable(start), update ? " update" : "")
                    << start << update << "toggle" << panes[start] + (update ? "" : "Update");
            }
    }
    void visiblePane() {
        QFETCH(QString, startKind);
        QFETCH(bool, startUpdate);
        QFETCH(QString, change);
        QFETCH(QString, visible);
        auto f = NewForm();
        QTest::mouseClick(Kind(*f, startKind), Qt::LeftButton);
        // Sets the state whatever it was before; a click would flip it and so depend on how a new
        // form starts. The change under test is then made with a click.
        f->chkUpdate->setChecked(startUpdate);
        if (change == "toggle")
            QTest::mouseClick(f->chkUpdate, Qt::LeftButton);
        else
            QTest::mouseClick(Kind(*f, change), Qt::LeftButton);
        // Comparing the whole list also fails when a second pane stays visible beside the right
        // one.
        QCOMPARE(VisiblePanes(*f), QStringList{visible});
        for (TMemo* pane : ScriptPanes(*f)) QVERIFY(pane->ReadOnly());
    }

    void moveFollowsKindThroughClipboard() {
        auto f = NewForm();
        // "update" in the name turns update mode on, and a new form has Oracle checked, so the
        // text lands in memoOracleUpdate with the tag ORACLE.
        const QString path = Write("Oracle/update_a.sql", "ALTER TABLE A ADD B INT;\n");
        QVERIFY(OpenTyped(*f, path));
        QCOMPARE(f->LoadedDialect(), QStringLiteral("ORACLE"));
        QCOMPARE(Holding(*f, PaneList::WithText),
                 QStringList{"memoOracleUpdate=ALTER TABLE A ADD B INT;\n"});
        QCOMPARE(Clipboard(), kSentinel);  // File > Open leaves the clipboard alone

        const struct {
            const char* kind;
            const char* pane;
            const char* tag;
        } moves[] = {{"SQL", "memoSQLUpdate", "SQL"},
                     {"Access", "memoAccessUpdate", "ACCESS"},
                     {"Oracle", "memoOracleUpdate", "ORACLE"}};
        // The order matters: the form starts on Oracle, so SQL, Access, Oracle makes each click a
        // real change. With Oracle first, the click would run nothing and the clipboard would
        // still hold the sentinel.
        for (const auto& step : moves) {
            QTest::mouseClick(Kind(*f, step.kind), Qt::LeftButton);
            // A single entry proves a move and not a copy: the pane the script came from must be
            // empty again.
            QCOMPARE(Holding(*f, PaneList::WithText),
                     QStringList{QString(step.pane) + "=ALTER TABLE A ADD B INT;\n"});
            QCOMPARE(f->LoadedDialect(), QString(step.tag));
            QCOMPARE(Clipboard(), QStringLiteral("ALTER TABLE A ADD B INT;\n"));
            QCOMPARE(VisiblePanes(*f), QStringList{step.pane});
            for (TMemo* pane : ScriptPanes(*f)) QVERIFY(pane->ReadOnly());
        }

        // Clicking the kind already checked runs nothing: the clipboard keeps new content.
        QGuiApplication::clipboard()->setText(kSentinel);
        QTest::mouseClick(f->rdoOracle, Qt::LeftButton);
        QCOMPARE(Clipboard(), kSentinel);

        // A change of mode leaves the script in its mode's pane, shown again on return.
        QTest::mouseClick(f->chkUpdate, Qt::LeftButton);
        // Update mode is off now, so the empty memoOracle shows while the text waits in
        // memoOracleUpdate. Unlike a change of kind, this moves no text and leaves the clipboard
        // alone.
        QCOMPARE(VisiblePanes(*f), QStringList{"memoOracle"});
        QCOMPARE(Holding(*f, PaneList::WithText),
                 QStringList{"memoOracleUpdate=ALTER TABLE A ADD B INT;\n"});
        QCOMPARE(Clipboard(), kSentinel);
        QTest::mouseClick(f->chkUpdate, Qt::LeftButton);
        QCOMPARE(VisiblePanes(*f), QStringList{"memoOracleUpdate"});
    }

    void nothingTravelsWithoutScript_data() {
        // Only its being empty or not counts; these bytes are not written anywhere. "<empty>" just
        // selects the row that opens a file of zero length.
        QTest::addColumn<QByteArray>("content");  // empty: no load at all
        QTest::newRow("nothing loaded") << QByteArray();
        QTest::newRow("empty file loaded") << QByteArray("<empty>");
    }
    void nothingTravelsWithoutScript() {
        QFETCH(QByteArray, content);
        auto f = NewForm();
        if (!content.isEmpty()) QVERIFY(OpenTyped(*f, Write("update_empty.sql", "")));
        const QString tag = f->LoadedDialect();
        // Access comes first because a new form has Oracle checked, so each click changes the
        // kind. The toggle after each click makes the changes happen in both modes.
        for (const char* kind : {"Access", "SQL", "Oracle"}) {
            QTest::mouseClick(Kind(*f, kind), Qt::LeftButton);
            QTest::mouseClick(f->chkUpdate, Qt::LeftButton);
        }
        QCOMPARE(Holding(*f, PaneList::WithText), QStringList{});
        QCOMPARE(Clipboard(), kSentinel);
        // With no text to move, the tag stays as the load, or the lack of one, left it, although
        // the kind has changed three times.
        QCOMPARE(f->LoadedDialect(), tag);
    }

    void scriptFolder_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("folder");
        // The program's name and its own folder are dropped, then DBScript and the kind's folder
        // are added: /opt/keldrow/bin/Orvane gives /opt/keldrow/DBScript/Oracle.
        QTest::newRow("three levels") << "/opt/keldrow/bin/Orvane"
                                      << "/opt/keldrow/DBScript/Oracle";
        QTest::newRow("two levels") << "/Tools/Bin/Orvane"
                                    << "/Tools/DBScript/Oracle";
        // Dropping /bin leaves only the root, and the result is then an empty string, not
        // /DBScript/Oracle.
        QTest::newRow("one level") << "/bin/Orvane"
                                   << "";
        QTest::newRow("root") << "/Orvane"
                              << "";
    }
    void scriptFolder() {
        QFETCH(QString, program);
        QFETCH(QString, folder);
        QCOMPARE(ScriptFolderFor(program, QStringLiteral("Oracle")), folder);
    }

    void dialogSettings() {
        auto f = NewForm();
        QTest::mouseClick(f->rdoSQL, Qt::LeftButton);
        QStringList filters;
        QString title;
        // The empty path cancels the dialog. The callback only stores what it sees, because a
        // QCOMPARE that fails inside a lambda returns from the lambda alone; the checks follow
        // once the dialog is gone.
        QVERIFY(OpenScript(*f, QString(), nullptr, PathEntry::Typed, [&](QFileDialog* dialog) {
            filters = dialog->nameFilters();
            title = dialog->windowTitle();
        }));
        QCOMPARE(filters, QStringList{"Script File (*.sql)"});
        QCOMPARE(title, QStringLiteral("Select a Script File"));
        // The folder for this kind is "SQL-Server", while its dialect tag is "SQL"; the two names
        // must not be mixed up.
        QCOMPARE(f->OpenDialogFile.InitialDir,
                 ScriptFolderFor(QCoreApplication::applicationFilePath(), "SQL-Server"));
        QVERIFY(f->OpenDialogFile.Options & TOpenDialog::ofFileMustExist);
    }

    void modeFromPath_data() {
        QTest::addColumn<QString>("relative");
        QTest::addColumn<bool>("update");
        // The file name a.sql says nothing about the mode here; the folder alone turns update on,
        // so the whole path counts.
        QTest::newRow("folder Updates") << "Scripts/Updates/a.sql" << true;
        // "upd" is not enough; the next row shows that "update" is, inside a longer name and in
        // lower case.
        QTest::newRow("upd6.sql") << "Scripts/upd6.sql" << false;
        QTest::newRow("Oracle_update.SQL") << "Scripts/Oracle_update.SQL" << true;
    }
    void modeFromPath() {
        QFETCH(QString, relative);
        QFETCH(bool, update);
        auto f = NewForm();
        QTest::mouseClick(f->rdoAccess, Qt::LeftButton);
        const QString path = Write(relative, "-- VERSION=4\nSELECT 1;\n");
        QVERIFY(OpenTyped(*f, path));
        QCOMPARE(f->chkUpdate->isChecked(), update);
        const QString pane = update ? "memoAccessUpdate" : "memoAccess";
        // The marker line stays in the pane with the rest of the text; loading does not strip it.
        QCOMPARE(Holding(*f, PaneList::WithText), QStringList{pane + "=-- VERSION=4\nSELECT 1;\n"});
        QCOMPARE(VisiblePanes(*f), QStringList{pane});
        QCOMPARE(f->LoadedDialect(), QStringLiteral("ACCESS"));
        QString upper = path;
        // Only a to z are raised, as the title does it. QString::toUpper on the whole path would
        // also change letters such as ä, which the temporary folder's path may contain.
        for (QChar& c : upper)
            if (c >= 'a' && c <= 'z') c = c.toUpper();
        QCOMPARE(f->windowTitle(), "Keldrow (" + upper + ")");
        QCOMPARE(Clipboard(), kSentinel);
    }

    void failedLoadAfterSuccess() {
        auto f = NewForm();
        QTest::mouseClick(f->rdoSQL, Qt::LeftButton);
        QVERIFY(OpenTyped(*f, Write("first_update.sql", "SELECT 1;\n")));
        QCOMPARE(f->LoadedDialect(), QStringLiteral("SQL"));
        QTest::mouseClick(f->rdoOracle, Qt::LeftButton);  // the script travels to Oracle
        QCOMPARE(f->LoadedDialect(), QStringLiteral("ORACLE"));
        // The move to Oracle has just put the script on the clipboard; the sentinel must be back
        // for the last check to mean anything.
        QGuiApplication::clipboard()->setText(kSentinel);

        // A file that the dialog accepted and that is gone before it is read: confirmed as it
        // stands, since the dialog itself would refuse a missing file.
        const QString doomed = Write("second.sql", "SELECT 2;\n");
        SeenBox error;
        QVERIFY(OpenScript(*f, doomed, &error, PathEntry::Forced,
                           [&](QFileDialog*) { QFile::remove(doomed); }));
        QVERIFY(error.shown);
        QCOMPARE(error.caption, QStringLiteral("Error"));
        QCOMPARE(error.icon, QMessageBox::Critical);
        // Only the start of the message is fixed; what follows the path is left open.
        QVERIFY2(error.text.startsWith("Cannot open file \"" + doomed + "\". "),
                 qPrintable(error.text));
        // A failed load still replaces the script before it: the panes are emptied, the mode
        // follows the new name (second.sql has no "update") and the title shows the new path. Only
        // the tag keeps its old value.
        QCOMPARE(Holding(*f, PaneList::WithText), QStringList{});
        QVERIFY(!f->chkUpdate->isChecked());
        QVERIFY(f->windowTitle().endsWith("SECOND.SQL)"));
        QCOMPARE(f->LoadedDialect(), QStringLiteral("ORACLE"));
        // After the failure there is no text to move, so this change of kind must fill no pane and
        // leave the clipboard alone.
        QTest::mouseClick(f->rdoAccess, Qt::LeftButton);
        QCOMPARE(Holding(*f, PaneList::WithText), QStringList{});
        QCOMPARE(Clipboard(), kSentinel);
    }

    void cancelChangesNothing() {
        auto f = NewForm();
        const QString path = Write("keep_update.sql", "SELECT 1;\n");
        QVERIFY(OpenTyped(*f, path));
        const QString title = f->windowTitle();
        QVERIFY(OpenTyped(*f, QString()));
        QCOMPARE(f->windowTitle(), title);
        QCOMPARE(Holding(*f, PaneList::WithText), QStringList{"memoOracleUpdate=SELECT 1;\n"});
        QVERIFY(f->chkUpdate->isChecked());
        QCOMPARE(f->LoadedDialect(), QStringLiteral("ORACLE"));
        // FileName keeps the path accepted last, not the empty one of the cancelled dialog.
        QCOMPARE(f->OpenDialogFile.FileName, path);
    }

    void modeChangeDuringOpenKeepsClipboard() {
        auto f = NewForm();
        // Both files exist before the dialog first reads their folder.
        const QString one = Write("one_update.sql", "SELECT 1;\n");
        const QString two = Write("two.sql", "SELECT 2;\n");
        QVERIFY(OpenTyped(*f, one));
        QVERIFY(OpenTyped(*f, two));
        // The second name turns update mode off while the first script is still loaded. Its text
        // must be gone from memoOracleUpdate and must not reach the clipboard on the way.
        QCOMPARE(Holding(*f, PaneList::WithText), QStringList{"memoOracle=SELECT 2;\n"});
        QCOMPARE(Clipboard(), kSentinel);
    }

    void openAndRunEndToEnd() {
        const QString db = odbc_->AddSqlite(QStringLiteral("KeldrowPanes"));
        auto f = NewForm();
        // Connect hands back the message box it saw; none shown means that the connection raised
        // no error.
        QVERIFY(!Connect(*f, "KeldrowPanes").shown);
        QCOMPARE(f->StatusPanel1->text(), QStringLiteral("Database connected"));
        QTest::mouseClick(f->rdoAccess, Qt::LeftButton);
        // The lines end in CR LF, so the run also covers text whose lines carry a carriage return.
        QVERIFY(OpenTyped(*f, Write("Access/create.sql",
                                    "CREATE TABLE VQ_SITES ( SITEID INT );\r\n"
                                    "INSERT INTO VQ_SITES VALUES ( 7 );\r\n")));
        QVERIFY(RunConfirmed(*f, f->btnExec));
        QCOMPARE(f->memoOutput->Line(f->memoOutput->LineCount() - 1),
                 QStringLiteral("Task Completed."));
        // Reads the table through a connection of its own, so the row must really be in the
        // database and not just be reported in the output pane.
        CheckConnection check(QStringLiteral("KeldrowPanes"));
        QCOMPARE(check.Rows("SELECT SITEID FROM VQ_SITES"), QStringList{"7"});
    }
};

// Supplies main with an application object, which widgets and the clipboard need. The .moc include
// below is required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestPanes)
#include "test_panes.moc"
