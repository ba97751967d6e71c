// The entry point: start-up in its fixed order, then the root view.
#include "app/screen_registry.h"
#include "app/startup.h"
#include "app/tallowyn_app.h"
#include "platform/base/async.h"
#include "platform/base/clock.h"
#include "platform/base/console.h"
#include "platform/base/quit_signals.h"
#include "platform/objectdb/file_check.h"
#include "platform/ui/form_controls.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <memory>
#include <optional>

namespace {
QCoro::Task<void> startApplication(std::unique_ptr<TallowynApp>& root) {
    const QString notice = co_await runStartup(defaultStartupSteps());
    root = std::make_unique<TallowynApp>();
    root->show();
    showStartupNotice(root.get(), notice);
}
} // namespace

int main(int argc, char* argv[]) {
    // The child process that reads a database file before it is opened.
    if (const std::optional<int> status = objectdb::runFileCheckIfAsked(argc, argv)) return *status;
    base::keepSystemTimeZoneLoaded();

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tallowyn"));
    QApplication::setOrganizationName(QStringLiteral("tallowyn"));
    base::quitOnTerminationSignals();
    ui::installFormControls(app);
    installScreens();

    std::unique_ptr<TallowynApp> root;
    base::startDetached(startApplication(root), [](const QString& error) {
        // A failure outside the guarded block ends start-up with that error.
        base::consolePrint(QStringLiteral("❌ Start-up failed: ") + error);
        QMessageBox::critical(nullptr, QStringLiteral("Tallowyn"), QStringLiteral("Start-up failed: ") + error);
        QTimer::singleShot(0, [] { QApplication::exit(1); });
    });
    const int status = QApplication::exec();
    // Close in order while the application object still exists: the views
    // first, then the services under them.
    root.reset();
    shutdownServices();
    return status;
}
