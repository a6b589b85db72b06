// The version reader against real executables that the build gives other resources, and
// against files that have none.

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "platform/base/Exception.h"
#include "platform/version/VersionInfo.h"

namespace {

// KELDROW_FIXTURE_DIR must be a string literal, because the preprocessor joins it with "/" at
// compile time; only the name is appended at run time.
QString Fixture(const char* name) {
    return QStringLiteral(KELDROW_FIXTURE_DIR "/") + name;
}

// The message of the reader's failure; empty when it read the file.
QString FailureOf(TStVersionInfo& info) {
    // Only FileVersion() runs inside the try, and only an Exception is turned into text. Anything
    // else thrown leaves this function and fails the test that called it.
    try {
        info.FileVersion();
    } catch (const Exception& e) {
        return e.Message();
    }
    return {};
}

}  // namespace

// QtTest runs the private slots in the order declared here and pairs each test with the slot of
// the same name plus _data. A renamed test therefore needs its _data slot renamed too.
class TestVersionInfo : public QObject {
    Q_OBJECT

private slots:
    void readsFirstTranslationUnchanged_data();
    void readsFirstTranslationUnchanged();
    void fixedNumbersOfTheProjectVersion();
    void failsWithClearMessage_data();
    void failsWithClearMessage();
    void readsOnceUntilFileNameChanges();
    void programResource();
};

// Each row streams its values in the order of the columns: file, file version, product version.
// The names must match those fetched by the test.
void TestVersionInfo::readsFirstTranslationUnchanged_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("fileVersion");
    QTest::addColumn<QString>("productVersion");
    QTest::newRow("project version") << Fixture("vres_standard") << "2.0.0.10"
                                     << "2.0";
    QTest::newRow("three parts") << Fixture("vres_three_parts") << "2.0.1"
                                 << "2.0";
    QTest::newRow("one part") << Fixture("vres_one_part") << "2"
                              << "2.0";
    // The text comes back whole: five parts are neither cut to four nor rejected.
    QTest::newRow("five parts") << Fixture("vres_five_parts") << "1.2.3.4.5"
                                << "2.0";
    QTest::newRow("empty fields") << Fixture("vres_empty_fields") << "2..."
                                  << "2.0";
    QTest::newRow("empty file version") << Fixture("vres_empty_file_version") << ""
                                        << "2.0";
    // A missing entry reads the same as an empty one, as the row above shows; neither is a
    // failure.
    QTest::newRow("no file version entry") << Fixture("vres_no_file_version") << ""
                                           << "2.0";
    QTest::newRow("empty product version") << Fixture("vres_empty_product") << "2.0.0.10"
                                           << "";
    QTest::newRow("blanks kept") << Fixture("vres_blanks") << " 2.0.0.10 "
                                 << " 2.0 ";
    // The table of the second translation is not the first translation's.
    QTest::newRow("first translation has no table") << Fixture("vres_other_first") << ""
                                                    << "";
}

void TestVersionInfo::readsFirstTranslationUnchanged() {
    QFETCH(QString, file);
    QFETCH(QString, fileVersion);
    QFETCH(QString, productVersion);
    TStVersionInfo info;
    info.SetFileName(file);
    QCOMPARE(info.FileVersion(), fileVersion);
    QCOMPARE(info.ProductVersion(), productVersion);
}

void TestVersionInfo::fixedNumbersOfTheProjectVersion() {
    TStVersionInfo info;
    info.SetFileName(Fixture("vres_standard"));
    QCOMPARE(info.FixedFileVersion(), QStringLiteral("2.0.0.10"));
    // The fixed product number has four parts although the product text of the same fixture is
    // "2.0", so neither can stand in for the other.
    QCOMPARE(info.FixedProductVersion(), QStringLiteral("2.0.0.10"));

    // A value holding "=" keeps it: only the first one ends the key.
    info.SetFileName(Fixture("vres_blanks"));
    QCOMPARE(info.Item(QStringLiteral("Comments")), QStringLiteral("a=b"));
}

void TestVersionInfo::failsWithClearMessage_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("message");  // %1 stands for the file

    // Static because the rows are used after this function returns; a local directory would be
    // deleted before the test opens its files.
    static QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString text = dir.filePath(QStringLiteral("notes.txt"));
    QFile notes(text);
    QVERIFY(notes.open(QIODevice::WriteOnly));
    // The line looks like a resource entry, yet the row below expects no version information: such
    // text in a plain file does not count.
    notes.write("FileVersion=2.0.0.10\n");
    notes.close();
    // The ELF header of a real program, cut off before its section headers.
    const QString truncated = dir.filePath(QStringLiteral("truncated"));
    QFile program(Fixture("vres_standard"));
    QVERIFY(program.open(QIODevice::ReadOnly));
    QFile cut(truncated);
    QVERIFY(cut.open(QIODevice::WriteOnly));
    cut.write(program.read(64));
    cut.close();

    QTest::newRow("program without resource")
        << Fixture("vres_none") << "%1 has no version information";
    QTest::newRow("text file") << text << "%1 has no version information";
    // With an empty name, %1 becomes nothing and the expected text is "Cannot open : No such file
    // or directory".
    QTest::newRow("empty name") << ""
                                << "Cannot open %1: No such file or directory";
    QTest::newRow("missing file") << dir.filePath(QStringLiteral("gone"))
                                  << "Cannot open %1: No such file or directory";
    QTest::newRow("folder") << dir.path() << "Cannot read %1: it is not a regular file";
    QTest::newRow("resource without translation list")
        << Fixture("vres_no_translation")
        << "The version information of %1 has no translation list";
    QTest::newRow("damaged resource")
        << Fixture("vres_damaged") << "The version information of %1 is damaged (line 2)";
    QTest::newRow("truncated program")
        << truncated << "Cannot read %1: its section headers are missing";
}

void TestVersionInfo::failsWithClearMessage() {
    QFETCH(QString, file);
    QFETCH(QString, message);
    TStVersionInfo info;
    // This call stands outside FailureOf, so the rows also require that setting a bad name does
    // not throw; the failure comes with the first request.
    info.SetFileName(file);
    const QString expected = message.arg(file);
    const QString failure = FailureOf(info);
    // Had the file been read after all, FailureOf would give an empty text, which matches no row.
    QCOMPARE(failure, expected);
    // Every request fails alike; none gives an empty text as if the entry were missing.
    QVERIFY_THROWS_EXCEPTION(Exception, info.ProductVersion());
}

void TestVersionInfo::readsOnceUntilFileNameChanges() {
    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("program"));
    QVERIFY(QFile::copy(Fixture("vres_five_parts"), copy));
    TStVersionInfo info;
    info.SetFileName(copy);
    QCOMPARE(info.FileVersion(), QStringLiteral("1.2.3.4.5"));

    // The file changes under it; the values read first stay.
    QVERIFY(QFile::remove(copy));
    // QFile::copy does not overwrite an existing file, so the old copy has to be removed first.
    QVERIFY(QFile::copy(Fixture("vres_empty_product"), copy));
    QCOMPARE(info.FileVersion(), QStringLiteral("1.2.3.4.5"));
    // The product version is first requested after the swap and still comes from the old file, so
    // the first request must have read all values, not just its own. A new read would give an
    // empty text here.
    QCOMPARE(info.ProductVersion(), QStringLiteral("2.0"));

    // The name is the same as before; setting it again is enough to drop the kept values.
    info.SetFileName(copy);
    QCOMPARE(info.FileVersion(), QStringLiteral("2.0.0.10"));
    QCOMPARE(info.ProductVersion(), QString());
}

void TestVersionInfo::programResource() {
#ifdef KELDROW_PROGRAM
    // The path is fixed at build time, but the program may not exist yet when the tests run; then
    // the test is skipped, not failed.
    if (!QFile::exists(QStringLiteral(KELDROW_PROGRAM))) QSKIP("the program is not built");
    TStVersionInfo info;
    info.SetFileName(QStringLiteral(KELDROW_PROGRAM));
    // These numbers are written out here, so a new project version needs this test changed along
    // with the rows for vres_standard.
    QCOMPARE(info.FileVersion(), QStringLiteral("2.0.0.10"));
    QCOMPARE(info.ProductVersion(), QStringLiteral("2.0"));
    QCOMPARE(info.FixedFileVersion(), QStringLiteral("2.0.0.10"));
#else
    QSKIP("this build has no program Orvane");
#endif
}

// This main creates a QCoreApplication, so the tests run without a display. The moc file is
// included after it because the Q_OBJECT class is declared in a source file, not a header.
QTEST_GUILESS_MAIN(TestVersionInfo)
#include "test_versioninfo.moc"
