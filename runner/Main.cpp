/*
 * Runs the main window, which loads an SQL script into one of six panes, one for creating and one
 * for updating per database kind, and runs it on a connected database. The constructor builds
 * layout, actions and handlers in that order and then calls FormCreate. Connecting enables
 * actExec, which after a confirmation passes the lines of the selected pane to ScriptRun::Run and
 * appends the results to memoOutput. kinds_ ties each radio button to its panes, and chkUpdate
 * picks between the two. FLoadedDialect remembers which kind holds the loaded script, so that a
 * change of kind can move it.
 */
#include "runner/Main.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QStatusBar>

#include "platform/base/AsciiCase.h"
#include "platform/base/Exception.h"
#include "platform/db/Database.h"
#include "runner/AboutForm.h"
#include "runner/FormLayout.h"
#include "runner/Images.h"
#include "runner/ScriptRun.h"
#include "ui_Main.h"

// One pair for the whole program, made by FormCreate and deleted by FormDestroy. The connect,
// disconnect and run handlers dereference both, so they rely on FormCreate having made them.
TSession* ScriptSession = nullptr;
TDatabase* ScriptDatabase = nullptr;

namespace {

const QString kTitle = QStringLiteral("Keldrow");

// Qt tries the families in the order given. For a fixed pitch the style hint steers the choice to
// another monospaced font when none of them is installed.
QFont NearestFont(const QStringList& families, int pixelSize, bool fixedPitch = false) {
    QFont font;
    font.setFamilies(families);
    font.setPixelSize(pixelSize);
    if (fixedPitch) {
        font.setStyleHint(QFont::Monospace);
        font.setFixedPitch(true);
    }
    return font;
}

}  // namespace

const QString TVQMorvishForm::ConfirmationText = QStringLiteral(
    "You should backup existing Velquist database \n\r"
    "before applying an update. Make sure that \n\r"
    "the type of selected database to which the \n\r"
    "the selected script is applied is correctly \n\r"
    "identified as Oracle, Access, or SQL Server. \n\r"
    "Do you want to continue?");

TVQMorvishForm::TVQMorvishForm(QWidget* parent)
    : QMainWindow(parent),
      ui_(BuildLayout<Ui::TVQMorvishForm>(this)),
      Open1(ui_->Open1),
      Exit1(ui_->Exit1),
      VQMorvishHelp1(ui_->VQMorvishHelp1),
      About1(ui_->About1),
      ClientArea(ui_->ClientArea),
      ToolBar(ui_->ToolBar),
      ConnectDB(ui_->ConnectDB),
      DisconnectDB(ui_->DisconnectDB),
      SeparatorToolButton1(ui_->SeparatorToolButton1),
      StartTest(ui_->StartTest),
      SeparatorToolButton2(ui_->SeparatorToolButton2),
      HelpContext(ui_->HelpContext),
      gbxDatabase(ui_->gbxDatabase),
      Label1(ui_->Label1),
      Label5(ui_->Label5),
      Label6(ui_->Label6),
      cboDBAlias(ui_->cboDBAlias),
      edtDBUserName(ui_->edtDBUserName),
      edtDBPassword(ui_->edtDBPassword),
      rdoOracle(ui_->rdoOracle),
      rdoAccess(ui_->rdoAccess),
      rdoSQL(ui_->rdoSQL),
      chkUpdate(ui_->chkUpdate),
      btnExec(ui_->btnExec),
      gbxPrimary(ui_->gbxPrimary),
      memoOracle(ui_->memoOracle),
      memoAccess(ui_->memoAccess),
      memoSQL(ui_->memoSQL),
      memoAccessUpdate(ui_->memoAccessUpdate),
      memoOracleUpdate(ui_->memoOracleUpdate),
      memoSQLUpdate(ui_->memoSQLUpdate),
      gbxOutput(ui_->gbxOutput),
      memoOutput(ui_->memoOutput),
      StatusBar(ui_->StatusBar),
      menuMain(ui_->menuMain),
      File1(ui_->File1),
      Help1(ui_->Help1) {
    // Each row holds the button, the create pane, the update pane, the tag kept in FLoadedDialect
    // and the script folder's name. The last row is also the one SelectedKind falls back to, so
    // the order of the rows matters.
    kinds_ = {
        {{rdoOracle, memoOracle, memoOracleUpdate, QStringLiteral("ORACLE"),
          QStringLiteral("Oracle")},
         {rdoAccess, memoAccess, memoAccessUpdate, QStringLiteral("ACCESS"),
          QStringLiteral("Access")},
         {rdoSQL, memoSQL, memoSQLUpdate, QStringLiteral("SQL"), QStringLiteral("SQL-Server")}}};
    // Must come before SetUpActions, which uses ImageList1 and StatusPanel0, both made here.
    SetUpLayout();
    SetUpActions();
    // Handlers are attached only after the stored states are applied, so none runs yet.
    ConnectHandlers();
    // A failure here is reported and the window opens all the same, as far as it got.
    Guarded([this] { FormCreate(this); });
}

// Runs while the window's widgets still exist, as Qt deletes the child widgets only after this
// body has ended.
TVQMorvishForm::~TVQMorvishForm() {
    FormDestroy(this);
}

void TVQMorvishForm::SetUpLayout() {
    // With CustomizeWindowHint the frame shows just the parts named here. There is no maximise
    // button, in keeping with the fixed size set below.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    ImageList1 = MainImageList();
    setWindowIcon(ProgramIcon());

    const QFont windowFont = NearestFont({"MS Sans Serif", "Liberation Sans", "DejaVu Sans"}, 11);
    setFont(windowFont);
    for (QWidget* menu : std::initializer_list<QWidget*>{menuMain, File1, Help1})
        menu->setFont(windowFont);
    const QFont paneFont =
        NearestFont({"Courier New", "Liberation Mono", "DejaVu Sans Mono"}, 11, true);
    for (TMemo* memo : {memoOracle, memoAccess, memoSQL, memoOutput}) memo->setFont(paneFont);
    // Liberation Sans (Arial's widths) comes nearer Tahoma than DejaVu Sans, in which
    // "Database not connected" is wider than panel 1.
    StatusBar->setFont(NearestFont({"Tahoma", "Liberation Sans", "DejaVu Sans"}, 11));

    // Group captions sit in the top line of their frames, so the children's stored places
    // leave them room.
    const QString groupSheet = QStringLiteral(
        "QGroupBox { border: 1px solid palette(mid); border-radius: 2px; margin-top: 6px; }"
        "QGroupBox::title { subcontrol-origin: margin; left: 8px; padding: 0 2px; }");
    for (QGroupBox* group : {gbxPrimary, gbxOutput}) group->setStyleSheet(groupSheet);
    // Every typed character shows as "*". The rule stands in the group's sheet: Qt ignores
    // it in the box's own sheet once the box's parent has a sheet.
    gbxDatabase->setStyleSheet(
        groupSheet + QStringLiteral("#edtDBPassword { lineedit-password-character: 42; }"));
    ClientArea->setFixedSize(715, 533);
    // The menu bar's height depends on style and font, so it is measured after the menu font has
    // been set. A bar 22 pixels high, for example, makes the window 555 high.
    setFixedSize(715, menuMain->sizeHint().height() + 533);
    move(433, 263);

    // Index -1 means that nothing is chosen, which is what ConnectDBClick tests for.
    cboDBAlias->setCurrentIndex(-1);
    edtDBPassword->setText(DefaultPassword());

    StatusPanel0 = new QLabel(StatusBar);
    StatusPanel0->setObjectName(QStringLiteral("StatusPanel0"));
    // Panel 0 keeps 580 of the window's 715 pixels; the stretch factor below gives panel 1 the
    // rest.
    StatusPanel0->setFixedWidth(580);
    StatusPanel1 = new QLabel(StatusBar);
    StatusPanel1->setObjectName(QStringLiteral("StatusPanel1"));
    StatusPanel1->setMinimumWidth(50);
    StatusBar->addWidget(StatusPanel0);
    StatusBar->addWidget(StatusPanel1, 1);

    // Their captions are never shown, so their access keys stay free.
    ConnectDB->setShortcut(QKeySequence());
    DisconnectDB->setShortcut(QKeySequence());
    ConnectDB->setIcon(ImageList1[0]);
    DisconnectDB->setIcon(ImageList1[1]);
    // Set by hand, because SetConnectedDisplay first runs on a connect or disconnect. actExec gets
    // its matching start state in SetUpActions.
    DisconnectDB->setEnabled(false);
    HelpContext->setIcon(ImageList1[3]);
    SetHint(ConnectDB, QStringLiteral("Connect to database"));
    SetHint(DisconnectDB, QStringLiteral("Disconnect from database"));
}

void TVQMorvishForm::SetUpActions() {
    // Makes an action owned by the window, so Qt deletes it with the window. image is an index
    // into ImageList1, and a negative one means no image.
    auto make = [this](const char* name, const QString& caption, int image) {
        auto* action = new TAction(this);
        action->setObjectName(QString::fromLatin1(name));
        action->setText(caption);
        if (image >= 0) action->setIcon(ImageList1[image]);
        return action;
    };
    FileExit1 = make("FileExit1", QStringLiteral("&Exit"), 12);
    HelpAbout1 = make("HelpAbout1", QStringLiteral("&About"), -1);
    HelpContents1 = make("HelpContents1", QStringLiteral("&Contents"), 11);
    HelpContents1->SetHint(QStringLiteral("Help Contents"));
    // Disabled only at the start: the OnUpdate handler set below enables it.
    HelpContents1->setEnabled(false);
    actNew = make("actNew", QStringLiteral("&Create New"), 2);
    actNew->SetHint(QStringLiteral("&Create new tables.  Make sure you backuped your data first."));
    actUpdate = make("actUpdate", QStringLiteral("&Update"), -1);
    actUpdate->SetHint(
        QStringLiteral("Update the table definition.  All your data will be preserved.   "
                       "Make sure you backuped your data first."));
    actExec = make("actExec", QStringLiteral("&Run"), 2);
    actExec->setEnabled(false);
    FileOpen1 = make("FileOpen1", QStringLiteral("&Open"), 13);
    FileOpen1->SetHint(QStringLiteral("Open file|Open a script file to run."));

    FileExit1->OnExecute = [this] { FileExit1Execute(FileExit1); };
    HelpAbout1->OnExecute = [this] { HelpAbout1Execute(HelpAbout1); };
    // No help file is named, so asking for the contents reaches nothing.
    HelpContents1->OnExecute = [] {};
    HelpContents1->OnUpdate = [this] { HelpContents1->setEnabled(true); };
    actNew->OnExecute = [this] { actNewExecute(actNew); };
    actUpdate->OnExecute = [this] { actUpdateExecute(actUpdate); };
    actExec->OnExecute = [this] { actExecExecute(actExec); };
    actExec->OnUpdate = [this] { actExecUpdate(actExec); };
    FileOpen1->OnExecute = [this] { FileOpen1Execute(FileOpen1); };

    // Linked rather than given the action as default, so that the tool buttons keep their own
    // images when the actions change.
    StartTest->setIcon(ImageList1[2]);
    actExec->LinkButton(StartTest);
    actExec->LinkButton(btnExec);
    HelpContents1->LinkButton(HelpContext);

    // Menu items follow their actions; Help > Contents keeps an image of its own.
    auto linkItem = [](QAction* item, TAction* action, int image, const QList<QIcon>& images) {
        // Copies the enabled state and the hint, but not the caption, from the action to the menu
        // item. The pointers are captured by value because the lambda outlives this call.
        auto sync = [item, action] {
            item->setEnabled(action->isEnabled());
            SetHint(item, action->Hint());
        };
        // Called once by hand, since the changed signal reports later changes only.
        sync();
        // Action and item are sender and receiver of both connections, so Qt drops these when
        // either object is destroyed.
        QObject::connect(action, &QAction::changed, item, sync);
        QObject::connect(item, &QAction::triggered, action, [action] { action->Execute(); });
        // For -1 the empty icon also removes an image the item may have had from the layout.
        item->setIcon(image >= 0 ? images[image] : QIcon());
    };
    linkItem(Open1, FileOpen1, 13, ImageList1);
    linkItem(Exit1, FileExit1, 12, ImageList1);
    linkItem(VQMorvishHelp1, HelpContents1, 9, ImageList1);
    linkItem(About1, HelpAbout1, -1, ImageList1);

    idle_ = std::make_unique<IdleProcessor>(StatusPanel0);
}

void TVQMorvishForm::ConnectHandlers() {
    // A change of kind toggles two buttons, one off and one on. The test of checked lets only the
    // second through, so going from Oracle to Access runs rdoAccessClick alone. Being tied to
    // toggled and not to clicked, the handlers also run when code sets the state.
    auto onChecked = [this](QRadioButton* button, void (TVQMorvishForm::*handler)(QObject*)) {
        connect(button, &QRadioButton::toggled, this, [this, button, handler](bool checked) {
            if (checked) Guarded([&] { (this->*handler)(button); });
        });
    };
    onChecked(rdoOracle, &TVQMorvishForm::rdoOracleClick);
    onChecked(rdoAccess, &TVQMorvishForm::rdoAccessClick);
    onChecked(rdoSQL, &TVQMorvishForm::rdoSQLClick);
    connect(chkUpdate, &QCheckBox::toggled, this,
            [this] { Guarded([this] { chkUpdateClick(chkUpdate); }); });
    connect(ConnectDB, &QToolButton::clicked, this,
            [this] { Guarded([this] { ConnectDBClick(ConnectDB); }); });
    connect(DisconnectDB, &QToolButton::clicked, this,
            [this] { Guarded([this] { DisconnectDBClick(DisconnectDB); }); });
}

// ---- creation and destruction --------------------------------------------------------

void TVQMorvishForm::FormCreate(QObject*) {
    // Made before anything else here, so that a failure while listing the aliases still leaves the
    // connect handlers with objects to work on.
    ScriptSession = new TSession();
    ScriptDatabase = new TDatabase();

    // The listing empties the list before it asks the driver manager.
    cboDBAlias->clear();
    QStringList aliases;
    Sessions::Default().GetAliasNames(aliases);
    cboDBAlias->addItems(aliases);
    // Qt selects the first item when an empty combo box is filled. Without this reset the user
    // could connect to an alias nobody chose, and the request to select one would not appear.
    cboDBAlias->setCurrentIndex(-1);

    // The update panes take memoSQL's place in the window, so switching between them does not move
    // anything on the screen.
    for (TMemo* pane : {memoAccessUpdate, memoOracleUpdate, memoSQLUpdate})
        pane->setGeometry(memoSQL->geometry());

    // The handlers were attached after the stored states were set, so no signal has picked a pane
    // yet. This call shows the one that fits the checked button; with FLoadedDialect still empty,
    // it moves no script.
    chkUpdateClick(this);

    for (TMemo* pane :
         {memoSQLUpdate, memoAccessUpdate, memoOracleUpdate, memoSQL, memoAccess, memoOracle})
        pane->Clear();
    SetScriptMemosReadOnly(true);
    setWindowTitle(kTitle);
    FLoadedDialect.clear();
}

void TVQMorvishForm::FormDestroy(QObject*) {
    // Called from the destructor, where an escaping exception would end the program, so it is
    // swallowed here. The database goes before the session, the reverse of the order in which they
    // were made.
    try {
        delete ScriptDatabase;
        ScriptDatabase = nullptr;
        delete ScriptSession;
        ScriptSession = nullptr;
    } catch (...) {
    }
}

// ---- connection -----------------------------------------------------------------------

void TVQMorvishForm::SetConnectedDisplay(bool connected) {
    StatusPanel1->setText(connected ? QStringLiteral("Database connected")
                                    : QStringLiteral("Database not connected"));
    ConnectDB->setEnabled(!connected);
    DisconnectDB->setEnabled(connected);
    actExec->setEnabled(connected);
    // Disabling a group box disables everything inside it, so the connection entries cannot be
    // changed while they are in use.
    gbxDatabase->setEnabled(!connected);
}

void TVQMorvishForm::ConnectDBClick(QObject*) {
    // Checked before the session is touched, so a missing choice costs only a message and puts the
    // focus on the list.
    if (cboDBAlias->currentIndex() < 0) {
        ShowMessage(QStringLiteral("Please select database connection string"));
        cboDBAlias->setFocus();
        return;
    }
    try {
        ScriptRun::Connect(*ScriptSession, *ScriptDatabase, cboDBAlias->currentText(),
                           edtDBUserName->text(), edtDBPassword->text());
    } catch (...) {
        // The driver's own text may echo connection details; the user gets one fixed line.
        ShowMessage(QStringLiteral("Unable to connect to the database"));
        // Connect may have failed half way, so both objects are taken back to the disconnected
        // state before the next attempt. The window still shows "not connected" controls, as
        // SetConnectedDisplay(true) is not reached.
        ScriptRun::Disconnect(*ScriptSession, *ScriptDatabase);
        return;
    }
    SetConnectedDisplay(true);
}

void TVQMorvishForm::DisconnectDBClick(QObject*) {
    // If this throws, the next line is skipped and the window goes on showing the connected state.
    ScriptRun::Disconnect(*ScriptSession, *ScriptDatabase);
    SetConnectedDisplay(false);
}

// ---- script runs ----------------------------------------------------------------------

const TVQMorvishForm::ScriptKind& TVQMorvishForm::SelectedKind() const {
    // Returns a reference into kinds_, which is filled once in the constructor, so callers may
    // keep it while they work. With no button checked the answer is the last row, SQL Server.
    for (const ScriptKind& kind : kinds_)
        if (kind.button->isChecked()) return kind;
    return kinds_.back();
}

// Gives null for a tag that no row carries, so the caller has to test the result.
const TVQMorvishForm::ScriptKind* TVQMorvishForm::KindOfTag(const QString& tag) const {
    for (const ScriptKind& kind : kinds_)
        if (kind.tag == tag) return &kind;
    return nullptr;
}

// Passes the line count and a function that fetches line i, so Run asks the pane for its text line
// by line. schemaVersion is empty for a create run and holds the number read from the database for
// an update run. Results are appended, so the caller clears memoOutput first.
void TVQMorvishForm::RunScript(TMemo* source, std::optional<std::int32_t> schemaVersion) {
    ScriptRun::Run(
        source->LineCount(), [source](int i) { return source->Line(i); }, schemaVersion,
        ScriptRun::QueryExecutor(*ScriptSession, *ScriptDatabase),
        [this](const QString& line) { memoOutput->Append(line); });
}

void TVQMorvishForm::actNewExecute(QObject*) {
    memoOutput->Clear();
    RunScript(SelectedKind().createPane, std::nullopt);
}

void TVQMorvishForm::actUpdateExecute(QObject*) {
    // Cleared first: a run that cannot read the version ends here, and the pane must not show
    // an earlier run's lines as if they were this one's.
    memoOutput->Clear();
    // Read before the script starts, and an exception here leaves the method with no script line
    // run.
    const std::int32_t schemaVersion =
        ScriptRun::ReadSchemaVersion(*ScriptSession, *ScriptDatabase);
    RunScript(SelectedKind().updatePane, schemaVersion);
}

void TVQMorvishForm::actExecExecute(QObject* sender) {
    // A "No" leaves before either run method clears memoOutput, so the output of the last run
    // stays readable.
    if (!ConfirmYesNo(ConfirmationText)) return;
    if (chkUpdate->isChecked())
        actUpdateExecute(sender);
    else
        actNewExecute(sender);
}

void TVQMorvishForm::actExecUpdate(QObject*) {
    actExec->SetHint(QStringLiteral("Run script"));
}

// ---- kind and mode --------------------------------------------------------------------

void TVQMorvishForm::ShowKindPane(TMemo* updatePane, TMemo* createPane) {
    // Hiding the whole set first means that no caller needs to know which pane was showing.
    for (TMemo* pane :
         {memoAccess, memoSQL, memoOracle, memoAccessUpdate, memoSQLUpdate, memoOracleUpdate})
        pane->setVisible(false);
    // The button has changed by now while FLoadedDialect still names the old kind, and the move
    // depends on that difference. It comes before the pane is shown, so the pane appears with the
    // script already in it.
    MoveScriptToSelectedDialect();
    TMemo* pane = chkUpdate->isChecked() ? updatePane : createPane;
    pane->setVisible(true);
    // Panes share a place in the window, so the chosen one is also brought to the front.
    pane->raise();
}

// ShowKindPane takes the update pane first, while the rows of kinds_ list the create pane first.
// Both have the same type, so the compiler would not notice a swap.
void TVQMorvishForm::rdoOracleClick(QObject*) {
    ShowKindPane(memoOracleUpdate, memoOracle);
}
void TVQMorvishForm::rdoAccessClick(QObject*) {
    ShowKindPane(memoAccessUpdate, memoAccess);
}
void TVQMorvishForm::rdoSQLClick(QObject*) {
    ShowKindPane(memoSQLUpdate, memoSQL);
}

// Runs the handler of the checked kind again, so a change of mode takes the same path as a change
// of kind. With no button checked nothing happens.
void TVQMorvishForm::chkUpdateClick(QObject* sender) {
    if (rdoOracle->isChecked())
        rdoOracleClick(sender);
    else if (rdoAccess->isChecked())
        rdoAccessClick(sender);
    else if (rdoSQL->isChecked())
        rdoSQLClick(sender);
}

void TVQMorvishForm::SetScriptMemosReadOnly(bool readOnly) {
    for (TMemo* pane :
         {memoSQLUpdate, memoAccessUpdate, memoOracleUpdate, memoSQL, memoAccess, memoOracle})
        pane->SetReadOnly(readOnly);
}

void TVQMorvishForm::MoveScriptToSelectedDialect() {
    // Without a loaded script there is nothing to move, and the panes keep their read-only state.
    if (FLoadedDialect.isEmpty()) return;
    SetScriptMemosReadOnly(false);
    // Only the pane of the current mode is looked at, so a script stays with the mode it was
    // loaded under. Take a create script loaded for Oracle: ticking update and choosing Access
    // moves nothing, as Oracle's update pane is empty. Clearing the tick then finds the script in
    // Oracle's create pane and moves it to Access's.
    const bool update = chkUpdate->isChecked();
    const ScriptKind* from = KindOfTag(FLoadedDialect);
    TMemo* source = from ? from->Pane(update) : nullptr;
    if (source && !source->Text().isEmpty()) {
        // The script travels in hand, not through the clipboard: another program can take the
        // clipboard back at any moment and serve its own text, which must never reach a pane
        // and so a run. The clipboard gets the script too, while this program can hold it; one
        // that refuses it keeps what it held, and the script moves all the same.
        const QString script = source->Text();
        source->SelectAll();
        source->CopyToClipboard();
        // With the kind unchanged, target and source are the same pane. The text is then written
        // back where it was, and the test below keeps it from being cleared.
        const ScriptKind& to = SelectedKind();
        TMemo* target = to.Pane(update);
        target->SetText(script);
        // Emptied only now that the script stands in its new pane.
        if (target != source) source->Clear();
        // The next change of kind starts from here: after a move from Oracle to Access the tag
        // goes from "ORACLE" to "ACCESS".
        FLoadedDialect = to.tag;
    }
    SetScriptMemosReadOnly(true);
}

// ---- file loading ---------------------------------------------------------------------

QString ScriptFolderFor(const QString& programFilePath, const QString& kindFolder) {
    // Looks beside the program's own folder: for /opt/keldrow/bin/runner and "Oracle" the folder
    // is /opt/keldrow/bin, the one above is /opt/keldrow, and the result is
    // /opt/keldrow/DBScript/Oracle. For a program in /bin nothing remains above it, and the result
    // is empty.
    QString folder = QFileInfo(programFilePath).absolutePath();
    if (folder.size() > 1 && folder.endsWith(QLatin1Char('/'))) folder.chop(1);
    const qsizetype slash = folder.lastIndexOf(QLatin1Char('/'));
    const QString above = slash >= 0 ? folder.left(slash) : folder;
    // The bare root gives nothing above the program's folder to look in.
    if (above.isEmpty() || above == QLatin1String("/")) return {};
    return above + QStringLiteral("/DBScript/") + kindFolder;
}

void TVQMorvishForm::FileOpen1Execute(QObject*) {
    const QString initialDir =
        ScriptFolderFor(QCoreApplication::applicationFilePath(), SelectedKind().folder);
    // With no folder to suggest, the dialog object keeps the InitialDir it already has.
    if (!initialDir.isEmpty()) OpenDialogFile.InitialDir = initialDir;
    // Applied near the root as well: a missing file is refused by the dialog itself.
    OpenDialogFile.Options = TOpenDialog::ofFileMustExist;
    OpenDialogFile.Filter = QStringLiteral("Script File (*.sql)|*.sql");
    OpenDialogFile.Title = QStringLiteral("Select a Script File");
    // Cancelling ends here, before the panes are cleared, so a script loaded earlier stays in
    // place.
    if (!OpenDialogFile.Execute(this)) return;

    for (TMemo* pane :
         {memoSQLUpdate, memoAccessUpdate, memoOracleUpdate, memoSQL, memoAccess, memoOracle})
        pane->Clear();
    const QString path = OpenDialogFile.FileName;
    // Upper case for the title and for the search below. The file itself is opened by path, since
    // file names may be case-sensitive.
    const QString upper = AsciiUpper(path);
    setWindowTitle(kTitle + QStringLiteral(" (") + upper + QStringLiteral(")"));
    // The mode comes from the whole path, folder names included: "/db/Update_20.sql" ticks the box
    // and "/db/create.sql" clears it. A change of state runs chkUpdateClick at once, which shows
    // the fitting pane; the panes are empty by now, so no script is moved.
    chkUpdate->setChecked(upper.contains(QLatin1String("UPDATE")));

    const ScriptKind& kind = SelectedKind();
    // Chosen after the box is set, so the script lands in the pane that is showing. The kind comes
    // from the radio button, not from the file.
    TMemo* target = kind.Pane(chkUpdate->isChecked());
    try {
        target->LoadFromFile(path);
        // Set only after a successful load. After a failure the old tag remains, but with the
        // panes empty MoveScriptToSelectedDialect finds nothing to move.
        FLoadedDialect = kind.tag;
    } catch (const std::exception& e) {
        ShowErrorBox(ExceptionMessage(e));
        // Removes whatever part of the file may have arrived before the failure, so that half a
        // script cannot be run.
        target->Clear();
    }
}

// ---- program end and About ------------------------------------------------------------

void TVQMorvishForm::FileExit1Execute(QObject*) {
    close();
}

void TVQMorvishForm::HelpAbout1Execute(QObject*) {
    // Passes the path of the running program, so the About box shows the version section of this
    // very executable.
    RunAboutBox(this, QCoreApplication::applicationFilePath());
}

// ---- settings -------------------------------------------------------------------------

QString DefaultPasswordFile() {
    // On Linux this is normally .config/keldrow/keldrow.ini in the user's home folder.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/keldrow/keldrow.ini");
}

// Returns the password to start with, or an empty string when there is none to use. The file must
// be a regular one, owned by the effective user, with no permission bits for group or others: mode
// 0600 passes, while 0640 leaves 040 under the mask 077 and is refused.
QString DefaultPassword() {
    const QString file = DefaultPasswordFile();
    struct stat st = {};
    const QByteArray native = QFile::encodeName(file);
    // A file that is not there is the ordinary case and gives no warning, unlike one with the
    // wrong owner or mode.
    if (::stat(native.constData(), &st) != 0) return {};
    // Like a password file of the database clients: ignored unless private to its owner.
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
        qWarning("keldrow: ignoring the default password in %s: others can read it",
                 native.constData());
        return {};
    }
    QSettings settings(file, QSettings::IniFormat);
    // Looks for DefaultPassword in the [Connection] group; a missing entry gives an empty string,
    // the same as no file.
    return settings.value(QStringLiteral("Connection/DefaultPassword")).toString();
}
