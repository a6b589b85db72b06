// Orvane: the Keldrow program entry.

#include "runner/Main.h"

#include <QApplication>

#include "common/CommonUnits.h"
#include "platform/ui/Dialogs.h"

int main(int argc, char* argv[]) {
    // The product family's values come first and go last, whatever the link order.
    InitializeCommonUnits();
    {
        QApplication application(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("Keldrow"));
        Application::SetTitle(QStringLiteral("Keldrow"));
        auto* window = new TVQMorvishForm();
        window->show();
        QApplication::exec();
        delete window;
    }
    FinalizeCommonUnits();
    return 0;
}
