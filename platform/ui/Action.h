#pragma once

// Actions with execute and update handlers, and the idle processing that runs the updates.

#include <QAction>
#include <QPointer>
#include <functional>
#include <vector>

class QAbstractButton;
class QLabel;

class TAction : public QAction {
    Q_OBJECT
public:
    explicit TAction(QObject* parent = nullptr);
    ~TAction() override;

    std::function<void()> OnExecute;
    std::function<void()> OnUpdate;

    // "short|long": the tool tip of linked controls is the short form.
    QString Hint() const { return hint_; }
    void SetHint(const QString& hint);

    // Runs the update handler, then the execute handler if the action is still enabled.
    // Returns whether the execute handler ran. A failure escaping either goes to the error
    // report.
    bool Execute();

    // A push button or tool button that follows the action's enabled state, caption (not a
    // tool button showing its image only) and hint, and executes the action when clicked.
    // Unlike QToolButton::setDefaultAction, the button keeps its own image.
    void LinkButton(QAbstractButton* button);

    // Whether a control linked to this action shows in a visible, enabled window.
    bool HasShowingControl() const;

    static const std::vector<TAction*>& All();

private:
    void SyncLinkedButtons();
    QString hint_;
    std::vector<QPointer<QAbstractButton>> buttons_;
};

// The hint of a control or menu item, "short|long"; a control's tool tip becomes the short form.
void SetHint(QObject* control, const QString& hint);
QString Hint(const QWidget* widget);
QString ShortHint(const QString& hint);
QString LongHint(const QString& hint);

// Idle processing: every time the event loop is about to wait, panel 0 gets the long hint of
// the control under the pointer or of the highlighted menu item, then the actions of showing
// controls run their update handlers.
class IdleProcessor : public QObject {
    Q_OBJECT
public:
    explicit IdleProcessor(QLabel* hintPanel, QObject* parent = nullptr);
    void Idle();  // one round, also callable directly
    static QString HintUnderPointer();

private:
    QPointer<QLabel> hintPanel_;
    bool inIdle_ = false;
};
