// Scripts far larger than any real schema script: a 100 MB file, one just past what a pane
// holds, and a million lines. Each is generated here, opened through File > Open and, where
// it loads, run on SQLite; times and peak memory are printed.

#include <QTemporaryDir>

#include "tests/support/Window.h"

using namespace steps;

namespace {

constexpr qsizetype kLine = 1024;  // bytes of each filler line, its LF included

QByteArray FillerLine(char fill) {
    QByteArray line = "-- " + QByteArray(kLine - 4, fill) + '\n';
    return line;
}

// Writes `lines` filler lines with a statement from `statementAt` after every `every` of
// them; returns false when the disk refused.
bool WriteFiller(QFile& file, qsizetype lines, qsizetype every,
                 const std::function<QByteArray(qsizetype)>& statementAt) {
    QByteArray chunk;
    chunk.reserve(1 << 22);
    for (qsizetype i = 1; i <= lines; ++i) {
        chunk += FillerLine(static_cast<char>('a' + i % 26));
        if (every > 0 && i % every == 0) chunk += statementAt(i / every);
        if (chunk.size() >= (1 << 22)) {
            if (file.write(chunk) != chunk.size()) return false;
            chunk.clear();
        }
    }
    return file.write(chunk) == chunk.size();
}

double Seconds(const QElapsedTimer& t) {
    return t.nsecsElapsed() / 1e9;
}

}  // namespace

class TestBigScripts : public QObject {
    Q_OBJECT
    std::unique_ptr<TempOdbcIni> odbc_;
    QTemporaryDir dir_;
    std::unique_ptr<TVQMorvishForm> form_;

private slots:
    void initTestCase() {
        odbc_ = std::make_unique<TempOdbcIni>();
        // Throw-away data: without synchronous writes a run costs its statements, not fsyncs.
        odbc_->AddSqlite(QStringLiteral("KeldrowBig"), QStringLiteral("SyncPragma=OFF"));
        Application::SetTitle(QStringLiteral("Keldrow"));
        QVERIFY(dir_.isValid());
    }
    void init() { QGuiApplication::clipboard()->setText(kSentinel); }
    void cleanup() { form_.reset(); }

    // 100 MB in 1 KB lines, one statement after every 1023 of them. It loads; selecting
    // another kind carries all of it to that kind's pane and puts it on the clipboard; the run
    // sends its statements.
    void hundredMegabytes() {
        const QString path = dir_.filePath("big.sql");
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.write("CREATE TABLE BIG_T ( N INT );\n") > 0);
            QVERIFY(WriteFiller(file, 100 * 1023, 1023, [](qsizetype k) {
                return "INSERT INTO BIG_T VALUES ( " + QByteArray::number(k) + " );\n";
            }));
        }
        const qint64 bytes = QFileInfo(path).size();
        QVERIFY(bytes >= 100'000'000);
        const QByteArray digest = FileDigest(path);
        QVERIFY(ConnectNewForm(form_, "KeldrowBig"));
        TVQMorvishForm& f = *form_;
        CheckConnection check(QStringLiteral("KeldrowBig"));
        const qint64 before = ResidentMiB();

        ResetPeakMemory();
        QElapsedTimer t;
        t.start();
        const bool opened = OpenScript(f, path);
        const double load = Seconds(t);
        const qint64 loadPeak = PeakMiB();
        QVERIFY(opened);
        QCOMPARE(Holding(f), QStringList{"memoOracle"});
        QCOMPARE(f.memoOracle->LineCount(), 1 + 100 * 1024);

        ResetPeakMemory();
        t.start();
        QTest::mouseClick(f.rdoSQL, Qt::LeftButton);
        const double move = Seconds(t);
        const qint64 movePeak = PeakMiB();
        QCOMPARE(Holding(f), QStringList{"memoSQL"});
        QCOMPARE(f.LoadedDialect(), QStringLiteral("SQL"));

        ResetPeakMemory();
        t.start();
        QVERIFY(RunConfirmed(f));
        const double run = Seconds(t);
        const qint64 runPeak = PeakMiB();
        qInfo(
            "100 MB script (%lld bytes, %d lines): open %.2f s, peak %lld MiB (from %lld MiB); "
            "move to another kind %.2f s, peak %lld MiB; run %.2f s, peak %lld MiB",
            bytes, f.memoSQL->LineCount(), load, loadPeak, before, move, movePeak, run, runPeak);

        QStringList expected{"CMD> CREATE TABLE BIG_T ( N INT );"};
        for (int k = 1; k <= 100; ++k)
            expected << QStringLiteral("CMD> INSERT INTO BIG_T VALUES ( %1 );").arg(k);
        expected << "Task Completed.";
        QVERIFY(CompareOutput(Lines(f.memoOutput), expected));
        QCOMPARE(check.Rows("SELECT COUNT(*), SUM(N) FROM BIG_T"), QStringList{"100|5050"});
        // Nothing of the script was lost on the way, in the pane or on the clipboard.
        QCOMPARE(QCryptographicHash::hash(f.memoSQL->Text().toLatin1(), QCryptographicHash::Sha256),
                 digest);
        QCOMPARE(Clipboard().size(), bytes);
        QCOMPARE(FileDigest(path), digest);
        QFile::remove(path);
        QVERIFY(loadPeak < 2048 && movePeak < 2048 && runPeak < 2048);
    }

    // One UTF-16 unit past what a pane takes: refused with the pane's own message, after an
    // earlier script was loaded; the window then works as before.
    void pastCapacityRefused() {
        const QString path = dir_.filePath("too_big.sql");
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(WriteFiller(file, TMemo::Capacity / kLine, 0, {}));
            QVERIFY(file.write("x") == 1);
        }
        QCOMPARE(QFileInfo(path).size(), TMemo::Capacity + 1);
        QVERIFY(ConnectNewForm(form_, "KeldrowBig"));
        TVQMorvishForm& f = *form_;
        CheckConnection check(QStringLiteral("KeldrowBig"));
        QVERIFY(OpenScript(f, WriteFile(dir_.filePath("earlier.sql"), "SELECT 1;\n")));
        QCOMPARE(f.LoadedDialect(), QStringLiteral("ORACLE"));
        const QStringList tables = check.Rows("SELECT name FROM sqlite_master ORDER BY name");

        ResetPeakMemory();
        QElapsedTimer t;
        t.start();
        SeenBox error;
        const bool opened = OpenScript(f, path, &error);
        const double load = Seconds(t);
        qInfo("script of %lld bytes refused in %.2f s, peak %lld MiB", TMemo::Capacity + 1, load,
              PeakMiB());
        QFile::remove(path);
        QVERIFY(opened);
        QVERIFY(error.shown);
        QCOMPARE(error.caption, QStringLiteral("Error"));
        QCOMPARE(error.icon, QMessageBox::Critical);
        QCOMPARE(error.text, QStringLiteral("Text exceeds memo capacity"));
        QCOMPARE(Holding(f), QStringList{});
        QCOMPARE(f.LoadedDialect(), QStringLiteral("ORACLE"));
        QCOMPARE(f.memoOutput->LineCount(), 0);
        QCOMPARE(Clipboard(), kSentinel);
        QCOMPARE(check.Rows("SELECT name FROM sqlite_master ORDER BY name"), tables);
        QVERIFY(ExpectWindowWorks(f, dir_.path(), check));
    }

    // A million short lines with CR LF breaks: blank, "GO" and comment lines, and 2,500
    // statements each spread over three lines with a comment among them.
    void millionLines() {
        const QString path = dir_.filePath("million.sql");
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            const QByteArray filler[] = {"-- note\r\n", "\r\n", "GO\r\n", "  \t \r\n", "go\r\n"};
            QByteArray chunk;
            for (int i = 0; i < 1'000'000; ++i) {
                const int k = i / 400 + 1;
                switch (i % 400) {
                    case 0:
                        chunk += "INSERT INTO MANY_T\r\n";
                        break;
                    case 1:
                        chunk += "   -- between the lines of one statement\r\n";
                        break;
                    case 2:
                        chunk += "\tVALUES ( " + QByteArray::number(k) + " );\r\n";
                        break;
                    default:
                        chunk += filler[i % 5];
                }
            }
            QVERIFY(file.write(chunk) == chunk.size());
        }
        QVERIFY(ConnectNewForm(form_, "KeldrowBig"));
        TVQMorvishForm& f = *form_;
        CheckConnection check(QStringLiteral("KeldrowBig"));
        QVERIFY(check.Exec("CREATE TABLE MANY_T ( N INT )"));

        QElapsedTimer t;
        t.start();
        QVERIFY(OpenScript(f, path));
        const double load = Seconds(t);
        QCOMPARE(f.memoOracle->LineCount(), 1'000'000);
        ResetPeakMemory();
        t.start();
        QVERIFY(RunConfirmed(f));
        const double run = Seconds(t);
        qInfo(
            "1,000,000-line script (%lld bytes): open %.2f s; run of 2,500 statements %.2f s, "
            "peak %lld MiB",
            QFileInfo(path).size(), load, run, PeakMiB());

        QStringList expected;
        for (int k = 1; k <= 2500; ++k)
            expected << QStringLiteral("CMD> INSERT INTO MANY_T VALUES ( %1 );").arg(k);
        expected << "Task Completed.";
        QVERIFY(CompareOutput(Lines(f.memoOutput), expected));
        QCOMPARE(check.Rows("SELECT COUNT(*), SUM(N) FROM MANY_T"), QStringList{"2500|3126250"});
    }
};

QTEST_MAIN(TestBigScripts)
#include "test_big_scripts.moc"
