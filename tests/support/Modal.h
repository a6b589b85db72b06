#pragma once

// Answers the real modal boxes that the code under test opens.

#include <QMessageBox>
#include <QString>
#include <functional>

class QFileDialog;

struct SeenBox {
    bool shown = false;
    QString caption;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;    // button texts, in the box's order
    QString defaultButton;  // text of the default button
    QString escapeButton;   // text of the escape button, empty when none
};

// Runs `trigger`; when a QMessageBox becomes the active modal widget, records it and presses
// the button whose text (without "&") is `press` ("" presses Escape, "<close>" closes the box
// by its close button, "<enter>" presses Enter). Returns what was seen; shown is false when no
// box came. A modal window that nobody answers is closed after `timeoutMs`, which the
// sanitizer build scales (Check.h), so that the test fails rather than hangs.
SeenBox AnswerMessageBox(const std::function<void()>& trigger, const QString& press,
                         int timeoutMs = 5000);

// Calls `onModal` with the first modal widget that appears while `trigger` runs; `onModal`
// must close it. Returns whether one appeared and no check of the test failed meanwhile, in
// `trigger` or `onModal` (a failed check there returns from that lambda alone).
bool AnswerModal(const std::function<void()>& trigger, const std::function<void(QWidget*)>& onModal,
                 int timeoutMs = 5000);

// Types a file name into a file dialog as a user would (for a full path: goes to its folder
// first) once the dialog has read its folder, then presses Open. With waitForOpen, waits for
// Open to be enabled and presses it until the dialog closes. Returns whether every check held.
bool TypeAndOpen(QFileDialog* dialog, const QString& path, bool waitForOpen = true);
