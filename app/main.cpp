// Orvane: the Keldrow program entry.

#include "runner/Main.h"

#include <QApplication>
#include <QByteArray>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "common/CommonUnits.h"
#include "platform/ui/Dialogs.h"

namespace {

// Without a desktop session no platform plugin can start, and Qt then aborts with a core and
// a page of advice to reinstall. While the application object is built, Qt's messages are held
// back: a failed start becomes one line and exit code 1, a good one passes them on unchanged.
struct HeldMessage {
    QtMsgType type;
    QByteArray file;
    int line;
    QByteArray function;
    QByteArray category;
    QString text;
};

std::mutex heldLock;
std::vector<HeldMessage> held;

[[noreturn]] void EndWithoutDesktop() {
    QByteArray reason;
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        reason = "no display (set DISPLAY)";
    } else {
        // With a display named, Qt's own word on the plugin tells what went wrong.
        std::lock_guard lock(heldLock);
        for (const HeldMessage& message : held) {
            const bool complaint = message.type == QtWarningMsg || message.type == QtCriticalMsg;
            if (complaint && message.category.startsWith("qt.qpa")) {
                reason = message.text.section(QLatin1Char('\n'), 0, 0).toLocal8Bit();
                break;
            }
        }
        if (reason.isEmpty()) reason = "no Qt platform plugin could start";
    }
    std::fprintf(stderr, "Keldrow needs a desktop session: %s\n", reason.constData());
    std::fflush(stderr);
    std::_Exit(1);
}

void HoldMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg) EndWithoutDesktop();
    std::lock_guard lock(heldLock);
    held.push_back({type, context.file, context.line, context.function, context.category, text});
}

// Qt tells an absent file or category from an empty one.
const char* NullOrText(const QByteArray& text) {
    return text.isNull() ? nullptr : text.constData();
}

void PassHeldMessagesOn() {
    std::vector<HeldMessage> messages;
    {
        std::lock_guard lock(heldLock);
        messages.swap(held);
    }
    for (const HeldMessage& message : messages) {
        const QMessageLogContext context(NullOrText(message.file), message.line,
                                         NullOrText(message.function),
                                         NullOrText(message.category));
        qt_message_output(message.type, context, message.text);
    }
}

}  // namespace

int main(int argc, char* argv[]) {
    // The product family's values come first and go last, whatever the link order.
    InitializeCommonUnits();
    {
        const QtMessageHandler previousHandler = qInstallMessageHandler(HoldMessage);
        QApplication application(argc, argv);
        qInstallMessageHandler(previousHandler);
        PassHeldMessagesOn();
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
