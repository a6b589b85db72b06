// The window when the driver manager cannot list the data sources at creation.
//
// No real driver manager can be made to fail the listing on demand, so this program puts its
// own SQLDataSources and SQLDataSourcesW in front of unixODBC's: they report a failure, as the
// driver manager does when it cannot read its configuration.

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <QTest>

#include "platform/ui/Dialogs.h"
#include "runner/Main.h"
#include "tests/support/Modal.h"
#include "tests/support/Window.h"

extern "C" SQLRETURN SQL_API SQLDataSources(SQLHENV, SQLUSMALLINT, SQLCHAR*, SQLSMALLINT,
                                            SQLSMALLINT*, SQLCHAR*, SQLSMALLINT, SQLSMALLINT*) {
    return SQL_ERROR;
}

extern "C" SQLRETURN SQL_API SQLDataSourcesW(SQLHENV, SQLUSMALLINT, SQLWCHAR*, SQLSMALLINT,
                                             SQLSMALLINT*, SQLWCHAR*, SQLSMALLINT, SQLSMALLINT*) {
    return SQL_ERROR;
}

class TestAliasFailure : public QObject {
    Q_OBJECT
private slots:
    void windowOpensAsFarAsCreationGot() {
        Application::SetTitle(QStringLiteral("Keldrow"));
        std::unique_ptr<TVQMorvishForm> f;
        const SeenBox report =
            AnswerMessageBox([&] { f = std::make_unique<TVQMorvishForm>(); }, "OK");
        QVERIFY(report.shown);
        QCOMPARE(report.caption, QStringLiteral("Keldrow"));
        QCOMPARE(report.icon, QMessageBox::Critical);
        QVERIFY2(report.text.endsWith('.'), qPrintable(report.text));
        f->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.get()));

        QVERIFY(ScriptSession && ScriptDatabase);
        QCOMPARE(f->cboDBAlias->count(), 0);
        QCOMPARE(f->windowTitle(), QStringLiteral("Keldrow"));
        QCOMPARE(f->LoadedDialect(), QString());
        // The stored layout stands: the Oracle create-new pane shows although Update is ticked,
        // and the update panes keep their own places and take typing.
        QVERIFY(f->memoOracle->isVisibleTo(f->gbxPrimary));
        QVERIFY(!f->memoOracleUpdate->isVisibleTo(f->gbxPrimary));
        QVERIFY(f->chkUpdate->isChecked());
        QCOMPARE(f->memoAccessUpdate->geometry(), QRect(40, 40, 185, 89));
        QTest::mouseClick(f->rdoAccess, Qt::LeftButton);
        QVERIFY(f->memoAccessUpdate->isVisibleTo(f->gbxPrimary));
        QVERIFY(!f->memoAccessUpdate->ReadOnly());
        QTest::keyClicks(f->memoAccessUpdate, "typed");
        QCOMPARE(f->memoAccessUpdate->Text(), QStringLiteral("typed"));

        const SeenBox ask = steps::PressConnect(*f);
        QCOMPARE(ask.text, QStringLiteral("Please select database connection string"));
    }
};

QTEST_MAIN(TestAliasFailure)
#include "test_alias_failure.moc"
