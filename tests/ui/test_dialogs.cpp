// Message boxes, the error report and the open dialog, shown for real and answered.

#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>
#include <stdexcept>

#include "platform/base/Exception.h"
#include "platform/ui/Dialogs.h"
#include "tests/support/Check.h"
#include "tests/support/Modal.h"

namespace {

// Gives null when the modal window is not a QFileDialog.
QFileDialog* AsFileDialog(QWidget* modal) {
    return qobject_cast<QFileDialog*>(modal);
}

// Presses the real Cancel button, found by the object name Qt gives the button box in its own
// widget dialog. A native system dialog would have no such child.
void Cancel(QFileDialog* dialog) {
    auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    QTest::mouseClick(buttons->button(QDialogButtonBox::Cancel), Qt::LeftButton);
}

// Lets a data row choose which box function to call. ShowBox turns the value into the call.
enum class Box { Message, Confirm, Error, Report };

// Shows the box of that kind; returns the confirmation's answer (false for the others).
bool ShowBox(Box kind, const QString& text) {
    switch (kind) {
        case Box::Message:
            ShowMessage(text);
            break;
        case Box::Confirm:
            // The only kind with an answer of its own. The others leave the switch and return
            // false, which their rows expect.
            return ConfirmYesNo(text);
        case Box::Error:
            ShowErrorBox(text);
            break;
        case Box::Report:
            ReportError(text);
            break;
    }
    return false;
}

}  // namespace

// Modal calls block until the box or dialog is closed, so each test hands the call to AnswerModal
// or AnswerMessageBox together with what to do once the window is up. Values wanted later are
// copied out in the callback and compared after the call has returned. The tests share the folder
// filled in initTestCase and the application title, and none of them changes the files.
class TestDialogs : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;

private slots:
    void initTestCase();
    void errorReportText_data();
    void errorReportText();
    void boxes_data();
    void boxes();
    void confirmationIsCentred();
    void textIsPlain_data();
    void textIsPlain();
    void guardedReportsAndGoesOn_data();
    void guardedReportsAndGoesOn();
    void nameFilters_data();
    void nameFilters();
    void openDialogSettings_data();
    void openDialogSettings();
    void openTypedPath_data();
    void openTypedPath();
    void mustExistRefusesMissingFile();
    void cancelChangesNothing();
    void keepsLastFileAndFilter();
    void unansweredBoxIsClosed();
};

// Runs before all the other slots. A failed check here makes QtTest skip them, so they can rely on
// the folder and its files.
void TestDialogs::initTestCase() {
    Application::SetTitle(QStringLiteral("Keldrow"));
    QVERIFY(dir_.isValid());
    QVERIFY(QDir(dir_.path()).mkpath("scripts"));
    // Opening for writing is enough to create the empty files. The mix matters: openDialogSettings
    // expects exactly two names to match *.sql whatever their case, and notes.txt to be filtered
    // out.
    for (const char* name : {"scripts/create.sql", "scripts/UPDATE6.SQL", "scripts/notes.txt"}) {
        QFile file(dir_.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
}

// A full stop is added when the last character sorts after the full stop itself, whose code is 46.
// So "/" (47) and "?" (63) get one, while "-" (45), "!" (33) and a blank (32) do not. The rows on
// either side of 46 pin the limit down.
void TestDialogs::errorReportText_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("letter gets a stop") << "Table not found"
                                        << "Table not found.";
    QTest::newRow("digit gets a stop") << "Error 42"
                                       << "Error 42.";
    QTest::newRow("slash, right after the stop") << "a/"
                                                 << "a/.";
    QTest::newRow("non-ASCII gets a stop") << QStringLiteral(u"Grüß") << QStringLiteral(u"Grüß.");
    QTest::newRow("full stop kept") << "Done."
                                    << "Done.";
    QTest::newRow("hyphen, right before the stop") << "a-"
                                                   << "a-";
    QTest::newRow("question mark sorts after") << "Why?"
                                               << "Why?.";
    QTest::newRow("exclamation mark sorts before") << "Stop!"
                                                   << "Stop!";
    QTest::newRow("closing parenthesis sorts before") << "(x)"
                                                      << "(x)";
    QTest::newRow("blank sorts before") << "a "
                                        << "a ";
    QTest::newRow("line break sorts before") << "a\n"
                                             << "a\n";
    // There is no last character to compare, so nothing is added.
    QTest::newRow("empty stays empty") << ""
                                       << "";
}

void TestDialogs::errorReportText() {
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(ErrorReportText(message), shown);
}

// Each row gives the box to show, the button to press and what must be seen on the box. The last
// column is the answer, which only a confirmation can make true.
void TestDialogs::boxes_data() {
    QTest::addColumn<Box>("kind");
    QTest::addColumn<QString>("press");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QMessageBox::Icon>("icon");
    QTest::addColumn<QStringList>("buttons");
    QTest::addColumn<QString>("defaultButton");
    QTest::addColumn<QString>("escapeButton");
    QTest::addColumn<bool>("yes");

    const QStringList ok{"OK"};
    // These are the labels as the buttons hold them, with their shortcut marks. The press column
    // names the same buttons without the mark.
    const QStringList yesNo{"&Yes", "&No"};
    QTest::newRow("message") << Box::Message << "OK"
                             << "Keldrow"
                             << "Database connected" << QMessageBox::NoIcon << ok << "OK"
                             << "OK" << false;
    QTest::newRow("message closed by its close button")
        << Box::Message << "<close>"
        << "Keldrow"
        << "Database connected" << QMessageBox::NoIcon << ok << "OK"
        << "OK" << false;
    QTest::newRow("error box") << Box::Error << "OK"
                               << "Error"
                               << "Cannot open file" << QMessageBox::Critical << ok << "OK"
                               << "OK" << false;
    // The text differs from what is passed in: the test reports "boom" and the box shows it with a
    // full stop.
    QTest::newRow("error report") << Box::Report << "<enter>"
                                  << "Keldrow"
                                  << "boom." << QMessageBox::Critical << ok << "OK"
                                  << "OK" << false;
    // Enter takes the default button and so means yes, while closing the box takes the escape
    // button and means no. Swapping either button would turn one of these rows round.
    for (const auto& [press, yes] : std::initializer_list<std::pair<const char*, bool>>{
             {"Yes", true}, {"No", false}, {"", false}, {"<enter>", true}, {"<close>", false}}) {
        // Puts the press into the row name, so a failure tells which answer went wrong.
        QTest::addRow("confirm answered by \"%s\"", press)
            << Box::Confirm << press << "Confirm"
            << "Continue?" << QMessageBox::Question << yesNo << "&Yes"
            << "&No" << yes;
    }
}

void TestDialogs::boxes() {
    QFETCH(Box, kind);
    QFETCH(QString, press);
    QFETCH(QString, caption);
    QFETCH(QString, text);
    QFETCH(QMessageBox::Icon, icon);
    QFETCH(QStringList, buttons);
    QFETCH(QString, defaultButton);
    QFETCH(QString, escapeButton);
    QFETCH(bool, yes);

    bool answer = false;
    // The report kind is given "boom" instead of the expected text, so that the added full stop is
    // really tested. The other kinds must show their text unchanged.
    const SeenBox box = AnswerMessageBox(
        [&] { answer = ShowBox(kind, kind == Box::Report ? QStringLiteral("boom") : text); },
        press);
    QVERIFY(box.shown);
    QCOMPARE(box.caption, caption);
    QCOMPARE(box.text, text);
    QCOMPARE(box.icon, icon);
    QCOMPARE(box.buttons, buttons);
    QCOMPARE(box.defaultButton, defaultButton);
    QCOMPARE(box.escapeButton, escapeButton);
    QCOMPARE(answer, yes);
    // No box may stay open, or the next row would find it in place of its own.
    QVERIFY(!QApplication::activeModalWidget());
}

// Checks the place twice: roughly against the centre of the available area, then to the pixel
// against the whole screen. Both can hold only where the two areas have nearly the same centre.
void TestDialogs::confirmationIsCentred() {
    QRect frame;
    QPoint centre;
    QRect screen;
    QRect available;
    QVERIFY(AnswerModal([] { ConfirmYesNo(QStringLiteral("Continue?")); },
                        [&](QWidget* modal) {
                            // Placed once it has its size: wait until the window system has
                            // it there.
                            QTRY_VERIFY_WITH_TIMEOUT((modal->frameGeometry().center() -
                                                      modal->screen()->availableGeometry().center())
                                                             .manhattanLength() <= 4,
                                                     Scaled(2000));
                            // Copied only after the wait above, since the frame may still move
                            // until then, and before the box closes, since the dialog is out of
                            // reach afterwards.
                            frame = modal->frameGeometry();
                            centre = frame.center();
                            screen = modal->screen()->geometry();
                            available = modal->screen()->availableGeometry();
                            qobject_cast<QDialog*>(modal)->reject();
                        }));
    QVERIFY2((centre - available.center()).manhattanLength() <= 4,
             qPrintable(QStringLiteral("box centre %1,%2").arg(centre.x()).arg(centre.y())));
    // Exactly: Qt's own placement is off by a guessed window frame where no window shows one.
    const QPoint middle((screen.width() - frame.width()) / 2,
                        (screen.height() - frame.height()) / 2);
    // Halves are rounded down as in integer division: a frame of 301 by 150 on a screen of 1920 by
    // 1080 belongs at 809, 465. Adding the screen's corner keeps this right for a screen that does
    // not start at 0, 0.
    QCOMPARE(frame.topLeft(), screen.topLeft() + middle);
}

void TestDialogs::textIsPlain_data() {
    QTest::addColumn<Box>("kind");
    QTest::addColumn<QString>("text");
    // Texts Qt would take for rich text: a database message and a path.
    const QString message = QStringLiteral("ERROR: syntax error at or near \"<b>\" & <i>x</i>");
    // Holds an entity as well as tags: read as rich text, "&amp;" would turn into a plain "&".
    const QString path = QStringLiteral("Cannot open file \"/tmp/a<br>b&amp;/<x>.sql\"");
    QTest::newRow("message, database text") << Box::Message << message;
    QTest::newRow("confirmation, database text") << Box::Confirm << message;
    QTest::newRow("error box, path") << Box::Error << path;
    QTest::newRow("error report, database text") << Box::Report << message;
}

void TestDialogs::textIsPlain() {
    QFETCH(Box, kind);
    QFETCH(QString, text);
    QString shown;
    // Starts with a value the test does not accept, so a box without the expected label fails the
    // comparison below.
    Qt::TextFormat format = Qt::AutoText;
    int width = 0;
    int plainWidth = 0;
    QVERIFY(AnswerModal([&] { ShowBox(kind, text); },
                        [&](QWidget* modal) {
                            // This is the object name Qt gives the text label of its message box.
                            auto* label =
                                modal->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
                            // Without a label the values stay at their start and the checks after
                            // the call fail. The box is closed in either case.
                            if (label) {
                                shown = label->text();
                                format = label->textFormat();
                                // Taken as rich text, the tags would vanish and the line would be
                                // narrower.
                                width = label->sizeHint().width();
                                // Measures the characters as they stand, tags included, which is
                                // the least width a label showing them on one line can ask for.
                                plainWidth = label->fontMetrics().horizontalAdvance(label->text());
                            }
                            qobject_cast<QDialog*>(modal)->reject();
                        }));
    // Only the report alters the text: this message ends in ">", which sorts after the full stop,
    // so one is added.
    QCOMPARE(shown, kind == Box::Report ? ErrorReportText(text) : text);
    QCOMPARE(format, Qt::PlainText);
    QVERIFY2(width >= plainWidth, qPrintable(QStringLiteral("%1 < %2").arg(width).arg(plainWidth)));
}

// The first two kinds show their own message with a full stop added. A thrown value that is not an
// exception has no message, so a fixed sentence takes its place.
void TestDialogs::guardedReportsAndGoesOn_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("text");
    QTest::newRow("platform exception") << 0 << "Cannot open file.";
    QTest::newRow("other std::exception") << 1 << "bad thing.";
    QTest::newRow("not an exception class") << 2 << "An unexpected failure occurred.";
}

void TestDialogs::guardedReportsAndGoesOn() {
    QFETCH(int, kind);
    QFETCH(QString, text);
    // Becomes true only if Guarded returns normally, which shows that nothing was thrown past it.
    bool after = false;
    const SeenBox box = AnswerMessageBox(
        [&] {
            Guarded([&] {
                // Kinds 0 and 1 leave by their own throw, so the last line is reached by kind 2
                // alone.
                if (kind == 0) throw Exception(QStringLiteral("Cannot open file"));
                if (kind == 1) throw std::runtime_error("bad thing");
                throw 42;
            });
            after = true;
        },
        QStringLiteral("OK"));
    QVERIFY(box.shown);
    QCOMPARE(box.caption, QStringLiteral("Keldrow"));
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.text, text);
    QVERIFY(after);
}

// The filter is a list of descriptions and patterns in turn, split at the bars. A pattern is added
// in parentheses unless the description already names it, and semicolons between patterns become
// blanks, as Qt's name filters want them.
void TestDialogs::nameFilters_data() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("description names its pattern")
        << "Script File (*.sql)|*.sql" << QStringList{"Script File (*.sql)"};
    // The comparison heeds letter case: "(*.exe)" does not name "*.EXE", so that one is added and
    // both stand in the result.
    QTest::newRow("pattern of another case is added")
        << "Applications (*.exe)|*.EXE|All files (*.*)|*.*"
        << QStringList{"Applications (*.exe) (*.EXE)", "All files (*.*)"};
    QTest::newRow("bare description") << "Scripts|*.sql" << QStringList{"Scripts (*.sql)"};
    QTest::newRow("several patterns") << "Text|*.txt;*.log" << QStringList{"Text (*.txt *.log)"};
    // The pairs are a with b, then c with nothing. The leftover description is dropped.
    QTest::newRow("description without pattern ignored") << "a|b|c" << QStringList{"a (b)"};
    QTest::newRow("empty") << "" << QStringList{};
}

void TestDialogs::nameFilters() {
    QFETCH(QString, filter);
    QFETCH(QStringList, names);
    TOpenDialog dialog;
    dialog.Filter = filter;
    // Only the conversion is tested. The settings are plain fields, read when the method is
    // called, and no dialog opens.
    QCOMPARE(dialog.NameFilters(), names);
}

// The options are passed as int because they are flags joined by "|". The rows differ in both
// tested flags, so each flag is seen set and unset.
void TestDialogs::openDialogSettings_data() {
    QTest::addColumn<int>("options");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("mustExist");
    QTest::addColumn<bool>("resizable");
    QTest::addColumn<QString>("caption");
    QTest::newRow("script settings") << int(TOpenDialog::ofFileMustExist) << "Select a Script File"
                                     << true << false << "Select a Script File";
    // An empty title makes the dialog use "Open" as its caption.
    QTest::newRow("default settings")
        << int(TOpenDialog::ofHideReadOnly | TOpenDialog::ofEnableSizing) << "" << false << true
        << "Open";
}

void TestDialogs::openDialogSettings() {
    QFETCH(int, options);
    QFETCH(QString, title);
    QFETCH(bool, mustExist);
    QFETCH(bool, resizable);
    QFETCH(QString, caption);
    TOpenDialog dialog;
    dialog.Options = options;
    dialog.Title = title;
    dialog.InitialDir = dir_.filePath("scripts");
    dialog.Filter = QStringLiteral("Script File (*.sql)|*.sql");
    QStringList listed;
    // A check that fails inside a callback returns from that callback only, not from the test.
    // What follows the call is therefore still reached.
    QVERIFY(AnswerModal([&] { QVERIFY(!dialog.Execute(nullptr)); },
                        [&](QWidget* modal) {
                            QFileDialog* d = AsFileDialog(modal);
                            QVERIFY(d);
                            QCOMPARE(d->objectName(), QStringLiteral("OpenDialogFile"));
                            QCOMPARE(d->windowTitle(), caption);
                            QCOMPARE(d->fileMode(),
                                     mustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
                            // A dialog of fixed size has equal minimum and maximum sizes, so a
                            // difference between them means it can be resized.
                            QCOMPARE(d->minimumSize() != d->maximumSize(), resizable);
                            QCOMPARE(d->directory().absolutePath(), dialog.InitialDir);
                            QCOMPARE(d->nameFilters(), QStringList{"Script File (*.sql)"});
                            // Patterns match whatever the letter case, as scripts are named.
                            auto* model = d->findChild<QFileSystemModel*>();
                            // Rows are counted under the index of the start folder, since the
                            // model holds a whole directory tree.
                            const QModelIndex folder = model->index(dialog.InitialDir);
                            // The model reads the folder in the background, so the count is
                            // awaited. It settles at 2 once the filter has left notes.txt out.
                            QTRY_COMPARE(model->rowCount(folder), 2);
                            for (int i = 0; i < 2; ++i)
                                listed << model->index(i, 0, folder).data().toString();
                            Cancel(d);
                        }));
    // Sorting makes the result independent of the order in the view. Capitals sort before small
    // letters, so UPDATE6.SQL comes first.
    listed.sort();
    QCOMPARE(listed, (QStringList{"UPDATE6.SQL", "create.sql"}));
}

// What is typed may be a full path or a bare name, but FileName always has to come back as a full
// path. The bare name is looked up in InitialDir.
void TestDialogs::openTypedPath_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("chosen");
    const QString folder = dir_.filePath("scripts");
    QTest::newRow("full path") << folder + "/UPDATE6.SQL" << folder + "/UPDATE6.SQL";
    QTest::newRow("name in the start folder") << "create.sql" << folder + "/create.sql";
}

void TestDialogs::openTypedPath() {
    QFETCH(QString, typed);
    QFETCH(QString, chosen);
    TOpenDialog dialog;
    dialog.Options = TOpenDialog::ofFileMustExist;
    dialog.InitialDir = dir_.filePath("scripts");
    dialog.Filter = QStringLiteral("Script File (*.sql)|*.sql");
    bool confirmed = false;
    // Execute blocks until the callback has typed the name and opened it. FileName is compared
    // only after that.
    QVERIFY(AnswerModal([&] { confirmed = dialog.Execute(nullptr); },
                        [&](QWidget* modal) { TypeAndOpen(AsFileDialog(modal), typed); }));
    QVERIFY(confirmed);
    QCOMPARE(dialog.FileName, chosen);
}

// With ofFileMustExist a missing name must be refused: Open stays disabled, Enter brings up a
// message, and the dialog stays open. Without the option the same name is accepted.
void TestDialogs::mustExistRefusesMissingFile() {
    TOpenDialog dialog;
    dialog.Options = TOpenDialog::ofFileMustExist;
    dialog.InitialDir = dir_.filePath("scripts");
    // These start at the opposite of what is expected, so a callback that never ran cannot pass
    // the checks.
    bool confirmed = true;
    bool openEnabled = true;
    bool stillOpen = false;
    SeenBox refusal;
    QVERIFY(AnswerModal(
        [&] { confirmed = dialog.Execute(nullptr); },
        [&](QWidget* modal) {
            QFileDialog* d = AsFileDialog(modal);
            // Open stays disabled; Enter in the name box tells why.
            QVERIFY(TypeAndOpen(d, QStringLiteral("missing.sql"), false));
            // Open is judged once the folder model holds the whole folder.
            auto* model = d->findChild<QFileSystemModel*>();
            // No filter is set here, so the model has to list as many entries as the folder itself
            // holds. Reading the button earlier could catch it disabled merely because the folder
            // was still loading.
            QTRY_COMPARE(
                model->rowCount(model->index(dialog.InitialDir)),
                QDir(dialog.InitialDir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size());
            openEnabled = d->findChild<QDialogButtonBox*>("buttonBox")
                              ->button(QDialogButtonBox::Open)
                              ->isEnabled();
            // A box on top of a dialog: the key press blocks until the refusal is answered, so it
            // runs in a nested helper call while the file dialog waits underneath.
            refusal = AnswerMessageBox(
                [&] { QTest::keyClick(d->findChild<QLineEdit*>("fileNameEdit"), Qt::Key_Return); },
                QStringLiteral("OK"));
            // Has to be read before Cancel, which closes the dialog itself.
            stillOpen = d->isVisible();
            Cancel(d);
        }));
    QVERIFY(!openEnabled);
    QVERIFY(refusal.shown);
    // The wording is Qt's and may vary, so only the file name is looked for.
    QVERIFY2(refusal.text.contains("missing.sql"), qPrintable(refusal.text));
    QVERIFY(stillOpen);
    QVERIFY(!confirmed);
    // The refused name must not be left in the field after the dialog is cancelled.
    QCOMPARE(dialog.FileName, QString());

    // Without the option a name that does not exist is taken, for the load to report.
    dialog.Options = TOpenDialog::ofHideReadOnly | TOpenDialog::ofEnableSizing;
    // Runs the same dialog object again, now expecting the missing name to be taken and completed
    // with InitialDir.
    QVERIFY(AnswerModal(
        [&] { confirmed = dialog.Execute(nullptr); },
        [&](QWidget* modal) { TypeAndOpen(AsFileDialog(modal), QStringLiteral("missing.sql")); }));
    QVERIFY(confirmed);
    QCOMPARE(dialog.FileName, dir_.filePath("scripts/missing.sql"));
}

void TestDialogs::cancelChangesNothing() {
    TOpenDialog dialog;
    // Gives the field a value beforehand, so the test can tell an untouched field from one that
    // was cleared.
    dialog.FileName = dir_.filePath("scripts/create.sql");
    bool confirmed = true;
    QVERIFY(AnswerModal([&] { confirmed = dialog.Execute(nullptr); },
                        [&](QWidget* modal) {
                            auto* edit = modal->findChild<QLineEdit*>("fileNameEdit");
                            // Changes the name box first. A dialog that copied its text back on
                            // Escape would be caught by the last comparison.
                            QTest::keyClicks(edit, QStringLiteral("other"));
                            QTest::keyClick(modal, Qt::Key_Escape);
                        }));
    QVERIFY(!confirmed);
    QCOMPARE(dialog.FileName, dir_.filePath("scripts/create.sql"));
}

// Runs one dialog object twice. The filter and file chosen in the first run have to be what the
// second run starts with.
void TestDialogs::keepsLastFileAndFilter() {
    TOpenDialog dialog;
    dialog.InitialDir = dir_.filePath("scripts");
    // The pattern *.TXT is not named by its description in that letter case, so the filter appears
    // as "Text files (*.txt) (*.TXT)". It still has to match notes.txt.
    dialog.Filter = QStringLiteral("Script File (*.sql)|*.sql|Text files (*.txt)|*.TXT");
    QVERIFY(AnswerModal([&] { QVERIFY(dialog.Execute(nullptr)); },
                        [&](QWidget* modal) {
                            QFileDialog* d = AsFileDialog(modal);
                            // A first run starts with the first filter of the list.
                            QCOMPARE(d->selectedNameFilter(),
                                     QStringLiteral("Script File (*.sql)"));
                            d->selectNameFilter(QStringLiteral("Text files (*.txt) (*.TXT)"));
                            TypeAndOpen(d, QStringLiteral("notes.txt"));
                        }));
    QCOMPARE(dialog.FileName, dir_.filePath("scripts/notes.txt"));

    QString filter;
    QString name;
    QVERIFY(AnswerModal([&] { QVERIFY(!dialog.Execute(nullptr)); },
                        [&](QWidget* modal) {
                            QFileDialog* d = AsFileDialog(modal);
                            // Reads what the dialog offers by itself, before anything is typed or
                            // selected, and then cancels.
                            filter = d->selectedNameFilter();
                            name = d->findChild<QLineEdit*>("fileNameEdit")->text();
                            Cancel(d);
                        }));
    QCOMPARE(filter, QStringLiteral("Text files (*.txt) (*.TXT)"));
    // The name box holds the bare name, although FileName keeps the full path.
    QCOMPARE(name, QStringLiteral("notes.txt"));
}

void TestDialogs::unansweredBoxIsClosed() {
    // The helper every test leans on: a box it cannot answer must not hang the test.
    QTest::ignoreMessage(QtWarningMsg, "no button \"Maybe\" in the box \"Confirm\"");
    // An announced message that does not arrive fails the test, so both warnings are required here
    // and not merely tolerated.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("closing an unanswered modal window \"Confirm\""));
    // Starts as true, so false can only come from the confirmation being closed without a yes.
    bool yes = true;
    // The limit of 300 ms keeps the test short, since no press will ever end this box.
    const SeenBox box =
        AnswerMessageBox([&] { yes = ConfirmYesNo(QStringLiteral("?")); }, "Maybe", 300);
    QVERIFY(box.shown);
    // Closing the box counts as No, as in the "<close>" row of boxes.
    QVERIFY(!yes);
    QVERIFY(!QApplication::activeModalWidget());
}

QTEST_MAIN(TestDialogs)
#include "test_dialogs.moc"
