// What the main window shows of its texts, as a user sees them: the masked password and the
// connection state in the status bar, whole, in the fonts installed.

#include <QFontMetrics>
#include <QImage>
#include <QLineEdit>
#include <QStatusBar>
#include <QTest>

#include "runner/Main.h"
#include "tests/support/OdbcFixture.h"
#include "tests/support/Window.h"

namespace {

// The password box as painted, next to a plain box beside it in the same group (so with the
// same style and sheets) showing `text`.
QImage Painted(QLineEdit* box) {
    box->clearFocus();  // no caret in the picture
    return box->grab().toImage();
}
QImage PaintedAsPlain(QLineEdit* box, const QString& text) {
    QLineEdit plain(box->parentWidget());
    plain.setGeometry(box->geometry());
    plain.setFont(box->font());
    plain.setText(text);
    plain.show();
    return Painted(&plain);
}

}  // namespace

class TestWindowDisplay : public QObject {
    Q_OBJECT
    std::unique_ptr<TempOdbcIni> odbc_;

private slots:
    void initTestCase() {
        odbc_ = steps::WindowTestDataSources();
        odbc_->AddSqlite(QStringLiteral("KeldrowLite"));
    }

    void passwordShowsStars_data() {
        QTest::addColumn<QString>("typed");
        QTest::newRow("letters and digits") << "s3cret";
        QTest::newRow("blank and punctuation") << "a b;*|";
        QTest::newRow("beyond ASCII") << QStringLiteral(u"pä€ß");
    }
    void passwordShowsStars() {
        QFETCH(QString, typed);
        auto f = steps::NewForm();
        QLineEdit* box = f->edtDBPassword;
        box->clear();
        // Key by key, each bearing its character, as a keyboard layout delivers them.
        for (const QChar c : typed)
            QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, QString(c), Qt::NoModifier);
        QCOMPARE(box->text(), typed);
        const QString stars(typed.size(), u'*');
        QCOMPARE(box->displayText(), stars);
        const QImage shown = Painted(box);
        QCOMPARE(shown, PaintedAsPlain(box, stars));
        QVERIFY(shown != PaintedAsPlain(box, QString(typed.size(), QChar(0x2022))));
        QVERIFY(shown != PaintedAsPlain(box, QString(typed.size(), QChar(0x25CF))));
    }

    void connectionStateFitsPanel() {
        auto f = steps::NewForm();
        QLabel* panel = f->StatusPanel1;
        auto expectWhole = [&](const QString& text) {
            QCOMPARE(panel->text(), text);
            const int needed = panel->fontMetrics().horizontalAdvance(text);
            QVERIFY2(needed <= panel->contentsRect().width(),
                     qPrintable(QStringLiteral("\"%1\" needs %2 pixels in %3, panel 1 has %4")
                                    .arg(text)
                                    .arg(needed)
                                    .arg(QFontInfo(panel->font()).family())
                                    .arg(panel->contentsRect().width())));
            QVERIFY(panel->sizeHint().width() <= panel->width());
        };
        // Panel 0 580 wide, panel 1 at least 50 and up to the right end of the bar.
        QCOMPARE(f->StatusPanel0->width(), 580);
        QVERIFY(panel->width() >= 50);
        QCOMPARE(panel->mapTo(f->StatusBar, QPoint(panel->width(), 0)).x(), f->StatusBar->width());
        QVERIFY(f->StatusPanel0->geometry().right() < panel->geometry().left());

        QVERIFY(!steps::Connect(*f, QStringLiteral("KeldrowLite")).shown);
        expectWhole(QStringLiteral("Database connected"));
        QTest::mouseClick(f->DisconnectDB, Qt::LeftButton);
        expectWhole(QStringLiteral("Database not connected"));
    }
};

QTEST_MAIN(TestWindowDisplay)
#include "test_window_display.moc"
