#pragma once

// Message boxes, the open dialog and the error report.

#include <QString>
#include <QStringList>
#include <QWidget>
#include <exception>
#include <utility>

#include "platform/base/Exception.h"

namespace Application {
// The application title: caption of plain message boxes and of the error report.
void SetTitle(const QString& title);
QString Title();
}  // namespace Application

// Message boxes, each showing its text exactly as given (never as rich text).
// Plain box: no icon, one OK button, captioned with the application title.
void ShowMessage(const QString& text);
// Confirmation box captioned "Confirm", question icon, "&Yes" (default) left of "&No"
// (cancel), centred on the screen. True only when closed by Yes.
bool ConfirmYesNo(const QString& text);
// Error box captioned "Error", error icon, one OK button.
void ShowErrorBox(const QString& text);

// Moves a window about to show so that its frame is centred on the screen of its parent (or
// of the active window, or its own).
void CentreOnScreen(QWidget* window);

// The error report: stop icon, OK, the application title; a full stop is appended when the
// message's last character sorts after ".".
QString ErrorReportText(const QString& message);
void ReportError(const QString& message);

// Runs `f`; a failure that escapes it goes to the error report and the caller goes on.
template <class F>
void Guarded(F&& f) {
    try {
        std::forward<F>(f)();
    } catch (const std::exception& e) {
        ReportError(ExceptionMessage(e));
    } catch (...) {
        ReportError(QStringLiteral("An unexpected failure occurred"));
    }
}

// The open-file dialog, on Qt's own (non-native) file dialog so it behaves alike everywhere.
class TOpenDialog {
public:
    enum Option { ofHideReadOnly = 1, ofEnableSizing = 2, ofFileMustExist = 4 };

    QString InitialDir;
    int Options = ofHideReadOnly | ofEnableSizing;
    // Descriptions and patterns alternating, separated by "|".
    QString Filter;
    QString Title;
    QString FileName;  // after Execute: the confirmed file's full path

    // Shows the dialog modally; true when a file was confirmed. Keeps the last file name and
    // filter entry for the next opening.
    bool Execute(QWidget* parent);
    // Qt name filters from Filter: each description with its patterns in parentheses, unless
    // it ends with them already: "Script File (*.sql)|*.sql" gives "Script File (*.sql)",
    // "Scripts|*.sql" gives "Scripts (*.sql)".
    QStringList NameFilters() const;

private:
    QString lastFilter_;
};
