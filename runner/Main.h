#pragma once

// The main window: database connection, script panes and the script runs.

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QObject>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QString>
#include <QToolButton>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/db/Database.h"
#include "platform/ui/Action.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Memo.h"

class QCloseEvent;
namespace Ui {
class TVQMorvishForm;
}

// The program's own connection objects, created with the main window and freed with it.
extern TSession* ScriptSession;
extern TDatabase* ScriptDatabase;

class TVQMorvishForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TVQMorvishForm(QWidget* parent = nullptr);
    ~TVQMorvishForm() override;

private:
    const std::unique_ptr<Ui::TVQMorvishForm> ui_;  // declared first: the components point into it

public:
    // Components of the stored layout, in its order.
    QAction* const Open1;
    QAction* const Exit1;
    QAction* const VQMorvishHelp1;
    QAction* const About1;
    QWidget* const ClientArea;
    QFrame* const ToolBar;
    QToolButton* const ConnectDB;
    QToolButton* const DisconnectDB;
    QFrame* const SeparatorToolButton1;
    QToolButton* const StartTest;
    QFrame* const SeparatorToolButton2;
    QToolButton* const HelpContext;
    QGroupBox* const gbxDatabase;
    QLabel* const Label1;
    QLabel* const Label5;
    QLabel* const Label6;
    QComboBox* const cboDBAlias;
    QLineEdit* const edtDBUserName;
    QLineEdit* const edtDBPassword;
    QRadioButton* const rdoOracle;
    QRadioButton* const rdoAccess;
    QRadioButton* const rdoSQL;
    QCheckBox* const chkUpdate;
    QPushButton* const btnExec;
    QGroupBox* const gbxPrimary;
    TMemo* const memoOracle;
    TMemo* const memoAccess;
    TMemo* const memoSQL;
    TMemo* const memoAccessUpdate;
    TMemo* const memoOracleUpdate;
    TMemo* const memoSQLUpdate;
    QGroupBox* const gbxOutput;
    TMemo* const memoOutput;
    QStatusBar* const StatusBar;
    QMenuBar* const menuMain;
    QMenu* const File1;
    QMenu* const Help1;

    // ActionList1, in its order.
    TAction* FileExit1;
    TAction* HelpAbout1;
    TAction* HelpContents1;
    TAction* actNew;
    TAction* actUpdate;
    TAction* actExec;
    TAction* FileOpen1;

    QList<QIcon> ImageList1;
    TOpenDialog OpenDialogFile;
    // Status bar panels 0 (hints) and 1 (connection state).
    QLabel* StatusPanel0;
    QLabel* StatusPanel1;

    void FormCreate(QObject* sender);
    void FormDestroy(QObject* sender);

    void ConnectDBClick(QObject* sender);
    void DisconnectDBClick(QObject* sender);

    void actNewExecute(QObject* sender);
    void actUpdateExecute(QObject* sender);
    void actExecExecute(QObject* sender);
    void actExecUpdate(QObject* sender);

    void rdoOracleClick(QObject* sender);
    void rdoAccessClick(QObject* sender);
    void rdoSQLClick(QObject* sender);
    void chkUpdateClick(QObject* sender);
    void SetScriptMemosReadOnly(bool readOnly);
    void MoveScriptToSelectedDialect();

    void FileOpen1Execute(QObject* sender);
    void FileExit1Execute(QObject* sender);
    void HelpAbout1Execute(QObject* sender);

    const QString& LoadedDialect() const { return FLoadedDialect; }

    static const QString ConfirmationText;

private:
    // One row per database kind: its button, its two panes, its loaded-kind tag and the
    // sub-folder of its scripts. In the order the runs test the buttons.
    struct ScriptKind {
        QRadioButton* button;
        TMemo* createPane;
        TMemo* updatePane;
        QString tag;
        QString folder;
        TMemo* Pane(bool update) const { return update ? updatePane : createPane; }
    };
    // The kind whose button is checked; the last row when, against the rule, none is.
    const ScriptKind& SelectedKind() const;
    const ScriptKind* KindOfTag(const QString& tag) const;
    void RunScript(TMemo* source, std::optional<std::int32_t> schemaVersion);

    void SetUpLayout();
    void SetUpActions();
    void ConnectHandlers();
    void ShowKindPane(TMemo* updatePane, TMemo* createPane);
    void SetConnectedDisplay(bool connected);

    QString FLoadedDialect;
    std::array<ScriptKind, 3> kinds_;
    std::unique_ptr<IdleProcessor> idle_;
};

// The folder File > Open starts in, from the program file's path and the selected kind's
// sub-folder ("SQL-Server", "Oracle" or "Access"); empty when the program's folder is too
// near the root to have a folder above it.
QString ScriptFolderFor(const QString& programFilePath, const QString& kindFolder);
// The default password of the connection boxes, from the user's settings file; honoured only
// when no one but its owner can read that file.
QString DefaultPassword();
QString DefaultPasswordFile();
