#include "tests/support/Modal.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <vector>

#include "tests/support/Check.h"

namespace {

// Answerers nest (a box opened while a dialog is being answered, or an error box awaited
// inside the answer of a file dialog). A modal widget goes to the innermost answerer that
// still waits and takes that kind of widget; one that nobody takes is the innermost's to time
// out.
struct Answerer {
    std::function<bool(QWidget*)> accept;
    bool seen = false;
};

std::vector<Answerer*>& Answerers() {
    static std::vector<Answerer*> stack;
    return stack;
}

Answerer* OwnerOf(QWidget* modal) {
    for (auto it = Answerers().rbegin(); it != Answerers().rend(); ++it)
        if (!(*it)->seen && (*it)->accept(modal)) return *it;
    return nullptr;
}

QString WithoutMnemonic(QString text) {
    text.remove(QRegularExpression(QStringLiteral("&(?!&)")));
    return text.replace(QStringLiteral("&&"), QStringLiteral("&"));
}

// Closes a modal widget that nobody answers, so a test fails instead of hanging.
void ForceClose(QWidget* w) {
    qWarning("closing an unanswered modal window \"%s\" (%s)", qPrintable(w->windowTitle()),
             w->metaObject()->className());
    if (auto* dialog = qobject_cast<QDialog*>(w))
        dialog->done(QDialog::Rejected);
    else
        w->close();
}

// Polls for the modal widget that `trigger` opens; the first one `accept` takes is answered by
// `answer`, and whatever modal widget then stays open longer than `timeoutMs` (scaled) is
// closed.
bool RunAnswering(const std::function<void()>& trigger, const std::function<bool(QWidget*)>& accept,
                  const std::function<void(QWidget*)>& answer, int timeoutMs) {
    QPointer<QWidget> before = QApplication::activeModalWidget();
    Answerer self{accept};
    bool busy = false;
    QPointer<QWidget> answered;
    QPointer<QWidget> lingering;
    QElapsedTimer lingeringSince;
    Answerers().push_back(&self);

    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal == before || !modal->isVisible()) {
            lingering = nullptr;
            return;
        }
        Answerer* owner = OwnerOf(modal);
        if (owner == &self && !busy) {
            self.seen = true;
            answered = modal;
            busy = true;
            answer(modal);
            busy = false;
            return;
        }
        if (owner || Answerers().back() != &self) return;
        if (busy && modal == answered) return;  // the answer is still working on it
        if (modal != lingering) {
            lingering = modal;
            lingeringSince.start();
        } else if (lingeringSince.elapsed() > Scaled(timeoutMs)) {
            ForceClose(modal);
            lingering = nullptr;
        }
    });
    timer.start();
    trigger();
    timer.stop();
    Answerers().pop_back();
    return self.seen;
}

}  // namespace

SeenBox AnswerMessageBox(const std::function<void()>& trigger, const QString& press,
                         int timeoutMs) {
    SeenBox seen;
    RunAnswering(
        trigger, [](QWidget* modal) { return qobject_cast<QMessageBox*>(modal) != nullptr; },
        [&](QWidget* modal) {
            auto* box = static_cast<QMessageBox*>(modal);
            seen.shown = true;
            seen.caption = box->windowTitle();
            seen.text = box->text();
            seen.icon = box->icon();
            QList<QAbstractButton*> buttons = box->buttons();
            std::sort(buttons.begin(), buttons.end(), [&](QAbstractButton* a, QAbstractButton* b) {
                return a->mapTo(box, QPoint()).x() < b->mapTo(box, QPoint()).x();
            });
            for (QAbstractButton* b : buttons) seen.buttons << b->text();
            if (QPushButton* d = box->defaultButton())
                seen.defaultButton = d->text();
            else
                for (QAbstractButton* b : buttons)
                    if (auto* p = qobject_cast<QPushButton*>(b); p && p->isDefault())
                        seen.defaultButton = p->text();
            if (QAbstractButton* e = box->escapeButton())
                seen.escapeButton = e->text();
            else if (buttons.size() == 1)
                seen.escapeButton = buttons.first()->text();

            if (press == QLatin1String("<close>")) {
                box->close();
            } else if (press.isEmpty() || press == QLatin1String("<enter>")) {
                QWidget* target = box->focusWidget() ? box->focusWidget() : box;
                QTest::keyClick(target, press.isEmpty() ? Qt::Key_Escape : Qt::Key_Return);
            } else {
                const auto it = std::find_if(buttons.begin(), buttons.end(), [&](auto* b) {
                    return WithoutMnemonic(b->text()) == press || b->text() == press;
                });
                if (it != buttons.end())
                    QTest::mouseClick(*it, Qt::LeftButton);
                else
                    qWarning("no button \"%s\" in the box \"%s\"", qPrintable(press),
                             qPrintable(seen.caption));
            }
        },
        timeoutMs);
    return seen;
}

bool AnswerModal(const std::function<void()>& trigger, const std::function<void(QWidget*)>& onModal,
                 int timeoutMs) {
    const auto anyModal = [](QWidget*) { return true; };
    const bool seen = RunAnswering(trigger, anyModal, onModal, timeoutMs);
    return seen && !QTest::currentTestFailed();
}

namespace {

// The dialog looks a typed name up in its folder model, filled by a thread, before it enables
// Open.
void TypeAndOpenSteps(QFileDialog* dialog, const QString& path, bool waitForOpen) {
    auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    QVERIFY(edit);
    // A full path is reached as a person does it: go to its folder, then type the name. Typed
    // whole into another folder's view, the dialog's auto-completion selects entries of the
    // folder it shows, and under load Open then enters a folder instead of accepting.
    QString name = path;
    if (path.contains(u'/')) {
        const QFileInfo info(path);
        dialog->setDirectory(info.absolutePath());
        name = info.fileName();
    }
    // Typing while the folder is still being read leaves the dialog in a state where Open
    // only re-enters the folder.
    auto* model = dialog->findChild<QFileSystemModel*>();
    QTRY_VERIFY_WITH_TIMEOUT(model->rowCount(model->index(dialog->directory().absolutePath())) > 0,
                             Scaled(5000));
    auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    QVERIFY(buttons);
    QPushButton* open = buttons->button(QDialogButtonBox::Open);
    // The completer may pop up late, a click while it shows would only close it; and the
    // dialog's late selection of the name confirmed last may overwrite what was typed.
    for (int attempt = 0; attempt < 5 && dialog->isVisible(); ++attempt) {
        if (edit->text() != name || dialog->selectedFiles().size() != 1) {
            // A selection left over in the views (the folder itself, seen under load) would
            // go with the typed name and make Open enter that folder.
            for (auto* view : dialog->findChildren<QAbstractItemView*>())
                if (view->selectionModel()) view->clearSelection();
            edit->clear();
            QTest::keyClicks(edit, name);
            if (waitForOpen)
                QTRY_VERIFY2_WITH_TIMEOUT(open->isEnabled(), qPrintable("typed: " + edit->text()),
                                          Scaled(5000));
        }
        if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
        QTest::mouseClick(open, Qt::LeftButton);
        if (!waitForOpen) return;
        if (QTest::qWaitFor([&] { return !dialog->isVisible(); }, Scaled(500))) return;
    }
    QVERIFY2(!dialog->isVisible(), qPrintable("the dialog stayed open after Open: " + path));
}

}  // namespace

bool TypeAndOpen(QFileDialog* dialog, const QString& path, bool waitForOpen) {
    return Checked([&] { TypeAndOpenSteps(dialog, path, waitForOpen); });
}
