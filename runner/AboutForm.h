#pragma once

// The About box: the program's title, part number, version and build, logo and rights notice.

#include <QDialog>
#include <QPointer>
#include <QString>
#include <memory>

#include "platform/version/VersionInfo.h"

class QFrame;
class QLabel;
class QPushButton;
namespace Ui {
class TfmAbout;
}

// What a closing window does once its close handler has run.
enum class TCloseAction { caNone, caHide, caFree, caMinimize };

class TfmAbout : public QDialog {
    Q_OBJECT

public:
    explicit TfmAbout(QWidget* owner);
    ~TfmAbout() override;

private:
    const std::unique_ptr<Ui::TfmAbout> ui_;  // declared first: the components point into it

public:
    // Components, in their declared order.
    QFrame* const Bevel1;
    QLabel* const AppNameLabel;
    QLabel* const Label3;
    QPushButton* const btnOK;
    QLabel* const Label4;
    QLabel* const lblVersion;
    QLabel* const Image1;
    TStVersionInfo StVersionInfo1;
    QLabel* const PartNumberLabel;

    // Handlers.
    void btnOKClick();
    void FormShow();
    void FormClose(TCloseAction& action);

    // Every way of closing the box (OK, the close box, the system menu) ends here, so that
    // FormClose runs once per close and its action is honoured.
    void done(int result) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
};

// The box while Help > About shows it; empty otherwise.
extern QPointer<TfmAbout> fmAbout;

// Help > About: a fresh box owned by `owner`, reading the version of the program file
// `programPath`, shown modally. A failure while preparing or showing it frees the box and
// leaves by exception.
void RunAboutBox(QWidget* owner, const QString& programPath);
