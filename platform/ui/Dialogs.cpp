#include "platform/ui/Dialogs.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QProxyStyle>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>

namespace {

QString& TitleStore() {
    static QString title;
    return title;
}

// Yes stands left of No on every desktop: Qt would order the buttons by the desktop's
// convention, and GNOME's puts No first.
class YesBeforeNoStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_DialogButtonLayout) return QDialogButtonBox::WinLayout;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

class MessageBox : public QMessageBox {
public:
    MessageBox(Icon icon, const QString& caption, const QString& text, bool centred = false)
        : QMessageBox(icon, caption, text), centred_(centred) {
        // A database message or a path may hold "<", ">" or "&": shown as it is, never as
        // rich text.
        setTextFormat(Qt::PlainText);
    }

protected:
    void showEvent(QShowEvent* event) override {
        QMessageBox::showEvent(event);
        // Qt's own placement allows for a guessed window frame where no window shows a real
        // one (no window manager), and then stands off centre.
        if (centred_ && !event->spontaneous()) CentreOnScreen(this);
    }

private:
    bool centred_;
};

// Buttons are added with our own texts, so they read the same whatever the platform theme
// would call them.
void ShowOkBox(QMessageBox::Icon icon, const QString& caption, const QString& text) {
    MessageBox box(icon, caption, text);
    QPushButton* ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    box.exec();
}

}  // namespace

void CentreOnScreen(QWidget* window) {
    const QWidget* anchor =
        window->parentWidget() ? window->parentWidget() : QApplication::activeWindow();
    QScreen* screen = anchor ? anchor->screen() : window->screen();
    if (!screen) return;
    QRect frame = window->frameGeometry();
    frame.moveCenter(screen->geometry().center());
    window->move(frame.topLeft());
}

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
    MessageBox box(QMessageBox::Question, QStringLiteral("Confirm"), text, true);
    QPushButton* yes = box.addButton(QStringLiteral("&Yes"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QStringLiteral("&No"), QMessageBox::NoRole);
    if (auto* buttons = box.findChild<QDialogButtonBox*>()) {
        auto* order = new YesBeforeNoStyle;
        order->setParent(buttons);
        buttons->setStyle(order);
    }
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
