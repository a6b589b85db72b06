// Script files that are broken or unusual: a line of a megabyte, random bytes, NUL bytes,
// text in Windows-1252 and UTF-8 outside ASCII, and paths that cannot be read. What the user
// sees, and that nothing else changed: panes, clipboard, the database, the window's use.

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>

#include "tests/support/Window.h"

using namespace steps;

namespace {

// unixODBC hands the SQLite3 driver, which has no wide-character entry points, the statement
// converted from UCS-2: a character outside the BMP becomes the low byte of its first
// surrogate and a NUL, which cuts the statement short there.
QString Reason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

QString AsciiUpper(QString text) {
    for (QChar& c : text)
        if (c >= u'a' && c <= u'z') c = QChar(c.unicode() - 'a' + 'A');
    return text;
}

// The code points of the strings in the table's column S, by ID, as the database itself
// counts them: what was stored, whatever the reading connection converts.
QString StoredCodePointsSql(bool pg, const QString& table) {
    const QString codePoint =
        pg ? QStringLiteral("ascii(substr(S, i, 1))") : QStringLiteral("unicode(substr(S, i, 1))");
    const QString numbers =
        pg ? QStringLiteral("generate_series(1, 300) AS n(i)")
           : QStringLiteral(
                 "(WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                 "WHERE i < 300) SELECT i FROM n) AS n");
    return QStringLiteral("SELECT ID, i, %1 FROM %2, %3 WHERE i <= length(S) ORDER BY ID, i")
        .arg(codePoint, table, numbers);
}

QString FromCodePoints(const QList<uint>& codePoints) {
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(codePoints.constData()),
                             codePoints.size());
}

}  // namespace

class TestBadFiles : public QObject {
    Q_OBJECT
    std::unique_ptr<TempOdbcIni> odbc_;
    QTemporaryDir dir_;
    std::unique_ptr<TVQMorvishForm> form_;
    int sources_ = 0;
    QStringList pgDatabases_;

    // A connection target of its own for one test: a new SQLite file, or a new database on
    // the PostgreSQL server. The steps that make one are true when its check connection works.
    struct Target {
        QString alias, user, password;
        std::unique_ptr<CheckConnection> check;
    };
    [[nodiscard]] bool Sqlite(Target& t) {
        t.alias = QStringLiteral("KeldrowBad%1").arg(++sources_);
        odbc_->AddSqlite(t.alias, QStringLiteral("SyncPragma=OFF"));
        return Checked([&] { t.check = std::make_unique<CheckConnection>(t.alias); });
    }
    [[nodiscard]] bool Postgres(const PgServer& pg, Target& t) {
        const QString name = "kt_bad_" + QUuid::createUuid().toString(QUuid::Id128).left(12);
        return Checked([&] {
            CheckConnection admin(QStringLiteral("KeldrowPgAdmin"), pg.user, pg.password);
            QVERIFY2(admin.Exec("CREATE DATABASE " + name), qPrintable(admin.LastError()));
            pgDatabases_ << name;
            t.alias = QStringLiteral("KeldrowPgBad%1").arg(++sources_);
            odbc_->AddPostgres(t.alias, pg, name);
            t.user = pg.user;
            t.password = pg.password;
            t.check = std::make_unique<CheckConnection>(t.alias, t.user, t.password);
        });
    }

    // A new window in form_, connected to the target.
    [[nodiscard]] bool ConnectForm(const Target& t) {
        return ConnectNewForm(form_, t.alias, t.user, t.password);
    }

    QString Path(const QString& name) { return dir_.filePath(name); }

private slots:
    void initTestCase() {
        odbc_ = WindowTestDataSources();
        QVERIFY(dir_.isValid());
    }
    void init() { QGuiApplication::clipboard()->setText(kSentinel); }
    void cleanup() { form_.reset(); }
    void cleanupTestCase() {
        const auto pg = TestPgServer();
        if (!pg || pgDatabases_.isEmpty()) return;
        CheckConnection admin(QStringLiteral("KeldrowPgAdmin"), pg->user, pg->password);
        for (const QString& name : pgDatabases_)
            admin.Exec("DROP DATABASE " + name + " WITH (FORCE)");
    }

    // A line of a megabyte: the pane keeps all of it, a run reads its first 4096 characters
    // only, so its ";" and the statement after it are never sent. With characters outside
    // the BMP the cut never splits one, so the database gets valid text.
    void megabyteLine_data() {
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("fill");  // repeated to fill the line
        QTest::addColumn<int>("kept");      // characters of the line a run reads
        for (const char* db : {"sqlite", "pg"}) {
            QTest::addRow("%s ASCII", db) << db << "x" << 4096;
            // 29 characters before the literal: unit 4096 would be the first half of a pair.
            QTest::addRow("%s outside the BMP at the cut", db)
                << db << QString::fromUtf8("😀") << 4095;
        }
    }
    void megabyteLine() {
        QFETCH(QString, database);
        QFETCH(QString, fill);
        QFETCH(int, kept);
        Target t;
        if (database == "pg") {
            REQUIRE_PG(pg);
            QVERIFY(Postgres(pg, t));
        } else {
            QVERIFY(Sqlite(t));
        }
        const QString head = QStringLiteral("INSERT INTO LONG_T VALUES ( '");
        QCOMPARE(head.size(), 29);
        const QString line =
            head + fill.repeated((1 << 20) / fill.size()) + "' ); DROP TABLE LONG_T;";
        const QString script = "CREATE TABLE LONG_T ( S TEXT );\n" + line + "\n' );\n";
        const QString path = WriteFile(Path("long_" + database + ".sql"), script.toUtf8());
        QVERIFY(ConnectForm(t));
        TVQMorvishForm& f = *form_;

        QVERIFY(OpenScript(f, path));
        QCOMPARE(f.memoOracle->Text(), script);
        QVERIFY(RunConfirmed(f));
        QCOMPARE(t.check->Rows("SELECT S FROM LONG_T"), QStringList{line.mid(29, kept - 29) + " "});
        const QString statement = line.left(kept) + " ' );";
        QVERIFY(CompareOutput(Lines(f.memoOutput), {"CMD> CREATE TABLE LONG_T ( S TEXT );",
                                                    "CMD> " + statement, "Task Completed."}));
        QCOMPARE(f.memoOracle->Text(), script);
    }

    // Random bytes (no NUL) are no UTF-8, so they are read as Windows-1252, every byte one
    // character; the run sends the garbage, reports the failures and completes.
    void randomBytes() {
        QByteArray bytes(256 * 1024, Qt::Uninitialized);
        QRandomGenerator random(20240611);
        for (char& b : bytes) b = static_cast<char>(1 + random.bounded(255));
        QVERIFY(!bytes.isValidUtf8());
        const QString path = WriteFile(Path("random.sql"), bytes);
        const QByteArray digest = FileDigest(path);
        Target t;
        QVERIFY(Sqlite(t));
        QVERIFY(t.check->Exec("CREATE TABLE KEEP_T ( A INT )"));
        QVERIFY(t.check->Exec("INSERT INTO KEEP_T VALUES ( 1 )"));
        const QStringList schema = t.check->Rows("SELECT name FROM sqlite_master ORDER BY name");
        QVERIFY(ConnectForm(t));
        TVQMorvishForm& f = *form_;

        QVERIFY(OpenScript(f, path));
        QString expected = QStringDecoder("windows-1252").decode(bytes);
        expected.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
        QCOMPARE(f.memoOracle->Text().size(), expected.size());
        QVERIFY(f.memoOracle->Text() == expected);

        QVERIFY(RunConfirmed(f));
        const QStringList out = Lines(f.memoOutput);
        QCOMPARE(out.value(out.size() - 1), QStringLiteral("Task Completed."));
        const auto echoes = std::count_if(out.begin(), out.end(),
                                          [](const QString& l) { return l.startsWith("CMD> "); });
        qInfo("random bytes: %lld lines, %lld statements echoed, %lld output lines",
              qlonglong(f.memoOracle->LineCount()), qlonglong(echoes), qlonglong(out.size()));
        QVERIFY(echoes > 100);
        QVERIFY2(out.size() - 1 - echoes > echoes / 2, "the garbage did not fail");
        QCOMPARE(t.check->Rows("SELECT name FROM sqlite_master ORDER BY name"), schema);
        QCOMPARE(t.check->Rows("SELECT A FROM KEEP_T"), QStringList{"1"});
        QCOMPARE(FileDigest(path), digest);
        QCOMPARE(Clipboard(), kSentinel);
        QVERIFY(ExpectWindowWorks(f, dir_.path(), *t.check));
    }

    // A NUL ends the text: nothing after it reaches the pane or the database, and what
    // follows it does not decide how the text before it is decoded.
    void nulBytes_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");  // what the pane holds
        QTest::addColumn<QStringList>("tables");
        const QByteArray a = "CREATE TABLE NUL_A ( A INT );\n";
        const QByteArray b = "CREATE TABLE NUL_B ( A INT );\n";
        QTest::newRow("between statements") << a + '\0' + b << QString(a) << QStringList{"NUL_A"};
        QTest::newRow("inside a statement")
            << a + QByteArrayLiteral("CREATE TABLE NUL_B\0 ( A INT );\n")
            << QString(a + "CREATE TABLE NUL_B") << QStringList{"NUL_A"};
        QTest::newRow("first byte") << '\0' + a << QString() << QStringList{};
        QByteArray utf16 = "\xFF\xFE";
        for (char c : a) utf16 += QByteArray(1, c) + '\0';
        QTest::newRow("UTF-16 file") << utf16 << QString::fromUtf8("ÿþC") << QStringList{};
        QTest::newRow("invalid bytes only after the NUL")
            << "-- caf\xC3\xA9\n" + a + '\0' + "\xFF\xFE junk" << QString::fromUtf8("-- café\n") + a
            << QStringList{"NUL_A"};
    }
    void nulBytes() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QFETCH(QStringList, tables);
        Target t;
        QVERIFY(Sqlite(t));
        QVERIFY(ConnectForm(t));
        TVQMorvishForm& f = *form_;
        const QString path = WriteFile(Path(QStringLiteral("nul%1.sql").arg(sources_)), bytes);
        QVERIFY(OpenScript(f, path));
        QCOMPARE(f.memoOracle->Text(), text);
        QCOMPARE(f.LoadedDialect(), QStringLiteral("ORACLE"));
        QVERIFY(RunConfirmed(f));
        QStringList expected;
        for (const QString& table : tables)
            expected << "CMD> CREATE TABLE " + table + " ( A INT );";
        QVERIFY(CompareOutput(Lines(f.memoOutput), expected << "Task Completed."));
        QCOMPARE(t.check->Rows("SELECT name FROM sqlite_master ORDER BY name"), tables);
    }

    // Text outside ASCII in string literals reaches both databases unchanged, code point for
    // code point, from a UTF-8 file and from a Windows-1252 one.
    void nonAsciiLiterals_data() {
        QTest::addColumn<QString>("database");
        QTest::addColumn<QList<QByteArray>>("literals");  // bytes between the quotes
        QTest::addColumn<QList<QList<uint>>>("codePoints");
        const QList<QByteArray> utf8{"caf\xC3\xA9 \xE2\x82\xAC \xC3\x9F",  // é € ß
                                     "\xE4\xB8\xAD\xE6\x96\x87",           // 中文
                                     // NBSP, NEL, BOM, line separator
                                     "\xC2\xA0\xC2\x85\xEF\xBB\xBF\xE2\x80\xA8"};
        const QList<QList<uint>> utf8Points{{'c', 'a', 'f', 0xE9, ' ', 0x20AC, ' ', 0xDF},
                                            {0x4E2D, 0x6587},
                                            {0xA0, 0x85, 0xFEFF, 0x2028}};
        const QList<QByteArray> astral{"\xF0\x9F\x98\x80", "\xF0\xA0\x80\x80"};  // 😀, 𠀀
        const QList<QList<uint>> astralPoints{{0x1F600}, {0x20000}};
        const QList<QByteArray> ansi{"caf\xE9 \x80 \xDF",     // é € ß
                                     "\x92\x93\x94\x96",      // ’ “ ” –
                                     "\x81\x8D\x8F\x90\x9D",  // no character in 1252
                                     "\xA0\xFF\xC6"};         // NBSP ÿ Æ
        const QList<QList<uint>> ansiPoints{{'c', 'a', 'f', 0xE9, ' ', 0x20AC, ' ', 0xDF},
                                            {0x2019, 0x201C, 0x201D, 0x2013},
                                            {0x81, 0x8D, 0x8F, 0x90, 0x9D},
                                            {0xA0, 0xFF, 0xC6}};
        for (const char* db : {"sqlite", "pg"}) {
            QTest::addRow("%s UTF-8", db) << db << utf8 << utf8Points;
            QTest::addRow("%s UTF-8 outside the BMP", db) << db << astral << astralPoints;
            QTest::addRow("%s Windows-1252", db) << db << ansi << ansiPoints;
        }
    }
    void nonAsciiLiterals() {
        QFETCH(QString, database);
        QFETCH(QList<QByteArray>, literals);
        QFETCH(QList<QList<uint>>, codePoints);
        Target t;
        if (database == "pg") {
            REQUIRE_PG(pg);
            QVERIFY(Postgres(pg, t));
        } else {
            QVERIFY(Sqlite(t));
        }
        QByteArray script = "CREATE TABLE ENC_T ( ID INT, S VARCHAR(100) );\r\n";
        QStringList expected{"CMD> CREATE TABLE ENC_T ( ID INT, S VARCHAR(100) );"};
        QStringList rows, stored;
        for (int i = 0; i < literals.size(); ++i) {
            const QByteArray id = QByteArray::number(i + 1);
            script += "INSERT INTO ENC_T VALUES ( " + id + ", '" + literals[i] + "' );\r\n";
            const QString literal = FromCodePoints(codePoints[i]);
            expected << "CMD> INSERT INTO ENC_T VALUES ( " + id + ", '" + literal + "' );";
            rows << id + "|" + literal;
            for (int c = 0; c < codePoints[i].size(); ++c) {
                stored << QStringLiteral("%1|%2|%3").arg(i + 1).arg(c + 1).arg(codePoints[i][c]);
            }
        }
        expected << "Task Completed.";
        const QString path = WriteFile(Path(QStringLiteral("enc%1.sql").arg(sources_)), script);
        QVERIFY(ConnectForm(t));
        TVQMorvishForm& f = *form_;

        QVERIFY(OpenScript(f, path));
        QCOMPARE(f.memoOracle->LineCount(), literals.size() + 1);
        QVERIFY(RunConfirmed(f));
        QCOMPARE(t.check->Rows("SELECT ID, S FROM ENC_T ORDER BY ID"), rows);
        QCOMPARE(t.check->Rows(StoredCodePointsSql(database == "pg", "ENC_T")), stored);
        QVERIFY(CompareOutput(Lines(f.memoOutput), expected));
    }

    // Only CR and LF end a line. A character that a text widget takes for the end of a
    // paragraph must not split a comment line, or the text after it would run.
    void onlyCrAndLfEndLines_data() {
        QTest::addColumn<QByteArray>("separator");  // UTF-8
        QTest::newRow("paragraph separator U+2029") << QByteArray("\xE2\x80\xA9");
        QTest::newRow("frame marks U+FDD0 U+FDD1") << QByteArray("\xEF\xB7\x90\xEF\xB7\x91");
        QTest::newRow("line separator U+2028") << QByteArray("\xE2\x80\xA8");
        QTest::newRow("next line U+0085") << QByteArray("\xC2\x85");
        QTest::newRow("vertical tab, form feed") << QByteArray("\x0B\x0C");
    }
    void onlyCrAndLfEndLines() {
        QFETCH(QByteArray, separator);
        Target t;
        QVERIFY(Sqlite(t));
        QVERIFY(ConnectForm(t));
        TVQMorvishForm& f = *form_;
        const QByteArray script = "-- a remark" + separator + "CREATE TABLE SPLIT_T ( A INT );\n";
        const QString path = WriteFile(Path(QStringLiteral("sep%1.sql").arg(sources_)), script);
        QVERIFY(OpenScript(f, path));
        QVERIFY(RunConfirmed(f));
        QCOMPARE(Lines(f.memoOutput), QStringList{"Task Completed."});
        QCOMPARE(t.check->Rows("SELECT name FROM sqlite_master"), QStringList{});
        QCOMPARE(f.memoOracle->LineCount(), 1);
        QCOMPARE(f.memoOracle->Text(), QString::fromUtf8(script));
    }

    // A path that names no readable file, as the load gets it after the dialog: the error box
    // with the file's full path and the system's reason; the panes are empty, the earlier
    // script's tag, the clipboard, the output and the database stay, and the window works.
    void unreadablePath_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");  // "" for no error box
        QTest::newRow("a folder") << "folder"
                                  << "Cannot open file \"%1\". " + Reason(EISDIR);
        QTest::newRow("a path through a file") << "through-file"
                                               << "Cannot open file \"%1\". " + Reason(ENOTDIR);
        QTest::newRow("a symbolic link loop") << "loop"
                                              << "Cannot open file \"%1\". " + Reason(ELOOP);
        QTest::newRow("a link to nothing") << "dangling"
                                           << "Cannot open file \"%1\". " + Reason(ENOENT);
        QTest::newRow("no read permission") << "mode-000"
                                            << "Cannot open file \"%1\". " + Reason(EACCES);
        QTest::newRow("a read that fails") << "read-error"
                                           << "Cannot read file \"%1\". " + Reason(EIO);
        QTest::newRow("a FIFO without a writer: loads empty") << "fifo"
                                                              << "";
    }
    void unreadablePath() {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        const QString base = Path(kind);
        QDir().mkpath(base);
        QString path;
        if (kind == "folder") {
            path = base + "/script.sql";
            QVERIFY(QDir().mkpath(path));
        } else if (kind == "through-file") {
            QVERIFY(!WriteFile(base + "/plain.sql", "SELECT 1;\n").isEmpty());
            path = base + "/plain.sql/inner.sql";
        } else if (kind == "loop") {
            path = base + "/loop.sql";
            QVERIFY(QFile::link(path, path));
        } else if (kind == "dangling") {
            path = base + "/gone.sql";
            QVERIFY(QFile::link(base + "/never-there.sql", path));
        } else if (kind == "mode-000") {
            path = WriteFile(base + "/locked.sql", "SELECT 1;\n");
            QVERIFY(::chmod(QFile::encodeName(path).constData(), 0) == 0);
            if (::access(QFile::encodeName(path).constData(), R_OK) == 0)
                QSKIP("this user reads files whatever their mode (root)");
        } else if (kind == "read-error") {
            path = QStringLiteral("/proc/self/mem");  // reading its address 0 fails with EIO
        } else {
            path = base + "/pipe.sql";
            QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
        }

        Target t;
        QVERIFY(Sqlite(t));
        QVERIFY(ConnectForm(t));
        TVQMorvishForm& f = *form_;
        QVERIFY(OpenScript(f, WriteFile(Path("earlier-" + kind + ".sql"), "SELECT 1;\n")));
        QVERIFY(RunConfirmed(f));
        const QStringList output = Lines(f.memoOutput);
        const QStringList schema = t.check->Rows("SELECT name FROM sqlite_master ORDER BY name");

        SeenBox error;
        QVERIFY(OpenScript(f, path, &error, PathEntry::Forced));
        if (message.isEmpty()) {
            QVERIFY2(!error.shown, qPrintable(error.text));
            QCOMPARE(f.LoadedDialect(), QStringLiteral("ORACLE"));
        } else {
            QVERIFY(error.shown);
            QCOMPARE(error.caption, QStringLiteral("Error"));
            QCOMPARE(error.icon, QMessageBox::Critical);
            QCOMPARE(error.buttons, QStringList{"OK"});
            QCOMPARE(error.text, message.arg(path));
        }
        QCOMPARE(Holding(f), QStringList{});
        QCOMPARE(f.windowTitle(), "Keldrow (" + AsciiUpper(path) + ")");
        QCOMPARE(f.LoadedDialect(), QStringLiteral("ORACLE"));
        QCOMPARE(Lines(f.memoOutput), output);
        QCOMPARE(Clipboard(), kSentinel);
        QCOMPARE(t.check->Rows("SELECT name FROM sqlite_master ORDER BY name"), schema);
        // Another kind: nothing travels, the clipboard keeps the user's text.
        QTest::mouseClick(f.rdoAccess, Qt::LeftButton);
        QCOMPARE(Holding(f), QStringList{});
        QCOMPARE(Clipboard(), kSentinel);
        QVERIFY(ExpectWindowWorks(f, dir_.path(), *t.check));
    }
};

QTEST_MAIN(TestBadFiles)
#include "test_bad_files.moc"
