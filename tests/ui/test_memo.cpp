// The text pane: line rules of loaded and appended text, load failures, clipboard moves.

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QtTest>

#include "platform/base/Exception.h"
#include "platform/base/ScriptFile.h"
#include "platform/ui/Memo.h"

namespace {

// Reads through LineCount and Line, the calls a reader of the pane uses, so a fault in either
// shows up here. Lines longer than TMemo::MaxLineLength come back cut.
QStringList Lines(const TMemo& memo) {
    QStringList lines;
    for (int i = 0; i < memo.LineCount(); ++i) lines << memo.Line(i);
    return lines;
}

// Replaces whatever the file held before. An empty result means that the open or the write failed,
// so callers test isEmpty() before they use the path.
QString WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) return {};
    return path;
}

// Gives the message of the exception, or an empty string when the load went through. Other
// exception types are not caught here and go on to the test runner.
QString LoadError(TMemo& memo, const QString& path) {
    try {
        memo.LoadFromFile(path);
    } catch (const Exception& e) {
        return e.Message();
    }
    return {};
}

// Root reads any file whatever its mode; without these two capabilities it is refused like
// anyone else. Effective capabilities are per thread and come back from the permitted set.
class WithoutFileOverride {
public:
    // If either system call fails, the thread keeps its capabilities and active_ stays false, so
    // the caller has to ask Active() before relying on the refusal.
    WithoutFileOverride() {
        if (::syscall(SYS_capget, &header_, saved_) != 0) return;
        __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
        // Version 3 of the interface spreads the capability bits over two structures of 32 bits
        // each. Both capabilities here have numbers below 32, so only element 0 changes. The
        // permitted set stays as it was, which is what lets the destructor raise the bits again.
        reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        active_ = ::syscall(SYS_capset, &header_, reduced) == 0;
    }
    // Puts back the saved sets only if the constructor lowered them. It runs on every way out of
    // the scope, including the return inside QSKIP.
    ~WithoutFileOverride() {
        if (active_) ::syscall(SYS_capset, &header_, saved_);
    }
    bool Active() const { return active_; }

private:
    // A pid of 0 means the calling thread, so the object has to be destroyed on the thread that
    // made it.
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved_[2]{};
    bool active_ = false;
};

}  // namespace

// QtTest runs the private slots in the order they are declared and calls a slot once per row of
// its _data partner. The temporary folder is shared by all of them, and so is the application's
// clipboard, so a test that checks the clipboard first puts its own content there. Each test
// builds its own panes.
class TestMemo : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;

private slots:
    void loadKeepsLineRules_data();
    void loadKeepsLineRules();
    void windows1252LosesNoByte();
    void lineIsCutAt4096_data();
    void lineIsCutAt4096();
    void appendMakesLines_data();
    void appendMakesLines();
    void longOutputKeepsEveryLine();
    void loadFailureKeepsPane_data();
    void loadFailureKeepsPane();
    void textOverCapacityFails();
    void cutMovesTextToClipboard();
    void cutAndPasteRefusedWhileReadOnly();
    void reservedCharactersTravelIntact();
    void pasteReplacesSelection_data();
    void pasteReplacesSelection();
    void userSelectsAndCopies();
    void keysEditOnlyAWritablePane_data();
    void keysEditOnlyAWritablePane();
    void viewFollowsAppendedLinesAtTheEnd();
    void longLineScrollsSideways();
};

void TestMemo::loadKeepsLineRules_data() {
    // Raw bytes rather than text, because rows hold NUL and sequences that are not valid UTF-8.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");  // the pane's lines joined by LF
    QTest::addColumn<int>("count");

    // The loader reads in pieces of ScriptReadChunk bytes; rows put breaks and sequences on
    // the first boundary.
    const QByteArray ones(ScriptReadChunk - 1, 'a');
    QTest::newRow("CR LF pairs") << QByteArray("a\r\nb\r\nc") << "a\nb\nc" << 3;
    QTest::newRow("lone CR") << QByteArray("a\rb\r") << "a\nb\n" << 2;
    QTest::newRow("lone LF") << QByteArray("a\nb") << "a\nb" << 2;
    // LF ends "a", then CR, which no LF follows, ends an empty line, and "b" is the third. Only
    // the order CR LF counts as one break.
    QTest::newRow("LF CR ends two lines") << QByteArray("a\n\rb") << "a\n\nb" << 3;
    // The first CR stands alone and ends "a"; the CR LF after it is one break that ends an empty
    // line. That makes three lines, not four.
    QTest::newRow("CR before CR LF") << QByteArray("a\r\r\nb") << "a\n\nb" << 3;
    // A break ends a line and does not start another, so the text keeps its LF while the count
    // stays at 1.
    QTest::newRow("final break not a line") << QByteArray("a\n") << "a\n" << 1;
    QTest::newRow("two final breaks") << QByteArray("a\n\n") << "a\n\n" << 2;
    QTest::newRow("only a break") << QByteArray("\r\n") << "\n" << 1;
    QTest::newRow("empty file") << QByteArray() << "" << 0;
    // The length is given because the constructor would otherwise stop at the NUL itself, and the
    // loader would never see the bytes behind it.
    QTest::newRow("NUL ends the text") << QByteArray("a\nb\0c\nd", 7) << "a\nb" << 2;
    QTest::newRow("NUL first") << QByteArray("\0a\n", 3) << "" << 0;
    QTest::newRow("UTF-8 byte-order mark kept")
        << QByteArray("\xEF\xBB\xBF-- x\n") << QStringLiteral(u"\uFEFF-- x\n") << 1;
    QTest::newRow("valid UTF-8") << QByteArray("Gr\xC3\xBC\xC3\x9F \xE2\x82\xAC \xF0\x9F\x98\x80")
                                 << QStringLiteral(u"Grüß € \U0001F600") << 1;
    // C3 BC alone would be "ü" in UTF-8, but FC on the next line is invalid there. The choice of
    // encoding holds for the whole file, so the first line reads "Ã¼", one character per byte.
    QTest::newRow("one invalid byte makes all Windows-1252")
        << QByteArray("\xC3\xBC\n\xFC") << QStringLiteral(u"Ã¼\nü") << 2;
    // The byte-order mark does not force UTF-8: the lone 80 is invalid, so the three mark bytes
    // turn into ordinary characters and 80 into the euro sign.
    QTest::newRow("mark in a Windows-1252 file")
        << QByteArray("\xEF\xBB\xBF\x80") << QStringLiteral(u"ï»¿€") << 1;
    QTest::newRow("tab and form feed stay") << QByteArray("\ta\x0C") << "\ta\x0C" << 1;
    QTest::newRow("no-break space stays") << QByteArray("a\xA0") << QStringLiteral(u"a\u00A0") << 1;
    // The CR is the last byte of the first chunk and the LF the first byte of the second. Treating
    // each chunk on its own would count two breaks and give three lines.
    QTest::newRow("CR LF across read chunks")
        << ones + "\r\nb" << QString::fromLatin1(ones) + "\nb" << 2;
    // E2 closes the first chunk and 82 AC opens the second; the decoder has to carry the open
    // sequence over instead of calling it invalid.
    QTest::newRow("UTF-8 sequence across read chunks")
        << ones + "\xE2\x82\xAC" << QString::fromLatin1(ones) + QChar(0x20AC) << 1;
    // The whole first chunk is valid UTF-8, so the decision for Windows-1252 can only fall once
    // the second chunk has been seen.
    QTest::newRow("invalid byte after the first chunk")
        << ones + "a\n\xFC" << QString::fromLatin1(ones) + "a\nü" << 2;
    // The literal is split because a hex escape takes in every hex digit that follows: "\xA9b" and
    // "\xBF1" would each be read as one escape.
    QTest::newRow("characters the text document reserves stay in their line")
        << QByteArray(
               "a\xE2\x80\xA9"
               "b\n\xEF\xB7\x90\xEF\xB7\x91\xEF\xA3\xBF"
               "1")
        << QStringLiteral(u"a\u2029b\n\uFDD0\uFDD1\uF8FF1") << 2;
    // A sequence that the end of the file cuts short counts as invalid, so E2 and 82 are read as
    // Windows-1252: "â" and the low quotation mark U+201A.
    QTest::newRow("cut sequence at the end")
        << QByteArray("a\xE2\x82") << QStringLiteral(u"a\u00E2\u201A") << 1;
}

void TestMemo::loadKeepsLineRules() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QFETCH(int, count);
    const QString path = WriteFile(dir_.filePath("rules.sql"), bytes);
    QVERIFY(!path.isEmpty());

    TMemo memo;
    // Earlier text must be gone after the load, and the read-only state must not stop the load,
    // since it holds back the user's edits only.
    memo.SetText(QStringLiteral("earlier\ntext"));
    memo.SetReadOnly(true);
    memo.LoadFromFile(path);
    QCOMPARE(memo.Text(), text);
    QCOMPARE(memo.LineCount(), count);
    // split gives one empty piece after a final LF and a single empty piece for empty text.
    // Dropping it turns "a\n\n" into two lines and "" into none, as the pane counts them.
    QStringList lines = text.split(u'\n');
    if (lines.last().isEmpty()) lines.removeLast();
    // Line cuts at this length while Text does not, so the expected lines need the same cut.
    for (QString& line : lines) line.truncate(TMemo::MaxLineLength);
    QCOMPARE(Lines(memo), lines);
    // Bytes in memory take the loader's path; pieces of a few bytes cut every break and
    // sequence somewhere.
    QCOMPARE(DecodeScriptBytes(bytes), text);
    for (const qsizetype chunk : {1, 2, 3, 5})
        QVERIFY2(DecodeScriptBytes(bytes, chunk) == text, qPrintable(QString::number(chunk)));
}

void TestMemo::windows1252LosesNoByte() {
    // Every byte but the two line breaks, and none valid UTF-8 with 0x80 to 0xFF among them.
    QByteArray bytes;
    // Starts at 1 because NUL would end the text.
    for (int b = 1; b < 256; ++b)
        if (b != '\n' && b != '\r') bytes += char(b);
    // The bytes from 0x80 up are not valid UTF-8 in this order, so the decoder falls back to
    // Windows-1252 and gives one character per byte.
    const QString text = DecodeScriptBytes(bytes);
    QCOMPARE(text.size(), bytes.size());
    // NUL, LF and CR are left out, so any byte above 0x0D sits three places before its own value:
    // 0x80 is at index 125.
    QCOMPARE(text.at(0x80 - 3), QChar(0x20AC));
    // Windows-1252 assigns no printable character to these five bytes. They map to the code points
    // of the same value, so encoding can give the bytes back.
    for (int undefined : {0x81, 0x8D, 0x8F, 0x90, 0x9D})
        QCOMPARE(text.at(undefined - 3), QChar(undefined));
    QCOMPARE(text.at(0x9F - 3), QChar(0x0178));
    QStringEncoder encoder("windows-1252");
    QCOMPARE(QByteArray(encoder(text)), bytes);
    QVERIFY(!encoder.hasError());
}

void TestMemo::lineIsCutAt4096_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("read");
    const QString full(4096, u'x');
    QTest::newRow("exactly 4096") << full << full;
    QTest::newRow("longer") << full + "; rest" << full;
    // The emoji takes two UTF-16 units, at indexes 4095 and 4096. A cut after 4096 units would
    // leave half a pair, so the line is read with 4095.
    QTest::newRow("pair on the cut not split")
        << QString(4095, u'x') + QStringLiteral(u"\U0001F600") << QString(4095, u'x');
}

void TestMemo::lineIsCutAt4096() {
    QFETCH(QString, line);
    QFETCH(QString, read);
    TMemo memo;
    // Puts the tested line at index 1, which shows that the limit counts from the start of the
    // line and not of the text.
    memo.Append(QStringLiteral("first"));
    memo.Append(line);
    QCOMPARE(memo.Line(1), read);
    QCOMPARE(memo.Text(), "first\n" + line + "\n");  // the pane itself keeps the whole line
}

void TestMemo::appendMakesLines_data() {
    QTest::addColumn<QString>("before");
    QTest::addColumn<QStringList>("appended");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("to an empty pane") << "" << QStringList{"CMD> a"} << QStringList{"CMD> a"};
    QTest::newRow("empty lines count") << "" << QStringList{"", ""} << QStringList{"", ""};
    QTest::newRow("breaks make lines")
        << "" << QStringList{"a\nb", "c\r\nd\re"} << QStringList{"a", "b", "c", "d", "e"};
    // Append ends the text it is given with a break of its own, so "a\n" yields "a" and an empty
    // line. This differs from loading, where a final break adds no line.
    QTest::newRow("trailing break adds an empty line")
        << "" << QStringList{"a\n", "b"} << QStringList{"a", "", "b"};
    // Append starts a new line even when the text before it has no final break; "y" is not joined
    // to "x".
    QTest::newRow("after text without final break")
        << "x" << QStringList{"y"} << QStringList{"x", "y"};
    QTest::newRow("after text with final break") << "x\n"
                                                 << QStringList{"y"} << QStringList{"x", "y"};
}

void TestMemo::appendMakesLines() {
    QFETCH(QString, before);
    QFETCH(QStringList, appended);
    QFETCH(QStringList, lines);
    TMemo memo;
    memo.SetText(before);
    // Append and Clear are the program's own calls and work on a read-only pane.
    memo.SetReadOnly(true);
    for (const QString& text : appended) memo.Append(text);
    QCOMPARE(Lines(memo), lines);
    memo.Clear();
    QCOMPARE(memo.LineCount(), 0);
}

void TestMemo::longOutputKeepsEveryLine() {
    // An output pane of a long run takes and gives back every line. The cost of its first and
    // last lines is printed; keldrow_pane_bench measures how it grows with the pane.
    TMemo memo;
    memo.resize(600, 300);
    memo.show();
    QVERIFY(QTest::qWaitForWindowExposed(&memo));
    const QString line = QStringLiteral("CMD> INSERT INTO VQ_T VALUES (1, 'some text');");
    constexpr int kBatch = 10000;
    bool linesRead = true;
    // Times kBatch appends together with reading the same lines back, from the newest to the
    // oldest. Events are processed every 1000 lines so the shown pane gets to update during the
    // run. The check is gathered in linesRead and verified once after the timing.
    auto batch = [&] {
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < kBatch; ++i) {
            memo.Append(line);
            if (i % 1000 == 0) QCoreApplication::processEvents();
        }
        for (int i = 0; i < kBatch; ++i)
            linesRead = linesRead && memo.Line(memo.LineCount() - 1 - i) == line;
        return clock.nsecsElapsed();
    };
    const qint64 first = batch();
    // One batch before and seven here make 80,000 lines, so the last batch measures a pane of that
    // size. With it there are nine batches.
    for (int i = 0; i < 7; ++i) batch();
    const qint64 last = batch();
    QVERIFY(linesRead);
    QCOMPARE(memo.LineCount(), 9 * kBatch);
    qInfo("per line: first %lld ns, after 80,000 lines %lld ns", first / kBatch, last / kBatch);
}

void TestMemo::loadFailureKeepsPane_data() {
    QTest::addColumn<QString>("path");  // relative to the temporary folder
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing file") << "missing.sql"
                                  << "No such file or directory";
    QTest::newRow("directory") << "folder"
                               << "Is a directory";
    // plain.sql is a regular file, so the system refuses to go through it as a folder.
    QTest::newRow("below a file") << "plain.sql/inner.sql"
                                  << "Not a directory";
    QTest::newRow("no read permission") << "locked.sql"
                                        << "Permission denied";
}

void TestMemo::loadFailureKeepsPane() {
    QFETCH(QString, path);
    QFETCH(QString, reason);
    QVERIFY(QDir(dir_.path()).mkpath("folder"));
    QVERIFY(!WriteFile(dir_.filePath("plain.sql"), "x").isEmpty());
    const QString locked = WriteFile(dir_.filePath("locked.sql"), "secret");
    QVERIFY(QFile::setPermissions(locked, {}));

    TMemo memo;
    // Text that a failed load must leave in place.
    memo.SetText(QStringLiteral("kept\n"));
    // A relative path is reported in full.
    const QString before = QDir::currentPath();
    // The loader gets the relative path while the expected message holds the absolute one, so the
    // working folder must be the temporary one during the load.
    QVERIFY(QDir::setCurrent(dir_.path()));
    QString message;
    // Only the row on permissions depends on who runs the test; the other errors reach root as
    // well.
    if (path == QLatin1String("locked.sql") && ::geteuid() == 0) {
        WithoutFileOverride guard;
        if (!guard.Active()) {
            // QSKIP returns from the function, so the working folder has to be put back first.
            QDir::setCurrent(before);
            QSKIP("running as root without the right to drop CAP_DAC_OVERRIDE");
        }
        message = LoadError(memo, path);
    } else {
        message = LoadError(memo, path);
    }
    // Comes before the comparisons, since a failing QCOMPARE returns at once and would leave the
    // later tests in the wrong folder.
    QDir::setCurrent(before);
    QCOMPARE(message,
             QStringLiteral("Cannot open file \"%1\". %2").arg(dir_.filePath(path), reason));
    QCOMPARE(memo.Text(), QStringLiteral("kept\n"));
}

void TestMemo::textOverCapacityFails() {
    // One character more than the pane takes, in lines, so the line breaks count as well.
    const QString path = dir_.filePath("huge.sql");
    {
        // The inner scope closes the file, which flushes its buffer before the pane loads it.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QByteArray block(ScriptReadChunk, 'x');
        // Each line has 99 characters and its break, at indexes 99, 199 and so on.
        for (qsizetype i = 99; i < block.size(); i += 100) block[i] = '\n';
        // Writes whole blocks and then only what is left, so the file ends up at exactly Capacity
        // + 1 bytes, each of them one character.
        for (qsizetype left = TMemo::Capacity + 1; left > 0; left -= block.size())
            QVERIFY(file.write(block.constData(), std::min(left, block.size())) > 0);
    }
    TMemo memo;
    memo.SetText(QStringLiteral("kept"));
    QCOMPARE(LoadError(memo, path), QStringLiteral("Text exceeds memo capacity"));
    QCOMPARE(memo.Text(), QStringLiteral("kept"));
    QFile::remove(path);
}

void TestMemo::cutMovesTextToClipboard() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText(QStringLiteral("the user's earlier content"));
    // Holds what a rich-text path could change: a tab, two spaces in a row, a no-break space and
    // an empty line. It has no final break, and the empty line counts, which makes the four lines
    // expected below.
    const QString script = QStringLiteral(u"DROP TABLE VQ_VER;\n\tCREATE  x\u00A0ü;\n\n-- end");

    TMemo source;
    TMemo target;
    source.SetText(script);
    source.SelectAll();
    QVERIFY(source.CutToClipboard());
    QCOMPARE(source.LineCount(), 0);
    QCOMPARE(clipboard->text(), script);

    target.PasteFromClipboard();
    QCOMPARE(target.Text(), script);
    QCOMPARE(target.LineCount(), 4);
    QCOMPARE(clipboard->text(), script);  // pasting leaves the clipboard as it was
}

void TestMemo::reservedCharactersTravelIntact() {
    // Qt's text classes use U+2029 and U+2028 as paragraph and line separators, but the pane's
    // line rules know only CR and LF. All of this must stay a single line.
    const QString line = QStringLiteral(u"-- a\u2029DROP\u2028 \uF8FF1\uF8FF\uF8FF \uFDD0\uFDD1");
    TMemo source;
    source.Append(line);
    QVERIFY(!source.grab().isNull());  // shown as one line, whatever the layout breaks at
    QCOMPARE(source.LineCount(), 1);
    QCOMPARE(source.Line(0), line);
    source.SelectAll();
    QVERIFY(source.CutToClipboard());
    // Append closed the line with LF, and the cut carries that break along. Pasted into the target
    // it ends the line without adding a second one.
    QCOMPARE(QGuiApplication::clipboard()->text(), line + u'\n');
    TMemo target;
    target.PasteFromClipboard();
    QCOMPARE(target.LineCount(), 1);
    QCOMPARE(target.Line(0), line);
}

void TestMemo::cutAndPasteRefusedWhileReadOnly() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText(QStringLiteral("earlier"));
    TMemo memo;
    memo.SetText(QStringLiteral("script"));
    memo.SetReadOnly(true);
    memo.SelectAll();
    // A refused cut returns false and must leave both the text and the clipboard alone. The paste
    // returns nothing, so only the text can show that it was refused.
    QVERIFY(!memo.CutToClipboard());
    memo.PasteFromClipboard();
    QCOMPARE(memo.Text(), QStringLiteral("script"));
    QCOMPARE(clipboard->text(), QStringLiteral("earlier"));
}

void TestMemo::pasteReplacesSelection_data() {
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<bool>("selectAll");
    QTest::addColumn<QString>("text");
    // With everything selected, an empty clipboard must not delete the selection.
    QTest::newRow("empty clipboard inserts nothing") << "" << true << "old";
    QTest::newRow("replaces the selection") << "new\nlines" << true << "new\nlines";
    // SetText leaves the caret at the start, so "X" lands before "old".
    QTest::newRow("inserts at the caret") << "X" << false << "Xold";
    QTest::newRow("CR breaks become lines") << "a\r\nb\rc" << true << "a\nb\nc";
}

void TestMemo::pasteReplacesSelection() {
    QFETCH(QString, clipboard);
    QFETCH(bool, selectAll);
    QFETCH(QString, text);
    if (clipboard.isEmpty())
        QGuiApplication::clipboard()->clear();
    else
        QGuiApplication::clipboard()->setText(clipboard);
    TMemo memo;
    memo.SetText(QStringLiteral("old"));
    if (selectAll) memo.SelectAll();
    memo.PasteFromClipboard();
    QCOMPARE(memo.Text(), text);
}

namespace {

// A shown pane in a font of fixed width, so places in the text map to points by arithmetic.
struct ShownMemo {
    // Sets up focus so that key events reach the pane. The window is not yet exposed when the
    // constructor returns; tests wait for that before they send input.
    ShownMemo() {
        memo.setFont(QFont(QStringLiteral("Liberation Mono"), 10));
        memo.resize(300, 160);
        memo.show();
        QApplication::setActiveWindow(&memo);
        memo.setFocus();
    }
    // Middle of the character boundary before `column` in block `row`, in the view's points.
    QPoint At(int row, int column) const {
        // Valid while the view is not scrolled. The point lies in the vertical middle of the row,
        // so rounding cannot move it into a neighbouring one.
        const QFontMetrics fm = memo.fontMetrics();
        return {4 + fm.horizontalAdvance(QString(column, u'x')),
                4 + fm.lineSpacing() * row + fm.lineSpacing() / 2};
    }
    TMemo memo;
};

}  // namespace

void TestMemo::userSelectsAndCopies() {
    ShownMemo shown;
    TMemo& memo = shown.memo;
    QVERIFY(QTest::qWaitForWindowExposed(&memo));
    memo.SetText(QStringLiteral("first line\nsecond line\nthird"));
    memo.SetReadOnly(true);
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText(QStringLiteral("earlier"));

    // A drag from inside the first line into the second selects across the break.
    QWidget* view = memo.viewport();
    // Column 6 of "first line" is just before "line", and column 6 of "second line" just after
    // "second", which gives "line\nsecond". Mouse events go to the viewport, keys to the pane
    // itself.
    QTest::mousePress(view, Qt::LeftButton, {}, shown.At(0, 6));
    QTest::mouseMove(view, shown.At(1, 6));
    QTest::mouseRelease(view, Qt::LeftButton, {}, shown.At(1, 6));
    QCOMPARE(memo.SelectedText(), QStringLiteral("line\nsecond"));
    QCOMPARE(clipboard->text(), QStringLiteral("earlier"));  // only a copy replaces it
    QTest::keyClick(&memo, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(clipboard->text(), QStringLiteral("line\nsecond"));

    // A double click takes the whole word under the pointer, here the entire third line.
    QTest::mouseDClick(view, Qt::LeftButton, {}, shown.At(2, 2));
    QCOMPARE(memo.SelectedText(), QStringLiteral("third"));
    QTest::keyClick(&memo, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&memo, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(clipboard->text(), memo.Text());
    // A read-only pane takes no cut either.
    QTest::keyClick(&memo, Qt::Key_X, Qt::ControlModifier);
    QCOMPARE(memo.Text(), QStringLiteral("first line\nsecond line\nthird"));

    // A screen reader gets the text and the read-only state.
    QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(&memo);
    // The interface must report the pane as a multi-line, read-only field and give the whole text
    // as its value, not just the visible part.
    QVERIFY(reader);
    QCOMPARE(reader->text(QAccessible::Value), memo.Text());
    QVERIFY(reader->state().readOnly && reader->state().multiLine);
}

void TestMemo::keysEditOnlyAWritablePane_data() {
    QTest::addColumn<QString>("before");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<QStringList>("keys");  // key sequences, or "=text" to type text
    QTest::addColumn<QString>("after");
    QTest::newRow("types at the caret") << "ab" << false << QStringList{"=X"} << "Xab";
    QTest::newRow("Enter breaks the line")
        << "ab" << false << QStringList{"Right", "Return"} << "a\nb";
    // Down and Home put the caret at the start of the second line, where Backspace removes the
    // break before it.
    QTest::newRow("Backspace joins lines")
        << "a\nb" << false << QStringList{"Down", "Home", "Backspace"} << "ab";
    // One Right passes both UTF-16 units of the emoji and one Backspace removes both; stopping
    // between them would leave half a pair before the "y".
    QTest::newRow("a pair moves and goes as one")
        << QStringLiteral(u"\U0001F600x") << false << QStringList{"Right", "Backspace", "=y"}
        << "yx";
    QTest::newRow("Delete takes the pair after the caret")
        << QStringLiteral(u"\U0001F600x") << false << QStringList{"Delete"} << "x";
    QTest::newRow("typing replaces the selection")
        << "abc" << false << QStringList{"Shift+Right", "Shift+Right", "=Z"} << "Zc";
    // End puts the caret at column 3, and Down keeps it there, so "!" follows "xyz". The caret is
    // now at column 4, but "q" has one character, so the next Down stops at its end and "?" gives
    // "q?".
    QTest::newRow("down keeps the column where the line reaches")
        << "abc\nxyz\nq" << false << QStringList{"End", "Down", "=!", "Down", "=?"}
        << "abc\nxyz!\nq?";
    // Return after "a" opens an empty second line with the caret on it. Two Downs lead to the
    // start of "c", and Backspace joins it to "b". This fails if the positions of later lines are
    // not moved along with the edit.
    QTest::newRow("lines after an edit move with it")
        << "a\nb\nc\nd" << false << QStringList{"Right", "Return", "Down", "Down", "Backspace"}
        << "a\n\nbc\nd";
    QTest::newRow("paste at the caret")
        << "ab" << false << QStringList{"End", "Ctrl+V"} << "abpasted";
    QTest::newRow("cut the selection")
        << "abc" << false << QStringList{"Shift+End", "Ctrl+X", "=k"} << "k";
    QTest::newRow("read-only takes nothing")
        << "ab" << true << QStringList{"=X", "Backspace", "Delete", "Return", "Ctrl+V", "Ctrl+X"}
        << "ab";
}

void TestMemo::keysEditOnlyAWritablePane() {
    QFETCH(QString, before);
    QFETCH(bool, readOnly);
    QFETCH(QStringList, keys);
    QFETCH(QString, after);
    QGuiApplication::clipboard()->setText(QStringLiteral("pasted"));
    ShownMemo shown;
    TMemo& memo = shown.memo;
    QVERIFY(QTest::qWaitForWindowExposed(&memo));
    memo.SetText(before);
    memo.SetReadOnly(readOnly);
    for (const QString& key : keys) {
        // Text goes in as typed characters; anything else is parsed as a key sequence such as
        // "Shift+End".
        if (key.startsWith(u'='))
            QTest::keyClicks(&memo, key.mid(1));
        else
            QTest::keySequence(&memo, QKeySequence(key));
    }
    QCOMPARE(memo.Text(), after);
    QStringList lines = after.split(u'\n');
    if (lines.last().isEmpty()) lines.removeLast();
    QCOMPARE(Lines(memo), lines);  // the lines as a run reads them, after the edits
    // The refused Ctrl+X must not have replaced the clipboard either.
    if (readOnly) QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("pasted"));
}

void TestMemo::viewFollowsAppendedLinesAtTheEnd() {
    ShownMemo shown;
    TMemo& memo = shown.memo;
    QVERIFY(QTest::qWaitForWindowExposed(&memo));
    QScrollBar* bar = memo.verticalScrollBar();
    // Far more lines than a pane 160 points high can show, so there is a range to scroll.
    for (int i = 0; i < 200; ++i) memo.Append(QStringLiteral("CMD> line %1").arg(i));
    QCoreApplication::processEvents();
    QVERIFY(bar->maximum() > 150);
    // The view was at the end when the lines came, so it has to be at the new end now.
    QCOMPARE(bar->value(), bar->maximum());
    // A reader who scrolled back keeps the place while more lines come.
    bar->setValue(10);
    for (int i = 0; i < 50; ++i) memo.Append(QStringLiteral("more"));
    QCoreApplication::processEvents();
    QCOMPARE(bar->value(), 10);
    QCOMPARE(memo.LineCount(), 250);
    // A cleared pane follows again, as the output pane does on the next run.
    memo.Clear();
    // The range must shrink at once, before any events are processed.
    QCOMPARE(bar->maximum(), 0);
    for (int i = 0; i < 100; ++i) memo.Append(QStringLiteral("next run"));
    QCoreApplication::processEvents();
    QVERIFY(bar->maximum() > 50);
    QCOMPARE(bar->value(), bar->maximum());
}

void TestMemo::longLineScrollsSideways() {
    ShownMemo shown;
    TMemo& memo = shown.memo;
    QVERIFY(QTest::qWaitForWindowExposed(&memo));
    memo.SetReadOnly(true);  // End then scrolls instead of moving a caret
    // The long line lies below the view, so it counts before it was ever shown.
    for (int i = 0; i < 100; ++i) memo.Append(QStringLiteral("short"));
    memo.Append(QString(500, u'w'));
    // Keeps the view on the short lines, so the range cannot come from painting the long one.
    memo.verticalScrollBar()->setValue(0);
    QCoreApplication::processEvents();
    const int wide = memo.fontMetrics().horizontalAdvance(QString(500, u'w'));
    QScrollBar* bar = memo.horizontalScrollBar();
    // The bar's maximum plus the visible width is the full width that can be reached; it may
    // exceed the text because of margins, but must not fall short of it.
    QVERIFY2(bar->maximum() + memo.viewport()->width() >= wide,
             qPrintable(QString::number(bar->maximum())));
    QTest::keyClick(&memo, Qt::Key_End);
    QCOMPARE(bar->value(), bar->maximum());
}

// Creates the QApplication that the widgets and the clipboard need, then runs the slots. The moc
// output is included below because the Q_OBJECT class is defined in a source file and not in a
// header.
QTEST_MAIN(TestMemo)
#include "test_memo.moc"
