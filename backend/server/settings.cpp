/*
 * Fills Settings from the environment first and then from the command line, so a command-line
 * option overrides the same value taken from the environment. Arguments are read in order, and
 * each option takes its value from the argument after it. The first unknown option or out-of-range
 * number stops loading and returns an error text. The database connection and the JWT secret are
 * checked only after all arguments are read.
 */
#include "server/settings.h"

namespace backend {

std::optional<QString> Settings::load(const QStringList& arguments, Settings& out) {
    out.databaseConninfo = qgetenv("TALLOWYN_BACKEND_DATABASE");
    out.jwtSecret = qgetenv("TALLOWYN_JWT_SECRET");
    out.confirmEmail = qgetenv("TALLOWYN_CONFIRM_EMAIL") == "1";
    out.storageDir = QString::fromLocal8Bit(qgetenv("TALLOWYN_STORAGE_DIR"));
    out.pesapalSettingsFile = QString::fromLocal8Bit(qgetenv("TALLOWYN_PESAPAL_SETTINGS"));
    out.deno = QString::fromLocal8Bit(qgetenv("TALLOWYN_DENO"));
    if (out.deno.isEmpty()) out.deno = QStringLiteral(TALLOWYN_DEFAULT_DENO);
    out.functionsDir = QString::fromLocal8Bit(qgetenv("TALLOWYN_FUNCTIONS_DIR"));
    if (out.functionsDir.isEmpty()) out.functionsDir = QStringLiteral(TALLOWYN_DEFAULT_FUNCTIONS_DIR);
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString arg = arguments[i];
        // Moves i past the value. On error the target is left untouched. A missing value fails as
        // well, because value() returns an empty string past the end and toInt rejects it.
        auto next = [&](int& target, int min, int max) -> std::optional<QString> {
            bool ok = false;
            const int value = arguments.value(++i).toInt(&ok);
            // For example, "--jwt-expiry 5" fails with "--jwt-expiry needs a number from 10 to
            // 604800".
            if (!ok || value < min || value > max)
                return arg + " needs a number from " + QString::number(min) + " to " + QString::number(max);
            target = value;
            return std::nullopt;
        };
        std::optional<QString> error;
        if (arg == "--port") {
            int port = 0;
            // Read into an int so that values above 65535 fail the range check before narrowing to
            // quint16.
            error = next(port, 0, 65535);
            out.port = quint16(port);
        } else if (arg == "--database") {
            // Text options take the next argument unchecked; a trailing option with nothing after
            // it sets an empty value.
            out.databaseConninfo = arguments.value(++i).toUtf8();
        } else if (arg == "--confirm-email") {
            out.confirmEmail = true;
        } else if (arg == "--jwt-expiry") {
            error = next(out.jwtExpirySeconds, 10, 7 * 24 * 3600);
        } else if (arg == "--refresh-reuse-interval") {
            error = next(out.refreshReuseSeconds, 0, 3600);
        } else if (arg == "--password-cost") {
            error = next(out.passwordCostLog2, 10, 20);
        } else if (arg == "--max-body") {
            int mb = 0;
            error = next(mb, 1, 1024);
            // MiB to bytes; with --max-upload's limit of 4096 MiB the product is 2^32, which needs
            // the qint64.
            out.maxRestBody = qint64(mb) * 1024 * 1024;
        } else if (arg == "--storage-dir") {
            out.storageDir = arguments.value(++i);
        } else if (arg == "--statement-timeout") {
            int seconds = 0;
            error = next(seconds, 1, 3600);
            // Seconds to milliseconds; the largest, 3600 s, gives 3,600,000 ms, which fits an int.
            out.statementTimeoutMs = seconds * 1000;
        } else if (arg == "--head-timeout") {
            int seconds = 0;
            error = next(seconds, 1, 3600);
            out.headTimeoutMs = seconds * 1000;
        } else if (arg == "--idle-timeout") {
            int seconds = 0;
            error = next(seconds, 1, 3600);
            out.idleTimeoutMs = seconds * 1000;
        } else if (arg == "--max-connections-per-peer") {
            error = next(out.maxConnectionsPerPeer, 1, 100000);
        } else if (arg == "--pool-size") {
            error = next(out.poolSize, 1, 256);
        } else if (arg == "--threads") {
            error = next(out.threads, 1, 256);
        } else if (arg == "--sign-in-rate-limit") {
            error = next(out.signInRateLimit, 0, 1000000);
        } else if (arg == "--pesapal-port") {
            error = next(out.pesapalPort, 0, 65535);
        } else if (arg == "--deno") {
            out.deno = arguments.value(++i);
        } else if (arg == "--functions-dir") {
            out.functionsDir = arguments.value(++i);
        } else if (arg == "--max-upload") {
            int mb = 0;
            error = next(mb, 1, 4096);
            out.maxUploadBody = qint64(mb) * 1024 * 1024;
        } else {
            // Any argument that is not a known option, including a stray value, ends loading.
            return "unknown option " + arg;
        }
        if (error)
            return error;
    }
    // Checked after the loop, so --database can supply what the environment lacks.
    if (out.databaseConninfo.isEmpty())
        return QStringLiteral("no database: set TALLOWYN_BACKEND_DATABASE or pass --database");
    // The secret comes only from the environment, and fewer than 32 bytes is refused.
    if (out.jwtSecret.size() < 32)
        return QStringLiteral("TALLOWYN_JWT_SECRET must hold at least 32 characters");
    return std::nullopt;
}

} // namespace backend
