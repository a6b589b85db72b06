#include "platform/ui/Action.h"

#include <QAbstractButton>
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QToolButton>
#include <algorithm>

#include "platform/ui/Dialogs.h"

namespace {

const char* const kHintProperty = "keldrowHint";

std::vector<TAction*>& Registry() {
    static std::vector<TAction*> actions;
    return actions;
}

// A window counts as enabled only while no modal window outside it blocks its input, as a
// modal box disables the windows beneath it.
bool WindowTakesInput(const QWidget* window) {
    if (!window->isVisible() || !window->isEnabled()) return false;
    const QWidget* modal = QApplication::activeModalWidget();
    if (!modal) return true;
    for (const QWidget* w = window; w; w = w->parentWidget())
        if (w == modal) return true;
    return false;
}

bool IsShowing(const QWidget* widget) {
    return widget && widget->isVisible() && WindowTakesInput(widget->window());
}

}  // namespace

QString ShortHint(const QString& hint) {
    const qsizetype bar = hint.indexOf(u'|');
    return bar < 0 ? hint : hint.left(bar);
}

QString LongHint(const QString& hint) {
    const qsizetype bar = hint.indexOf(u'|');
    return bar < 0 ? hint : hint.mid(bar + 1);
}

void SetHint(QObject* control, const QString& hint) {
    control->setProperty(kHintProperty, hint);
    if (auto* widget = qobject_cast<QWidget*>(control)) widget->setToolTip(ShortHint(hint));
}

QString Hint(const QWidget* widget) {
    if (auto* tool = qobject_cast<const QToolButton*>(widget))
        if (auto* action = qobject_cast<const TAction*>(tool->defaultAction()))
            return action->Hint();
    return widget->property(kHintProperty).toString();
}

TAction::TAction(QObject* parent) : QAction(parent) {
    Registry().push_back(this);
    connect(this, &QAction::triggered, this, [this] { Execute(); });
    connect(this, &QAction::changed, this, &TAction::SyncLinkedButtons);
}

TAction::~TAction() {
    std::erase(Registry(), this);
}

const std::vector<TAction*>& TAction::All() {
    return Registry();
}

void TAction::SetHint(const QString& hint) {
    // Update handlers set hints on every idle round; an unchanged hint must not cause
    // a repaint that wakes the loop again.
    if (hint == hint_) return;
    hint_ = hint;
    setToolTip(ShortHint(hint));
    SyncLinkedButtons();
}

bool TAction::Execute() {
    bool ran = false;
    Guarded([&] {
        if (OnUpdate) OnUpdate();
        if (isEnabled() && OnExecute) {
            ran = true;
            OnExecute();
        }
    });
    return ran;
}

void TAction::LinkButton(QAbstractButton* button) {
    buttons_.emplace_back(button);
    connect(button, &QAbstractButton::clicked, this, [this] { Execute(); });
    SyncLinkedButtons();
}

void TAction::SyncLinkedButtons() {
    std::erase_if(buttons_, [](const QPointer<QAbstractButton>& b) { return b.isNull(); });
    for (const auto& button : buttons_) {
        // A caption a tool button never shows must not claim its access key either.
        auto* tool = qobject_cast<QToolButton*>(button.data());
        if (!tool || tool->toolButtonStyle() != Qt::ToolButtonIconOnly) button->setText(text());
        button->setEnabled(isEnabled());
        ::SetHint(button, hint_);
    }
}

bool TAction::HasShowingControl() const {
    for (const auto& button : buttons_)
        if (IsShowing(button)) return true;
    for (QObject* object : associatedObjects())
        if (IsShowing(qobject_cast<QWidget*>(object))) return true;
    return false;
}

IdleProcessor::IdleProcessor(QLabel* hintPanel, QObject* parent)
    : QObject(parent), hintPanel_(hintPanel) {
    auto* dispatcher = QAbstractEventDispatcher::instance(QCoreApplication::instance()->thread());
    connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &IdleProcessor::Idle);
}

QString IdleProcessor::HintUnderPointer() {
    if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
        QAction* item = menu->activeAction();
        if (!item) return {};
        if (auto* action = qobject_cast<TAction*>(item)) return LongHint(action->Hint());
        return LongHint(item->property(kHintProperty).toString());
    }
    for (QWidget* w = QApplication::widgetAt(QCursor::pos()); w; w = w->parentWidget()) {
        const QString hint = Hint(w);
        if (!hint.isEmpty()) return LongHint(hint);
        if (w->isWindow()) break;
    }
    return {};
}

void IdleProcessor::Idle() {
    // A handler that runs a nested loop reaches this again; one round at a time.
    if (inIdle_) return;
    inIdle_ = true;
    if (hintPanel_) {
        const QString hint = HintUnderPointer();
        if (hintPanel_->text() != hint) hintPanel_->setText(hint);
    }
    std::vector<QPointer<TAction>> actions(TAction::All().begin(), TAction::All().end());
    for (const auto& action : actions) {
        if (!action || !action->OnUpdate || !action->HasShowingControl()) continue;
        try {
            action->OnUpdate();
        } catch (...) {
            // The loop is about to block inside the dispatcher; a modal report shown from
            // here would nest a loop in it. Report once the loop has come back.
            const std::exception_ptr failure = std::current_exception();
            QMetaObject::invokeMethod(
                qApp, [failure] { Guarded([failure] { std::rethrow_exception(failure); }); },
                Qt::QueuedConnection);
        }
    }
    inIdle_ = false;
}
