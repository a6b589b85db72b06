// The panes under volume, in the real main window on the offscreen platform:
//  - a script of 20,000 INSERT lines loaded into the script pane;
//  - a 50 MB script loaded into the script pane, and the create-new run that follows on SQLite;
//  - the output pane growing to 100,000 lines: the cost per line near 10k, 50k and 100k lines,
//    once as a run writes (the loop comes back every 1,000 lines) and once with the loop
//    coming back after every line (each line its own edit, scroll and paint).
//
//   keldrow_pane_bench [--rounds R] [--mb M]

#include <sys/resource.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/db/Database.h"
#include "runner/Main.h"
#include "tests/support/OdbcFixture.h"

namespace {

// Blocks of one 4,000-character comment line (under the 4096 cut), 64 comment lines of 100
// bytes and one INSERT, until the file reaches `bytes`: the volume is text the reader skips,
// the statements few enough (about 5,000 for 50 MiB) that the run takes a bounded time.
int WriteBigScript(const QString& path, qint64 bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return -1;
    const QByteArray longLine = "-- " + QByteArray(3997, 'L') + "\r\n";
    int statements = 0;
    qint64 written = 0;
    while (written < bytes) {
        QByteArray block = longLine;
        for (int i = 0; i < 64; ++i) {
            QByteArray line = QStringLiteral("-- comment %1 of block %2 ")
                                  .arg(i, 2, 10, QLatin1Char('0'))
                                  .arg(statements, 5, 10, QLatin1Char('0'))
                                  .toLatin1();
            line += QByteArray(98 - line.size(), '.') + "\r\n";
            block += line;
        }
        block += QStringLiteral("INSERT INTO BIG VALUES ( %1, 'row %1' );\r\n")
                     .arg(statements)
                     .toLatin1();
        ++statements;
        if (file.write(block) != block.size()) return -1;
        written += block.size();
    }
    return statements;
}

// A script as a person runs it: 20,000 INSERT lines ended by CR LF.
void TypicalScript(int rounds) {
    constexpr int kLines = 20000;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("typical.sql"));
    QFile file(path);
    QByteArray text;
    for (int i = 0; i < kLines; ++i)
        text +=
            QStringLiteral("INSERT INTO BENCH VALUES ( %1, 'station %1' );\r\n").arg(i).toUtf8();
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return;
    }
    file.close();

    // Short enough to be disturbed by the machine's load: many rounds, the best counts.
    const int tries = 10 * rounds;
    TVQMorvishForm form;
    form.show();
    form.rdoOracle->setChecked(true);
    form.chkUpdate->setChecked(false);
    QCoreApplication::processEvents();
    double best = 1e300;
    for (int round = 0; round < tries; ++round) {
        form.memoOracle->Clear();
        QCoreApplication::processEvents();
        QElapsedTimer clock;
        clock.start();
        form.memoOracle->LoadFromFile(path);
        QCoreApplication::processEvents();  // laid out and painted
        best = std::min(best, clock.nsecsElapsed() / 1e9);
    }
    if (form.memoOracle->LineCount() != kLines)
        std::fprintf(stderr, "the pane holds %d lines\n", form.memoOracle->LineCount());
    std::printf("\nScript of %d INSERT lines (%lld bytes, CR LF), best of %d\n", kLines,
                qlonglong(text.size()), tries);
    std::printf("| step | best |\n|---|---|\n");
    std::printf("| load into the script pane (read, decode, index, paint) | %.2f ms |\n",
                best * 1e3);
}

double PeakRssMb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024.0;
}

void BigScript(TempOdbcIni& odbc, int rounds, int megabytes) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.sql"));
    const int statements = WriteBigScript(path, qint64(megabytes) * 1024 * 1024);
    if (statements < 0) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return;
    }
    const QString dsn = QStringLiteral("BenchBig");
    odbc.AddSqlite(dsn, QStringLiteral("SyncPragma=OFF"));

    double bestLoad = 1e300, bestLines = 1e300, bestRun = 1e300;
    int lines = 0;
    for (int round = 0; round < rounds; ++round) {
        {
            CheckConnection check(dsn);
            check.Exec(QStringLiteral("DROP TABLE BIG"));
            check.Exec(QStringLiteral("CREATE TABLE BIG ( ID INT, NAME VARCHAR(40) )"));
        }
        TVQMorvishForm form;
        form.show();
        form.rdoOracle->setChecked(true);
        form.chkUpdate->setChecked(false);
        QCoreApplication::processEvents();
        form.cboDBAlias->setCurrentIndex(form.cboDBAlias->findText(dsn));
        form.ConnectDBClick(&form);
        if (!form.actExec->isEnabled()) {
            std::fprintf(stderr, "could not connect to %s\n", qPrintable(dsn));
            return;
        }

        QElapsedTimer clock;
        clock.start();
        form.memoOracle->LoadFromFile(path);
        QCoreApplication::processEvents();  // laid out and painted
        bestLoad = std::min(bestLoad, clock.nsecsElapsed() / 1e9);

        // What the run spends reading the pane's lines, apart from the statements.
        clock.restart();
        lines = form.memoOracle->LineCount();
        qint64 chars = 0;
        for (int i = 0; i < lines; ++i) chars += form.memoOracle->Line(i).size();
        bestLines = std::min(bestLines, clock.nsecsElapsed() / 1e9);

        clock.restart();
        form.actNewExecute(&form);
        QCoreApplication::processEvents();
        bestRun = std::min(bestRun, clock.nsecsElapsed() / 1e9);
        if (form.memoOutput->LineCount() != statements + 1)
            std::fprintf(stderr, "unexpected output: %d lines\n", form.memoOutput->LineCount());
        (void)chars;
    }
    std::printf(
        "\n%d MiB script (%lld bytes, %d lines: per block one 4,000-character comment "
        "line, 64 comment lines of 100 bytes, one INSERT; %d statements), SQLite "
        "SyncPragma=OFF, best of %d\n",
        megabytes, QFileInfo(path).size(), lines, statements, rounds);
    std::printf("| step | best |\n|---|---|\n");
    std::printf("| load into the script pane (read, decode, lay out, paint) | %.3f s |\n",
                bestLoad);
    std::printf("| reading every line of the pane (the run's share, alone) | %.3f s |\n",
                bestLines);
    std::printf("| create-new run of it (%d statements, output pane shown) | %.3f s |\n",
                statements, bestRun);
    std::printf("| peak resident memory of the process | %.0f MB |\n", PeakRssMb());
}

QString OutputLine(int i) {
    return QStringLiteral("CMD> INSERT INTO BENCH VALUES ( %1, 'station %1' );").arg(i);
}

// Seconds per line of each block of `block` lines as the pane grows to `total`. With the loop
// coming back after every line, only the three blocks before each of `marks` are written that
// way (each line is a repaint, too slow for all 100,000); the others grow the pane as a run
// does, and their entries are 0.
std::vector<double> Growth(int total, int block, bool loopEveryLine,
                           const std::vector<int>& marks) {
    TVQMorvishForm form;
    form.show();
    QCoreApplication::processEvents();
    TMemo* pane = form.memoOutput;
    pane->Clear();
    std::vector<double> perLine;
    QElapsedTimer clock;
    for (int from = 0; from < total; from += block) {
        const bool nearMark = std::any_of(marks.begin(), marks.end(), [&](int m) {
            return from + block <= m && from + 3 * block >= m;
        });
        const bool every = loopEveryLine && nearMark;
        clock.start();
        for (int i = from; i < from + block; ++i) {
            pane->Append(OutputLine(i));
            if (every) QCoreApplication::processEvents();
        }
        if (!every) QCoreApplication::processEvents();
        perLine.push_back(loopEveryLine && !every ? 0 : clock.nsecsElapsed() / 1e9 / block);
    }
    if (pane->LineCount() != total)
        std::fprintf(stderr, "output pane holds %d lines, expected %d\n", pane->LineCount(), total);
    return perLine;
}

void OutputPane(int rounds) {
    constexpr int kTotal = 100000;
    constexpr int kBlock = 1000;
    const std::vector<int> marks{10000, 50000, 100000};
    std::printf(
        "\nOutput pane growing to %d lines, cost per line (best of %d; each figure the "
        "median of the three blocks of %d lines ending at the mark)\n",
        kTotal, rounds, kBlock);
    std::printf(
        "| loop comes back | at 10k | at 50k | at 100k | 100k / 10k |\n|---|---|---|---|---|\n");
    for (const bool every : {false, true}) {
        std::vector<double> best;
        for (int round = 0; round < rounds; ++round) {
            const std::vector<double> r = Growth(kTotal, kBlock, every, marks);
            if (best.empty()) best = r;
            for (size_t i = 0; i < r.size(); ++i) best[i] = std::min(best[i], r[i]);
        }
        double at[3];
        for (int m = 0; m < 3; ++m) {
            const int last = marks[m] / kBlock - 1;
            double three[3] = {best[last - 2], best[last - 1], best[last]};
            std::sort(three, three + 3);
            at[m] = three[1];
        }
        std::printf("| %s | %.2f us | %.2f us | %.2f us | %.2f |\n",
                    every ? "after every line" : "every 1,000 lines (as in a run)", at[0] * 1e6,
                    at[1] * 1e6, at[2] * 1e6, at[2] / at[0]);
    }
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int rounds = 3;
    int megabytes = 50;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::max(1, std::atoi(argv[i + 1]));
        if (std::strcmp(argv[i], "--mb") == 0) megabytes = std::max(1, std::atoi(argv[i + 1]));
    }
    QApplication app(argc, argv);
    TempOdbcIni odbc;  // before the first window lists the aliases
    std::printf("%d cores\n", QThread::idealThreadCount());
    OutputPane(rounds);
    TypicalScript(rounds);
    BigScript(odbc, rounds, megabytes);
    return 0;
}
