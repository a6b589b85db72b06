#include "runner/Main.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QClipboard>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSettings>
#include <QStandardPaths>
#include <QStatusBar>

#include "platform/base/Exception.h"
#include "platform/db/Database.h"
#include "runner/AboutForm.h"
#include "runner/Images.h"
#include "runner/ScriptReader.h"

TSession* ScriptSession = nullptr;
TDatabase* ScriptDatabase = nullptr;

namespace {

const QString kTitle = QStringLiteral("Keldrow");

QString AsciiUpper(const QString& text) {
    QString upper = text;
    for (QChar& c : upper)
        if (c.unicode() >= 'a' && c.unicode() <= 'z') c = QChar(c.unicode() - 'a' + 'A');
    return upper;
}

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

TVQMorvishForm::TVQMorvishForm(QWidget* parent) : QMainWindow(parent) {
    setupUi(this);
    kinds_ = {
        {{rdoOracle, memoOracle, memoOracleUpdate, QStringLiteral("ORACLE"),
          QStringLiteral("Oracle")},
         {rdoAccess, memoAccess, memoAccessUpdate, QStringLiteral("ACCESS"),
          QStringLiteral("Access")},
         {rdoSQL, memoSQL, memoSQLUpdate, QStringLiteral("SQL"), QStringLiteral("SQL-Server")}}};
    SetUpLayout();
    SetUpActions();
    // Handlers are attached only after the stored states are applied, so none runs yet.
    ConnectHandlers();
    // A failure here is reported and the window opens all the same, as far as it got.
    Guarded([this] { FormCreate(this); });
}

TVQMorvishForm::~TVQMorvishForm() {
    FormDestroy(this);
}

void TVQMorvishForm::SetUpLayout() {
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
    StatusBar->setFont(NearestFont({"Tahoma", "DejaVu Sans", "Liberation Sans"}, 11));

    // Group captions sit in the top line of their frames, so the children's stored places
    // leave them room.
    for (QGroupBox* group : {gbxDatabase, gbxPrimary, gbxOutput})
        group->setStyleSheet(QStringLiteral(
            "QGroupBox { border: 1px solid palette(mid); border-radius: 2px; margin-top: 6px; }"
            "QGroupBox::title { subcontrol-origin: margin; left: 8px; padding: 0 2px; }"));
    ClientArea->setFixedSize(715, 533);
    setFixedSize(715, menuMain->sizeHint().height() + 533);
    move(433, 263);

    // Every typed character shows as "*".
    edtDBPassword->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
    cboDBAlias->setCurrentIndex(-1);
    edtDBPassword->setText(DefaultPassword());

    StatusPanel0 = new QLabel(StatusBar);
    StatusPanel0->setObjectName(QStringLiteral("StatusPanel0"));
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
    DisconnectDB->setEnabled(false);
    HelpContext->setIcon(ImageList1[3]);
    SetHint(ConnectDB, QStringLiteral("Connect to database"));
    SetHint(DisconnectDB, QStringLiteral("Disconnect from database"));
}

void TVQMorvishForm::SetUpActions() {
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
        auto sync = [item, action] {
            item->setEnabled(action->isEnabled());
            SetHint(item, action->Hint());
        };
        sync();
        QObject::connect(action, &QAction::changed, item, sync);
        QObject::connect(item, &QAction::triggered, action, [action] { action->Execute(); });
        item->setIcon(image >= 0 ? images[image] : QIcon());
    };
    linkItem(Open1, FileOpen1, 13, ImageList1);
    linkItem(Exit1, FileExit1, 12, ImageList1);
    linkItem(VQMorvishHelp1, HelpContents1, 9, ImageList1);
    linkItem(About1, HelpAbout1, -1, ImageList1);

    idle_ = std::make_unique<IdleProcessor>(StatusPanel0);
}

void TVQMorvishForm::ConnectHandlers() {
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
    ScriptSession = new TSession();
    ScriptDatabase = new TDatabase();

    // The listing empties the list before it asks the driver manager.
    cboDBAlias->clear();
    QStringList aliases;
    Sessions::Default().GetAliasNames(aliases);
    cboDBAlias->addItems(aliases);
    cboDBAlias->setCurrentIndex(-1);

    for (TMemo* pane : {memoAccessUpdate, memoOracleUpdate, memoSQLUpdate})
        pane->setGeometry(memoSQL->geometry());

    chkUpdateClick(this);

    for (TMemo* pane :
         {memoSQLUpdate, memoAccessUpdate, memoOracleUpdate, memoSQL, memoAccess, memoOracle})
        pane->Clear();
    SetScriptMemosReadOnly(true);
    setWindowTitle(kTitle);
    FLoadedDialect.clear();
}

void TVQMorvishForm::FormDestroy(QObject*) {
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
    gbxDatabase->setEnabled(!connected);
}

void TVQMorvishForm::ConnectDBClick(QObject*) {
    if (cboDBAlias->currentIndex() < 0) {
        ShowMessage(QStringLiteral("Please select database connection string"));
        cboDBAlias->setFocus();
        return;
    }
    try {
        ScriptSession->SetSessionName(QStringLiteral("VQDataTestSession"));
        ScriptSession->SetKeepConnections(true);
        ScriptSession->Open();
        ScriptDatabase->SetSessionName(ScriptSession->SessionName());
        ScriptDatabase->SetDatabaseName(cboDBAlias->currentText());
        ScriptDatabase->SetKeepConnection(true);
        ScriptDatabase->SetLoginPrompt(false);
        ScriptDatabase->Params().clear();
        ScriptDatabase->Params().append(QStringLiteral("PASSWORD=") + edtDBPassword->text());
        ScriptDatabase->Params().append(QStringLiteral("USER NAME=") + edtDBUserName->text());
        ScriptDatabase->Open();
    } catch (...) {
        // The driver's own text may echo connection details; the user gets one fixed line.
        ShowMessage(QStringLiteral("Unable to connect to the database"));
        try {
            ScriptDatabase->Close();
            ScriptSession->Close();
        } catch (...) {
        }
        return;
    }
    SetConnectedDisplay(true);
}

void TVQMorvishForm::DisconnectDBClick(QObject*) {
    try {
        ScriptDatabase->Close();
        ScriptSession->Close();
    } catch (...) {
    }
    SetConnectedDisplay(false);
}

// ---- script runs ----------------------------------------------------------------------

void TVQMorvishForm::ExecuteQuery(const QString& statement) {
    TQuery query;
    query.SetSessionName(ScriptSession->SessionName());
    query.SetDatabaseName(ScriptDatabase->DatabaseName());
    query.ClearSQL();
    query.AddSQL(statement);
    query.Prepare();
    query.ExecSQL();
}

void TVQMorvishForm::ExecuteStatement(const QString& statement) {
    const bool drop = ScriptReader::IsDropStatement(statement);
    if (!drop) memoOutput->Append(QStringLiteral("CMD> ") + statement);
    try {
        ExecuteQuery(statement);
    } catch (const EDatabaseError& e) {
        if (!drop) memoOutput->Append(e.Message());
    } catch (const std::exception& e) {
        memoOutput->Append(ExceptionMessage(e));
    }
}

const TVQMorvishForm::ScriptKind& TVQMorvishForm::SelectedKind() const {
    for (const ScriptKind& kind : kinds_)
        if (kind.button->isChecked()) return kind;
    return kinds_.back();
}

const TVQMorvishForm::ScriptKind* TVQMorvishForm::KindOfTag(const QString& tag) const {
    for (const ScriptKind& kind : kinds_)
        if (kind.tag == tag) return &kind;
    return nullptr;
}

void TVQMorvishForm::RunScript(TMemo* source, std::optional<std::int32_t> schemaVersion) {
    ScriptReader::Read(
        source->LineCount(), [source](int i) { return source->Line(i); }, schemaVersion,
        [this](const QString& statement) { ExecuteStatement(statement); });
    memoOutput->Append(QStringLiteral("Task Completed."));
}

void TVQMorvishForm::actNewExecute(QObject*) {
    memoOutput->Clear();
    RunScript(SelectedKind().createPane, std::nullopt);
}

void TVQMorvishForm::actUpdateExecute(QObject*) {
    // Cleared first: a run that cannot read the version ends here, and the pane must not show
    // an earlier run's lines as if they were this one's.
    memoOutput->Clear();
    auto openQuery = [](const QString& sql) {
        auto query = std::make_unique<TQuery>();
        query->SetSessionName(ScriptSession->SessionName());
        query->SetDatabaseName(ScriptDatabase->DatabaseName());
        query->ClearSQL();
        query->AddSQL(sql);
        query->Prepare();
        query->Open();
        return query;
    };
    // Freed before the walk: an open cursor would keep a SQLite database locked against the
    // script's own changes.
    const std::int32_t schemaVersion = [&openQuery]() -> std::int32_t {
        std::unique_ptr<TQuery> query;
        try {
            query = openQuery(QStringLiteral("SELECT MAX(VERSION) FROM VQ_VER"));
        } catch (const std::exception&) {
            // Only a database without the table is at version 0. A table that is there but
            // cannot be read (locked, no right to it, the connection gone) ends the run before
            // it sends anything, or blocks the database has would run again. The SQLite3 driver
            // gives nearly every failure one SQLSTATE, so the catalogue tells them apart.
            bool absent = false;
            try {
                absent = !ScriptDatabase->TableExists(QStringLiteral("VQ_VER"));
            } catch (const std::exception&) {
                // Nor can the catalogue be read: the query's own failure is the one to report.
            }
            if (!absent) throw;
            return 0;
        }
        if (query->Eof()) return 0;
        try {
            return query->FieldAsInteger(0);
        } catch (const std::exception&) {
            // A maximum of NULL (an empty table) is version 0, whatever the column's type: the
            // SQLite3 driver gives the maximum over no row as text, which reads as no integer.
            bool null = false;
            try {
                const auto count = openQuery(QStringLiteral("SELECT COUNT(VERSION) FROM VQ_VER"));
                null = !count->Eof() && count->FieldAsInteger(0) == 0;
            } catch (const std::exception&) {
                // The maximum's own failure is the one to report.
            }
            if (!null) throw;
            return 0;
        }
    }();
    RunScript(SelectedKind().updatePane, schemaVersion);
}

void TVQMorvishForm::actExecExecute(QObject* sender) {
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
    for (TMemo* pane :
         {memoAccess, memoSQL, memoOracle, memoAccessUpdate, memoSQLUpdate, memoOracleUpdate})
        pane->setVisible(false);
    MoveScriptToSelectedDialect();
    TMemo* pane = chkUpdate->isChecked() ? updatePane : createPane;
    pane->setVisible(true);
    pane->raise();
}

void TVQMorvishForm::rdoOracleClick(QObject*) {
    ShowKindPane(memoOracleUpdate, memoOracle);
}
void TVQMorvishForm::rdoAccessClick(QObject*) {
    ShowKindPane(memoAccessUpdate, memoAccess);
}
void TVQMorvishForm::rdoSQLClick(QObject*) {
    ShowKindPane(memoSQLUpdate, memoSQL);
}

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
    if (FLoadedDialect.isEmpty()) return;
    SetScriptMemosReadOnly(false);
    const bool update = chkUpdate->isChecked();
    const ScriptKind* from = KindOfTag(FLoadedDialect);
    TMemo* source = from ? from->Pane(update) : nullptr;
    if (source && !source->Text().isEmpty()) {
        source->SelectAll();
        // A clipboard that refuses the text leaves the script where it was.
        if (source->CutToClipboard()) {
            const ScriptKind& to = SelectedKind();
            to.Pane(update)->PasteFromClipboard();
            FLoadedDialect = to.tag;
        }
    }
    SetScriptMemosReadOnly(true);
}

// ---- file loading ---------------------------------------------------------------------

QString ScriptFolderFor(const QString& programFilePath, const QString& kindFolder) {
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
    if (!initialDir.isEmpty()) OpenDialogFile.InitialDir = initialDir;
    // Applied near the root as well: a missing file is refused by the dialog itself.
    OpenDialogFile.Options = TOpenDialog::ofFileMustExist;
    OpenDialogFile.Filter = QStringLiteral("Script File (*.sql)|*.sql");
    OpenDialogFile.Title = QStringLiteral("Select a Script File");
    if (!OpenDialogFile.Execute(this)) return;

    for (TMemo* pane :
         {memoSQLUpdate, memoAccessUpdate, memoOracleUpdate, memoSQL, memoAccess, memoOracle})
        pane->Clear();
    const QString path = OpenDialogFile.FileName;
    const QString upper = AsciiUpper(path);
    setWindowTitle(kTitle + QStringLiteral(" (") + upper + QStringLiteral(")"));
    chkUpdate->setChecked(upper.contains(QLatin1String("UPDATE")));

    const ScriptKind& kind = SelectedKind();
    TMemo* target = kind.Pane(chkUpdate->isChecked());
    try {
        target->LoadFromFile(path);
        FLoadedDialect = kind.tag;
    } catch (const std::exception& e) {
        ShowErrorBox(ExceptionMessage(e));
        target->Clear();
    }
}

// ---- program end and About ------------------------------------------------------------

void TVQMorvishForm::FileExit1Execute(QObject*) {
    close();
}

void TVQMorvishForm::HelpAbout1Execute(QObject*) {
    RunAboutBox(this, QCoreApplication::applicationFilePath());
}

// ---- settings -------------------------------------------------------------------------

QString DefaultPasswordFile() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/keldrow/keldrow.ini");
}

QString DefaultPassword() {
    const QString file = DefaultPasswordFile();
    struct stat st {};
    const QByteArray native = QFile::encodeName(file);
    if (::stat(native.constData(), &st) != 0) return {};
    // Like a password file of the database clients: ignored unless private to its owner.
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
        qWarning("keldrow: ignoring the default password in %s: others can read it",
                 native.constData());
        return {};
    }
    QSettings settings(file, QSettings::IniFormat);
    return settings.value(QStringLiteral("Connection/DefaultPassword")).toString();
}
