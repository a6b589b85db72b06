// The About box as Help > About shows it: real boxes, shown modally and closed as a user
// closes them, reading real programs' version resources.

#include <QApplication>
#include <QCloseEvent>
#include <QFontInfo>
#include <QFrame>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryFile>
#include <QTimer>
#include <QWindow>
#include <QtTest>
#include <functional>

#include "platform/ui/Dialogs.h"
#include "runner/AboutForm.h"
#include "tests/support/Check.h"

namespace {

QString Fixture(const char* name) {
    return QStringLiteral(KELDROW_FIXTURE_DIR "/") + name;
}

// Runs `run`; each modal window that becomes active while it runs goes to `onModal`, which
// must close it. A window left open for 5 s (scaled) is closed here so that the test fails, not
// hangs. Returns whether every window was closed by `onModal` and no check failed meanwhile (a
// failed check in `run` or `onModal` returns from that lambda alone).
bool WhileModal(const std::function<void()>& run, const std::function<void(QWidget*)>& onModal) {
    QList<QPointer<QWidget>> handled;
    QElapsedTimer since;
    bool stuck = false;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible()) return;
        if (!handled.contains(modal)) {
            handled.append(modal);
            since.start();
            onModal(modal);
        } else if (since.elapsed() > Scaled(5000)) {
            stuck = true;
            if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->done(QDialog::Rejected);
        }
    });
    poll.start();
    run();
    poll.stop();
    return !stuck && !QTest::currentTestFailed();
}

// What a test saw of one About box while it was shown.
struct SeenAbout {
    QPointer<TfmAbout> box;
    bool wasFmAbout = false;
    QString caption, appName, partNumber, version;
};

SeenAbout Look(QWidget* modal) {
    SeenAbout seen;
    seen.box = qobject_cast<TfmAbout*>(modal);
    if (!seen.box) return seen;
    seen.wasFmAbout = fmAbout == seen.box;
    seen.caption = seen.box->windowTitle();
    seen.appName = seen.box->AppNameLabel->text();
    seen.partNumber = seen.box->PartNumberLabel->text();
    seen.version = seen.box->lblVersion->text();
    return seen;
}

void FreeClosedBoxes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Shows Help > About for `program` and closes it by OK; returns what was seen.
SeenAbout ShowAbout(QWidget* owner, const QString& program) {
    SeenAbout seen;
    const bool closed = WhileModal([&] { RunAboutBox(owner, program); },
                                   [&](QWidget* modal) {
                                       seen = Look(modal);
                                       if (seen.box) seen.box->btnOK->click();
                                   });
    if (!closed) seen.version = QStringLiteral("<left open>");
    FreeClosedBoxes();
    return seen;
}

}  // namespace

class TestAboutBox : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void versionLine_data();
    void versionLine();
    void runningProgram();
    void unreadableResourceIsReported_data();
    void unreadableResourceIsReported();
    void freshBoxEachTime_data();
    void freshBoxEachTime();
    void escapeLeavesItOpen();
    void layout();

private:
    QWidget owner_;  // the main window's place
};

void TestAboutBox::initTestCase() {
    Application::SetTitle(QStringLiteral("Keldrow"));
    owner_.resize(400, 300);
    owner_.show();
    QVERIFY(QTest::qWaitForWindowExposed(&owner_));
}

void TestAboutBox::versionLine_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("line");
    QTest::newRow("2.0.0.10") << Fixture("vres_standard") << "Version 2.0 (Build 10)";
    QTest::newRow("two dots") << Fixture("vres_three_parts") << "Version 2.0 (Build )";
    QTest::newRow("no dot") << Fixture("vres_one_part") << "Version 2.0 (Build )";
    QTest::newRow("empty file version")
        << Fixture("vres_empty_file_version") << "Version 2.0 (Build )";
    QTest::newRow("no file version entry")
        << Fixture("vres_no_file_version") << "Version 2.0 (Build )";
    QTest::newRow("four dots") << Fixture("vres_five_parts") << "Version 2.0 (Build 4.5)";
    QTest::newRow("empty fields") << Fixture("vres_empty_fields") << "Version 2.0 (Build )";
    QTest::newRow("empty product version")
        << Fixture("vres_empty_product") << "Version  (Build 10)";
    QTest::newRow("blanks kept") << Fixture("vres_blanks") << "Version  2.0  (Build 10 )";
}

void TestAboutBox::versionLine() {
    QFETCH(QString, program);
    QFETCH(QString, line);
    const SeenAbout seen = ShowAbout(&owner_, program);
    QCOMPARE(seen.version, line);
}

void TestAboutBox::runningProgram() {
    // This test program carries the program's own resource, as Orvane does.
    const SeenAbout seen = ShowAbout(&owner_, QCoreApplication::applicationFilePath());
    QVERIFY(seen.wasFmAbout);
    QCOMPARE(seen.version, QStringLiteral("Version 2.0 (Build 10)"));
    QCOMPARE(seen.caption, QStringLiteral("About Keldrow Utility"));
    QCOMPARE(seen.appName, QStringLiteral("Keldrow"));
    QCOMPARE(seen.partNumber, QStringLiteral("XXXX-XXXX"));
}

void TestAboutBox::unreadableResourceIsReported_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("report");  // %1 stands for the program
    QTest::newRow("no resource") << Fixture("vres_none") << "%1 has no version information.";
    QTest::newRow("no translation list")
        << Fixture("vres_no_translation")
        << "The version information of %1 has no translation list.";
}

void TestAboutBox::unreadableResourceIsReported() {
    QFETCH(QString, program);
    QFETCH(QString, report);
    QList<QString> reports;
    SeenAbout seen;
    const bool closed = WhileModal([&] { RunAboutBox(&owner_, program); },
                                   [&](QWidget* modal) {
                                       if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                                           QCOMPARE(box->windowTitle(), QStringLiteral("Keldrow"));
                                           QCOMPARE(box->icon(), QMessageBox::Critical);
                                           reports << box->text();
                                           box->buttons().constFirst()->click();
                                       } else {
                                           seen = Look(modal);
                                           if (seen.box) seen.box->btnOK->click();
                                       }
                                   });
    QVERIFY(closed);
    FreeClosedBoxes();
    QCOMPARE(reports, QList<QString>{report.arg(program)});
    // The box shows all the same, its version line as stored.
    QVERIFY(seen.wasFmAbout);
    QCOMPARE(seen.version, QStringLiteral("Version 1.00"));
    QCOMPARE(seen.appName, QStringLiteral("Keldrow"));
    QVERIFY(fmAbout.isNull());
}

void TestAboutBox::freshBoxEachTime_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("result");
    QTest::newRow("by OK") << "ok" << 1;
    QTest::newRow("by the close box or the system menu") << "close box" << 0;
    QTest::newRow("by OK from the keyboard") << "space" << 1;
}

void TestAboutBox::freshBoxEachTime() {
    QFETCH(QString, how);
    QFETCH(int, result);
    // Two uses in a row, with two programs: each box is new (the one before is freed by
    // then) and reads its own program.
    const QStringList programs{Fixture("vres_five_parts"), Fixture("vres_standard")};
    const QStringList lines{"Version 2.0 (Build 4.5)", "Version 2.0 (Build 10)"};
    for (int use = 0; use < 2; ++use) {
        SeenAbout seen;
        bool emptiedByClose = false;
        bool aliveAfterClose = false;
        int closedWith = -1;
        const bool closed =
            WhileModal([&] { RunAboutBox(&owner_, programs[use]); },
                       [&](QWidget* modal) {
                           seen = Look(modal);
                           if (!seen.box) return;
                           if (how == QLatin1String("ok")) {
                               QTest::mouseClick(seen.box->btnOK, Qt::LeftButton);
                           } else if (how == QLatin1String("close box")) {
                               // What the window system sends when its close box is pressed
                               // or Close is chosen in its system menu.
                               QCloseEvent event;
                               QCoreApplication::sendEvent(seen.box->windowHandle(), &event);
                           } else {
                               QTRY_COMPARE(seen.box->focusWidget(), seen.box->btnOK);
                               QTest::keyClick(seen.box->btnOK, Qt::Key_Space);
                           }
                           // The box frees itself only once back in the event loop, so an empty
                           // fmAbout now is FormClose's doing.
                           aliveAfterClose = !seen.box.isNull() && !seen.box->isVisible();
                           emptiedByClose = fmAbout.isNull();
                           if (seen.box) closedWith = seen.box->result();
                       });
        QVERIFY(closed);
        QVERIFY2(emptiedByClose, "fmAbout still refers to the closed box");
        QVERIFY(aliveAfterClose);
        QVERIFY(seen.box);
        QVERIFY(seen.wasFmAbout);
        QCOMPARE(seen.box->parentWidget(), &owner_);
        QCOMPARE(closedWith, result);
        QCOMPARE(seen.version, lines[use]);
        FreeClosedBoxes();
        QVERIFY2(seen.box.isNull(), "the closed box was not freed");
    }
    QVERIFY(fmAbout.isNull());
    QVERIFY(owner_.findChildren<TfmAbout*>().isEmpty());
}

void TestAboutBox::escapeLeavesItOpen() {
    // OK is neither the default nor the cancel button: Escape closes nothing, and the box
    // still closes by OK afterwards.
    bool openAfterEscape = false;
    bool stillFmAbout = false;
    bool emptiedByOk = false;
    const bool closed = WhileModal([&] { RunAboutBox(&owner_, Fixture("vres_standard")); },
                                   [&](QWidget* modal) {
                                       QPointer<TfmAbout> box = qobject_cast<TfmAbout*>(modal);
                                       if (!box) return;
                                       QTRY_COMPARE(box->focusWidget(), box->btnOK);
                                       QTest::keyClick(box->btnOK, Qt::Key_Escape);
                                       QTest::keyClick(box, Qt::Key_Escape);
                                       QCoreApplication::processEvents();
                                       openAfterEscape = box && box->isVisible();
                                       stillFmAbout = box && fmAbout == box;
                                       if (box) QTest::mouseClick(box->btnOK, Qt::LeftButton);
                                       emptiedByOk = fmAbout.isNull();
                                   });
    QVERIFY(closed);
    QVERIFY(openAfterEscape);
    QVERIFY(stillFmAbout);
    QVERIFY(emptiedByOk);
    FreeClosedBoxes();
    QVERIFY(owner_.findChildren<TfmAbout*>().isEmpty());
}

void TestAboutBox::layout() {
    bool looked = false;
    QVERIFY(WhileModal(
        [&] { RunAboutBox(&owner_, Fixture("vres_standard")); },
        [&](QWidget* modal) {
            auto* box = qobject_cast<TfmAbout*>(modal);
            QVERIFY(box);
            const auto close = qScopeGuard([box] { box->btnOK->click(); });
            looked = true;

            // A fixed dialog, 277 x 240, with a close box and no other buttons, mid-screen.
            QCOMPARE(box->size(), QSize(277, 240));
            QCOMPARE(box->minimumSize(), box->maximumSize());
            const Qt::WindowFlags flags = box->windowFlags();
            QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
            QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
            QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
            QVERIFY(!flags.testFlag(Qt::WindowContextHelpButtonHint));
            const QPoint middle = box->screen()->geometry().center();
            QVERIFY((box->frameGeometry().center() - middle).manhattanLength() <= 2);
            QVERIFY(box->isModal());

            // Back to front, as stored; the labels sized to their text keep their place.
            const QList<QWidget*> order{box->Bevel1,          box->AppNameLabel, box->Label3,
                                        box->Label4,          box->lblVersion,   box->Image1,
                                        box->PartNumberLabel, box->btnOK};
            QCOMPARE(box->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly), order);
            for (QWidget* w : order) QCOMPARE(w->objectName().isEmpty(), false);
            QCOMPARE(box->Bevel1->geometry(), QRect(8, 8, 260, 193));
            QCOMPARE(box->Bevel1->frameShape(), QFrame::Box);
            QCOMPARE(box->Bevel1->frameShadow(), QFrame::Sunken);
            QCOMPARE(box->AppNameLabel->geometry(), QRect(26, 109, 229, 24));
            QCOMPARE(box->lblVersion->geometry(), QRect(26, 158, 227, 14));
            QCOMPARE(box->Image1->geometry(), QRect(9, 8, 258, 92));
            QCOMPARE(box->Image1->pixmap().size(), QSize(258, 92));
            QCOMPARE(box->btnOK->geometry(), QRect(96, 210, 81, 23));
            QCOMPARE(box->Label3->pos(), QPoint(48, 177));
            QCOMPARE(box->Label4->pos(), QPoint(68, 140));
            QCOMPARE(box->Label4->text(), QStringLiteral("Brannoch Part No: "));
            for (QLabel* sized : {box->Label3, box->Label4, box->PartNumberLabel})
                QCOMPARE(sized->size(), sized->sizeHint());
            // The part number stands on the caption's line, clear of it and inside the frame.
            QCOMPARE(box->PartNumberLabel->y(), 140);
            QVERIFY(box->PartNumberLabel->x() >= 149);
            QVERIFY(box->PartNumberLabel->x() > box->Label4->geometry().right());
            QVERIFY(box->Bevel1->geometry().contains(box->PartNumberLabel->geometry()));
            QVERIFY(box->Bevel1->geometry().contains(box->Label3->geometry()));
            QVERIFY(box->AppNameLabel->alignment().testFlag(Qt::AlignHCenter));
            QVERIFY(box->lblVersion->alignment().testFlag(Qt::AlignHCenter));
            QVERIFY(!box->Label3->text().isEmpty());

            // Fonts by character height in pixels, Arial falling back to its metric twin.
            QCOMPARE(box->font().pixelSize(), 11);
            QCOMPARE(QFontInfo(box->Label3->font()).family(), QStringLiteral("Liberation Sans"));
            QCOMPARE(box->lblVersion->font().pixelSize(), 11);
            QCOMPARE(box->AppNameLabel->font().pixelSize(), 19);
            QVERIFY(box->AppNameLabel->font().bold());
            QVERIFY(!box->lblVersion->font().bold());

            // OK is the only control taking the focus.
            QTRY_COMPARE(box->focusWidget(), box->btnOK);
            for (QWidget* w : order) QCOMPARE(w->focusPolicy() != Qt::NoFocus, w == box->btnOK);
            QCOMPARE(box->btnOK->text(), QStringLiteral("OK"));
        }));
    QVERIFY(looked);
    FreeClosedBoxes();
}

QTEST_MAIN(TestAboutBox)
#include "test_aboutbox.moc"
