#pragma once
// The start-up sequence, from a running QApplication to the root view.
//
// The services it opens are reached through StartupSteps, so the order, the
// guarded block and its console lines can be exercised with failing steps.
// defaultStartupSteps() binds the application's real services.

#include <QCoroTask>
#include <QString>

#include <functional>

class QWidget;
namespace objectdb {
class StorageUnavailable;
}

struct StartupSteps {
    // Step 2, unguarded: the media layer, once per process.
    std::function<void()> initializeMediaLayer;
    // The guarded block, in order.
    std::function<QCoro::Task<void>()> initializeBackend;
    QString localDatabaseName;
    std::function<QCoro::Task<void>()> initializeLocalDatabase;
    std::function<QCoro::Task<void>()> initializeConnectivity;
    // Registers the listener on the connectivity status stream.
    std::function<void(std::function<void(bool)>)> listenToConnectivity;
    // What the listener needs: whether a session exists, and starting a sync.
    std::function<bool()> hasSession;
    std::function<void()> startSync;
    // Step 5: the process-wide HTTP client factory.
    std::function<void()> installHttpOverrides;
};

StartupSteps defaultStartupSteps();

// Runs steps 2 to 5. Steps outside the guarded block propagate their errors;
// a failure inside it is printed as "❌ Initialization error: <error>" and the
// rest of the block is skipped. A local database that cannot be opened
// because the disk is full or the folder is read-only is not such a failure:
// start-up goes on without it. The caller then shows the root view and, when
// the returned notice is not empty, shows it (showStartupNotice).
QCoro::Task<QString> runStartup(StartupSteps steps);

// What the user reads when the local database could not be opened for lack
// of room or of write access: "Offline storage is unavailable: <reason>".
QString storageUnavailableNotice(const objectdb::StorageUnavailable& error);

// Shows start-up's notice in a message bar of the root view's window.
void showStartupNotice(QWidget* root, const QString& notice);

// Closes what start-up opened, once the event loop has ended: the
// connectivity monitor, then the local database (so that nothing of it is
// left for static destruction). The backend client stays until the process
// ends.
void shutdownServices();

// The start-up status listener: reacts to one connectivity status.
void onConnectivityStatus(bool online, const StartupSteps& steps);
