#include "platform/ui/Dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

namespace {

QString& TitleStore() {
    static QString title;
    return title;
}

// Buttons are added with our own texts, so they read the same whatever the platform theme
// would call them.
void ShowOkBox(QMessageBox::Icon icon, const QString& caption, const QString& text) {
    QMessageBox box(icon, caption, text);
    QPushButton* ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    box.exec();
}

}  // namespace

namespace Application {
void SetTitle(const QString& title) {
    TitleStore() = title;
}
QString Title() {
    return TitleStore();
}
}  // namespace Application

void ShowMessage(const QString& text) {
    ShowOkBox(QMessageBox::NoIcon, Application::Title(), text);
}

bool ConfirmYesNo(const QString& text) {
    // No parent: the dialog centres itself on the screen.
    QMessageBox box(QMessageBox::Question, QStringLiteral("Confirm"), text);
    QPushButton* yes = box.addButton(QStringLiteral("&Yes"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QStringLiteral("&No"), QMessageBox::NoRole);
    box.setDefaultButton(yes);
    box.setEscapeButton(no);
    box.exec();
    return box.clickedButton() == yes;
}

void ShowErrorBox(const QString& text) {
    ShowOkBox(QMessageBox::Critical, QStringLiteral("Error"), text);
}

QString ErrorReportText(const QString& message) {
    if (!message.isEmpty() && message.back() > u'.') return message + u'.';
    return message;
}

void ReportError(const QString& message) {
    ShowOkBox(QMessageBox::Critical, Application::Title(), ErrorReportText(message));
}

QStringList TOpenDialog::NameFilters() const {
    QStringList filters;
    const QStringList parts = Filter.split(u'|');
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString& description = parts[i];
        // Qt separates patterns by blanks where the filter text uses ";".
        const QString patterns = parts[i + 1].split(u';', Qt::SkipEmptyParts).join(u' ');
        const QString suffix = QStringLiteral("(%1)").arg(patterns);
        filters << (description.endsWith(suffix) ? description : description + u' ' + suffix);
    }
    return filters;
}

bool TOpenDialog::Execute(QWidget* parent) {
    QFileDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("OpenDialogFile"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode((Options & ofFileMustExist) ? QFileDialog::ExistingFile
                                                   : QFileDialog::AnyFile);
    // Script names are matched by their pattern whatever the letter case, "*.sql" finding
    // "UPDATE.SQL" too.
    dialog.setFilter(dialog.filter() & ~QDir::CaseSensitive);
    if (!Title.isEmpty()) dialog.setWindowTitle(Title);

    const QStringList filters = NameFilters();
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        if (filters.contains(lastFilter_)) dialog.selectNameFilter(lastFilter_);
    }
    // A folder that does not exist is no error: the dialog starts where it chooses.
    if (!InitialDir.isEmpty() && QFileInfo(InitialDir).isDir()) dialog.setDirectory(InitialDir);
    if (!FileName.isEmpty()) dialog.selectFile(FileName);

    const bool sizing = (Options & ofEnableSizing) != 0;
    dialog.setSizeGripEnabled(sizing);
    if (!sizing) dialog.setFixedSize(dialog.sizeHint());

    if (dialog.exec() != QDialog::Accepted) return false;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty()) return false;
    FileName = QFileInfo(chosen.first()).absoluteFilePath();
    if (!filters.isEmpty()) lastFilter_ = dialog.selectedNameFilter();
    return true;
}
