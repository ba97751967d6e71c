#pragma once
// The server's settings, from the command line and the environment. Secrets
// come from the environment only, so they never show in a process listing.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace backend {

struct Settings {
    quint16 port = 54321;                 // --port (0 picks a free port)
    QByteArray databaseConninfo;          // TALLOWYN_BACKEND_DATABASE or --database
    QByteArray jwtSecret;                 // TALLOWYN_JWT_SECRET, at least 32 bytes
    bool confirmEmail = false;            // --confirm-email or TALLOWYN_CONFIRM_EMAIL=1
    int jwtExpirySeconds = 3600;          // --jwt-expiry
    int refreshReuseSeconds = 10;         // --refresh-reuse-interval
    int passwordCostLog2 = 15;            // --password-cost (log2 of scrypt's N)
    qint64 maxRestBody = 10 * 1024 * 1024; // --max-body
    qint64 maxAuthBody = 1024 * 1024;
    QString storageDir;                   // --storage-dir or TALLOWYN_STORAGE_DIR; empty: a temporary folder
    qint64 maxUploadBody = 200 * 1024 * 1024; // --max-upload (MiB)
    int statementTimeoutMs = 10000;       // --statement-timeout (s): the longest a request's statement runs
    int headTimeoutMs = 10000;            // --head-timeout (s): a started request head must arrive by then
    int idleTimeoutMs = 60000;            // --idle-timeout (s): idle keep-alive connections, stalled bodies
    int maxConnectionsPerPeer = 256;      // --max-connections-per-peer
    int poolSize = 0;                     // --pool-size: REST database connections in all, shared by the loops (0: by CPUs)
    int threads = 0;                      // --threads: event loops serving connections (0: one per core)
    int signInRateLimit = 30;             // --sign-in-rate-limit: sign-ups and sign-ins per 5 minutes and address (0: none)
    int pesapalPort = -1;                 // --pesapal-port: the payment stand-in's port (0 picks one); -1 none
    QString pesapalSettingsFile;          // TALLOWYN_PESAPAL_SETTINGS: an INI file with the merchant's
                                          // pesapal/consumer_key, consumer_secret, ipn_id and base_url
    QString deno;                         // --deno or TALLOWYN_DENO: the Deno that runs the functions
    QString functionsDir;                 // --functions-dir or TALLOWYN_FUNCTIONS_DIR: backend/functions

    // Fills the settings from `arguments` (without the program name) and the
    // environment; returns an error text when they are unusable.
    static std::optional<QString> load(const QStringList& arguments, Settings& out);
};

} // namespace backend
