// Actions, their linked controls, hints and the idle round that updates them.

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>
#include <memory>

#include "platform/base/Exception.h"
#include "platform/ui/Action.h"
#include "platform/ui/Dialogs.h"
#include "tests/support/Check.h"
#include "tests/support/Modal.h"

namespace {

// A window with a hinted group holding a plain label, a push button and a tool button, both
// linked to one action, and a status label for the hint panel.
struct Window {
    // The window comes first because the action takes its address as parent. Destroying it also
    // deletes the widgets below, which join its tree through the central widget, so the raw
    // pointers need no deletes.
    QMainWindow window;
    QWidget* group = new QWidget;
    QLabel* plain = new QLabel(QStringLiteral("plain"));
    QLabel* unhinted = new QLabel(QStringLiteral("outside the group"));
    QPushButton* button = new QPushButton;
    QToolButton* tool = new QToolButton;
    QLabel* panel = new QLabel;
    TAction* action = new TAction(&window);
    // Records handler calls in order, so a test can check both their sequence and their number.
    // Tests clear it between one click and the next.
    QStringList calls;

    // Links the action in two different ways: the push button through LinkButton, the tool button
    // as its default action. The handlers capture this, so the struct has to stay where it was
    // built.
    Window() {
        auto* central = new QWidget;
        auto* layout = new QVBoxLayout(central);
        // A layout set on the group makes the three inner widgets its children. Hint lookup climbs
        // that parent chain, so moving a widget to the outer layout would cut it off from the
        // group's hint.
        auto* inner = new QVBoxLayout(group);
        inner->addWidget(plain);
        inner->addWidget(button);
        inner->addWidget(tool);
        layout->addWidget(group);
        layout->addWidget(unhinted);
        layout->addWidget(panel);
        window.setCentralWidget(central);
        // Only the group starts with a hint. Tests that need one on the action set it themselves,
        // and until then the buttons fall back on the group's.
        SetHint(group, QStringLiteral("Group|The group's long hint"));
        action->setText(QStringLiteral("&Run"));
        action->OnUpdate = [this] { calls << "update"; };
        action->OnExecute = [this] { calls << "execute"; };
        action->LinkButton(button);
        tool->setDefaultAction(action);
        window.move(50, 50);
        window.resize(300, 260);
    }
    // Waits until the window system has exposed the window and returns false if that does not
    // happen in time. Callers check the result, since visibility and pointer positions mean
    // nothing before then.
    bool Show() {
        window.show();
        return QTest::qWaitForWindowExposed(&window);
    }
};

// Moves the real cursor to the middle of the widget, mapped from widget to screen coordinates.
// Call it after Show, when the window has its place on the screen.
void PointAt(QWidget* w) {
    QCursor::setPos(w->mapToGlobal(w->rect().center()));
}

// Runs a real event loop, which blocks between events as the program's does, until `done`
// holds or `ms` have passed; QTest::qWait only polls and so never lets the loop turn idle.
bool RunLoop(const std::function<bool()>& done, int ms) {
    QElapsedTimer clock;
    clock.start();
    // The condition is tested before the clock, so a condition that holds counts as success even
    // if the limit has just passed.
    while (!done()) {
        if (clock.elapsed() > ms) return false;
        QEventLoop loop;
        // Ends this turn after 20 ms even when no other event arrives, so the condition is looked
        // at again about that often. Without the timer a quiet program would block in exec for
        // good.
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// Whether `done` comes to hold, within a bound that the sanitizer build scales.
bool RunLoopUntil(const std::function<bool()>& done) {
    return RunLoop(done, Scaled(3000));
}

// The loop for a time the test counts rounds in: never scaled.
void RunLoopFor(int ms) {
    // The condition never holds, so only the clock ends the wait, and the false result carries no
    // news.
    RunLoop([] { return false; }, ms);
}

}  // namespace

// QtTest runs the private slots in order and feeds each slot the rows of the _data slot that
// shares its name. Tests that need controls build their own Window, so handlers, hints and enabled
// states start afresh for each row.
class TestActions : public QObject {
    Q_OBJECT

private slots:
    // Runs once before the other tests. The title is the caption that failureInHandlerIsReported
    // expects on the report box.
    void initTestCase() { Application::SetTitle(QStringLiteral("Keldrow")); }
    void hintForms_data();
    void hintForms();
    void executeRunsUpdateFirst_data();
    void executeRunsUpdateFirst();
    void controlsExecuteOnce();
    void linkedButtonFollowsAction();
    void failureInHandlerIsReported();
    void showingControl();
    void hintUnderPointer_data();
    void hintUnderPointer();
    void hintOfHighlightedMenuItem();
    void idleSetsPanelThenUpdates();
    void idleFailureReportedOutsideIdle();
};

void TestActions::hintForms_data() {
    QTest::addColumn<QString>("hint");
    QTest::addColumn<QString>("shortForm");
    QTest::addColumn<QString>("longForm");
    QTest::newRow("both forms") << "Open file|Open a script file to run."
                                << "Open file"
                                << "Open a script file to run.";
    QTest::newRow("no bar serves both") << "Run script"
                                        << "Run script"
                                        << "Run script";
    // The text is cut at the first bar and later bars belong to the long form: "a|b|c" gives "a"
    // and "b|c".
    QTest::newRow("only the first bar splits") << "a|b|c"
                                               << "a"
                                               << "b|c";
    QTest::newRow("empty short form") << "|long"
                                      << ""
                                      << "long";
    QTest::newRow("empty long form") << "short|"
                                     << "short"
                                     << "";
    QTest::newRow("empty") << ""
                           << ""
                           << "";
}

void TestActions::hintForms() {
    QFETCH(QString, hint);
    QFETCH(QString, shortForm);
    QFETCH(QString, longForm);
    // Checks the split on its own first, then through a control: the tooltip gets the short form,
    // while Hint gives back the whole string with its bar.
    QCOMPARE(ShortHint(hint), shortForm);
    QCOMPARE(LongHint(hint), longForm);
    QLabel label;
    SetHint(&label, hint);
    QCOMPARE(label.toolTip(), shortForm);
    QCOMPARE(Hint(&label), hint);
}

// Covers the four pairs of state before the call and state set by the update handler. Only the
// second value decides: false then true executes, true then false does not.
void TestActions::executeRunsUpdateFirst_data() {
    QTest::addColumn<bool>("enabledBefore");
    QTest::addColumn<bool>("enabledByUpdate");
    QTest::addColumn<QStringList>("calls");
    QTest::newRow("stays enabled") << true << true << QStringList{"update", "execute"};
    QTest::newRow("update disables it") << true << false << QStringList{"update"};
    QTest::newRow("update enables it") << false << true << QStringList{"update", "execute"};
    QTest::newRow("stays disabled") << false << false << QStringList{"update"};
}

void TestActions::executeRunsUpdateFirst() {
    QFETCH(bool, enabledBefore);
    QFETCH(bool, enabledByUpdate);
    QFETCH(QStringList, calls);
    TAction action;
    QStringList seen;
    action.setEnabled(enabledBefore);
    // Runs inside Execute and changes the very state that Execute goes by afterwards. Were the
    // state read before this handler, the two rows in which it changes would fail.
    action.OnUpdate = [&] {
        seen << "update";
        action.setEnabled(enabledByUpdate);
    };
    action.OnExecute = [&] { seen << "execute"; };
    // Execute returns whether the action got as far as its execute handler, so the expected result
    // follows from the expected call list.
    QCOMPARE(action.Execute(), calls.contains("execute"));
    QCOMPARE(seen, calls);
}

// Each way of starting the action has to give one update and one execute. A control wired twice,
// say by a click signal and a default action together, would leave four entries in the list.
void TestActions::controlsExecuteOnce() {
    Window w;
    QMenu* menu = w.window.menuBar()->addMenu(QStringLiteral("&File"));
    menu->addAction(w.action);
    QVERIFY(w.Show());
    const QStringList once{"update", "execute"};

    QTest::mouseClick(w.tool, Qt::LeftButton);
    QCOMPARE(w.calls, once);
    w.calls.clear();
    QTest::mouseClick(w.button, Qt::LeftButton);
    QCOMPARE(w.calls, once);
    w.calls.clear();
    w.action->trigger();  // as the menu item does
    QCOMPARE(w.calls, once);
}

// Each check follows its change directly, with no idle processor present, so the controls have to
// follow the action by themselves at the moment it changes.
void TestActions::linkedButtonFollowsAction() {
    Window w;
    QVERIFY(w.Show());
    QCOMPARE(w.button->text(), QStringLiteral("&Run"));
    w.action->setEnabled(false);
    QVERIFY(!w.button->isEnabled());
    QVERIFY(!w.tool->isEnabled());
    // Clicks on disabled controls must not even reach the update handler, so the list stays empty
    // rather than holding a lone "update".
    QTest::mouseClick(w.button, Qt::LeftButton);
    QTest::mouseClick(w.tool, Qt::LeftButton);
    QVERIFY(w.calls.isEmpty());

    // The hint is set while the action is still disabled and has to reach both controls all the
    // same: its short form as tooltip, the whole string through Hint.
    w.action->SetHint(QStringLiteral("Run|Run the selected script"));
    w.action->setText(QStringLiteral("&Go"));
    w.action->setEnabled(true);
    QCOMPARE(w.button->text(), QStringLiteral("&Go"));
    QVERIFY(w.button->isEnabled());
    QCOMPARE(w.button->toolTip(), QStringLiteral("Run"));
    QCOMPARE(w.tool->toolTip(), QStringLiteral("Run"));
    QCOMPARE(Hint(w.button), QStringLiteral("Run|Run the selected script"));
    QCOMPARE(Hint(w.tool), QStringLiteral("Run|Run the selected script"));
}

// An exception from the execute handler must end inside Execute as an error box. The box text
// gains a full stop, and the call still returns true because the handler was started.
void TestActions::failureInHandlerIsReported() {
    TAction failing;
    failing.OnExecute = [] { throw Exception(QStringLiteral("Table not found")); };
    bool ran = false;
    // The box blocks Execute until it is answered, so the call has to run inside the helper that
    // presses OK.
    const SeenBox box = AnswerMessageBox([&] { ran = failing.Execute(); }, QStringLiteral("OK"));
    QVERIFY(box.shown);
    QCOMPARE(box.caption, QStringLiteral("Keldrow"));
    QCOMPARE(box.text, QStringLiteral("Table not found."));
    QCOMPARE(box.icon, QMessageBox::Critical);
    QVERIFY(ran);

    TAction next;  // the program goes on
    int count = 0;
    next.OnExecute = [&] { ++count; };
    QVERIFY(next.Execute());
    QCOMPARE(count, 1);
}

// An action has a showing control while at least one linked control is both visible and enabled.
// The steps take these conditions away one at a time and then give them back.
void TestActions::showingControl() {
    Window w;
    TAction unlinked(&w.window);
    QVERIFY(!w.action->HasShowingControl());  // window not shown yet
    QVERIFY(w.Show());
    QVERIFY(w.action->HasShowingControl());
    QVERIFY(!unlinked.HasShowingControl());

    w.button->hide();
    QVERIFY(w.action->HasShowingControl());  // the tool button still shows
    w.tool->hide();
    QVERIFY(!w.action->HasShowingControl());
    // Brings one control back first, so that the disabled window is the only reason left for the
    // next answer to be false.
    w.button->show();
    w.window.setEnabled(false);
    QVERIFY(!w.action->HasShowingControl());
    w.window.setEnabled(true);

    // Starts as true, so the check below fails if the callback never runs.
    bool duringBox = true;
    QVERIFY(AnswerModal([] { ShowMessage(QStringLiteral("modal")); },
                        [&](QWidget* modal) {
                            // Has to be asked while the box is open, because the window is blocked
                            // only for that time.
                            duringBox = w.action->HasShowingControl();
                            qobject_cast<QDialog*>(modal)->accept();
                        }));
    QVERIFY2(!duringBox, "a window under a modal box counts as disabled");
    QVERIFY(w.action->HasShowingControl());
}

// The panel column holds the long form of the nearest hint, found by climbing from the widget
// under the pointer through its parents.
void TestActions::hintUnderPointer_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("panel");
    QTest::newRow("control without hint takes its parent's") << "plain"
                                                             << "The group's long hint";
    QTest::newRow("push button takes its action's") << "button"
                                                    << "Run the selected script";
    QTest::newRow("tool button takes its action's") << "tool"
                                                    << "Run the selected script";
    QTest::newRow("disabled button still hints") << "disabled"
                                                 << "Run the selected script";
    QTest::newRow("no hint up to the window") << "unhinted"
                                              << "";
    QTest::newRow("outside every window") << "outside"
                                          << "";
}

void TestActions::hintUnderPointer() {
    QFETCH(QString, target);
    QFETCH(QString, panel);
    Window w;
    // With its own hint on the action, a button must answer before the group does. The plain label
    // has none and still gets the group's.
    w.action->SetHint(QStringLiteral("Run|Run the selected script"));
    QVERIFY(w.Show());
    const std::map<QString, QWidget*> widgets{{"plain", w.plain},
                                              {"button", w.button},
                                              {"tool", w.tool},
                                              {"disabled", w.button},
                                              {"unhinted", w.unhinted}};
    // Disabling the action disables the linked button, which is the same widget as in the "button"
    // row.
    if (target == QLatin1String("disabled")) w.action->setEnabled(false);
    // This target has no entry in the map, so it must be handled before the lookup, which would
    // throw. The point lies 40 pixels beyond the frame's lower right corner in both directions.
    if (target == QLatin1String("outside"))
        QCursor::setPos(w.window.frameGeometry().bottomRight() + QPoint(40, 40));
    else
        PointAt(widgets.at(target));
    QCOMPARE(IdleProcessor::HintUnderPointer(), panel);
}

void TestActions::hintOfHighlightedMenuItem() {
    Window w;
    QMenu* menu = w.window.menuBar()->addMenu(QStringLiteral("&File"));
    auto* open = new TAction(&w.window);
    open->setText(QStringLiteral("&Open"));
    open->SetHint(QStringLiteral("Open file|Open a script file to run."));
    menu->addAction(open);
    QAction* plain = menu->addAction(QStringLiteral("&Plain"));
    QVERIFY(w.Show());
    PointAt(w.button);  // the pointer's control must not count while the menu is open

    QStringList seen;
    // The menu's exec blocks in a loop of its own, so the checks are queued beforehand and run
    // from inside it. Closing the menu at the end lets exec return.
    QTimer::singleShot(50, [&] {
        // Nothing is highlighted yet. The answer has to be empty although the pointer was put on a
        // button inside the hinted group.
        seen << IdleProcessor::HintUnderPointer();
        menu->setActiveAction(open);
        seen << IdleProcessor::HintUnderPointer();
        menu->setActiveAction(plain);
        seen << IdleProcessor::HintUnderPointer();
        menu->close();
    });
    menu->exec(w.window.mapToGlobal(QPoint(20, 20)));
    QCOMPARE(seen, (QStringList{"", "Open a script file to run.", ""}));
}

void TestActions::idleSetsPanelThenUpdates() {
    Window w;
    // Declared after the window, so it is destroyed first and does not outlive the panel it writes
    // to.
    IdleProcessor idle(w.panel);
    TAction hidden(&w.window);  // linked to nothing that shows
    int hiddenUpdates = 0;
    hidden.OnUpdate = [&] { ++hiddenUpdates; };
    // Without a handler the hint stays unset during the first wait, so the group's text can appear
    // in the panel.
    w.action->OnUpdate = nullptr;
    QVERIFY(w.Show());
    PointAt(w.button);  // no hint of its own yet: the group's shows
    QVERIFY(RunLoopUntil([&] { return w.panel->text() == "The group's long hint"; }));

    QStringList panelAtUpdate;
    w.action->SetHint(QStringLiteral("Old|old long"));
    // Notes the panel text before changing the hint. A round that writes the panel first records
    // "old long"; one that updated first would still find the group's text. The next round then
    // shows "Run script", which has no bar and so serves as long form too.
    w.action->OnUpdate = [&] {
        panelAtUpdate << w.panel->text();
        w.action->SetHint(QStringLiteral("Run script"));  // as an update handler does each round
    };
    QVERIFY(RunLoopUntil([&] { return w.panel->text() == "Run script"; }));
    QCOMPARE(panelAtUpdate.first(), QStringLiteral("old long"));  // the panel came first
    QCOMPARE(hiddenUpdates, 0);

    // Moving the pointer alone has to change the panel: to empty where no parent has a hint, then
    // back to the group's text.
    PointAt(w.unhinted);
    QVERIFY(RunLoopUntil([&] { return w.panel->text().isEmpty(); }));
    PointAt(w.plain);
    QVERIFY(RunLoopUntil([&] { return w.panel->text() == "The group's long hint"; }));

    // An unchanged hint must not keep the loop busy: idle rounds stop between events.
    const qsizetype rounds = panelAtUpdate.size();
    // Turns of 20 ms make about 15 in 300 ms. The limit of 40 leaves room for more than one round
    // a turn, while a loop that kept waking itself would go far beyond it.
    RunLoopFor(300);
    QVERIFY2(panelAtUpdate.size() - rounds < 40, "idle rounds keep waking the loop");
}

void TestActions::idleFailureReportedOutsideIdle() {
    Window w;
    IdleProcessor idle(w.panel);
    int failures = 0;
    w.action->OnUpdate = [&] {
        // Counts the calls, not just the failures: the first call sees 0 and throws, the later
        // ones only add to the count.
        if (failures++ == 0) throw Exception(QStringLiteral("update failed"));
    };
    QVERIFY(w.Show());
    // The loop runs inside the helper because the box appears from within it. The 500 ms go on
    // counting while the box is up, and what remains has to allow at least one more round.
    const SeenBox box = AnswerMessageBox([] { RunLoopFor(500); }, QStringLiteral("OK"));
    QVERIFY(box.shown);
    QCOMPARE(box.text, QStringLiteral("update failed."));
    QVERIFY(failures > 1);  // idle rounds went on after the report
}

QTEST_MAIN(TestActions)
#include "test_actions.moc"
