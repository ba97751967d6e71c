/*
 * Runs the project's edge functions in a Deno child process and relays HTTP requests to it.
 * start() picks the function folders and launches Deno with a fresh environment and narrow
 * permissions. It reads Deno's output until a port appears, then creates the Relay on a thread of
 * its own. handler() must be taken after start() succeeds, since it captures the relay pointer as
 * it is at that moment. Each request is posted to the relay thread, forwarded over loopback with a
 * random shared token, and answered from there.
 */
#include "server/functions_runner.h"

#include "platform/base/console.h"
#include "server/crypto.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QProcessEnvironment>
#include <QThread>
#include <QUrl>

#include <csignal>
#include <deque>

#include <sys/prctl.h>

namespace backend {

namespace {

// Headers that belong to one connection, not to the request or answer.
bool hopByHop(const QByteArray& lowerName) {
    // Names are compared lowercase. The incoming x-functions-token is dropped and replaced by the
    // relay's own, and Deno's copy is kept out of answers, so a client can neither supply nor see
    // it.
    static const QList<QByteArray> names{"connection", "keep-alive", "transfer-encoding", "te", "trailer",
                                         "upgrade", "host", "content-length", "expect", "proxy-connection",
                                         "x-functions-token"};
    return names.contains(lowerName);
}

// `message` is pasted into the JSON unescaped, so it must be a literal with no quotes or
// backslashes.
HttpResponse failure(int status, const char* message) {
    return HttpResponse::json(status, QByteArray(R"({"message":")") + message + "\"}");
}

} // namespace

// Lives on its own thread: sends each request to Deno and answers when Deno
// does. Qt keeps at most six connections per host and access manager, so
// requests are spread over as many managers as needed.
class FunctionsRunner::Relay : public QObject {
public:
    Relay(quint16 port, QByteArray token) : m_port(port), m_token(std::move(token)) {}

    void forward(const HttpRequest& request, const HttpServer::Responder& reply) {
        QUrl url;
        url.setScheme(QStringLiteral("http"));
        url.setHost(QStringLiteral("127.0.0.1"));
        url.setPort(m_port);
        url.setPath(request.path, QUrl::DecodedMode);
        if (!request.rawQuery.isEmpty()) url.setQuery(QString::fromLatin1(request.rawQuery), QUrl::StrictMode);
        QNetworkRequest out(url);
        // Qt's transfer timeout fires when no bytes move for kFunctionTimeoutMs, not when the
        // whole exchange takes longer than that.
        out.setTransferTimeout(kFunctionTimeoutMs);
        for (const auto& [name, value] : request.headers)
            if (!hopByHop(name)) out.setRawHeader(name, value);
        out.setRawHeader("x-functions-token", m_token);

        Manager& manager = freeManager();
        ++manager.inFlight;
        QNetworkReply* answer = manager.nam->sendCustomRequest(out, request.method, request.body);
        // `manager` is captured by reference: deque entries keep their addresses as more are
        // pushed. Every callback runs on this thread, so inFlight needs no lock.
        QObject::connect(answer, &QNetworkReply::finished, this, [this, answer, &manager, reply] {
            --manager.inFlight;
            answer->deleteLater();
            const int status = answer->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            // Status 0 means no HTTP answer arrived. A cancel or timeout becomes 504; any other
            // failure, such as a refused connection after Deno stopped, becomes 502.
            if (status == 0) {
                const bool late = answer->error() == QNetworkReply::OperationCanceledError ||
                                  answer->error() == QNetworkReply::TimeoutError;
                reply(late ? failure(504, "The function did not answer in time")
                           : failure(502, "The functions are not running"));
                return;
            }
            HttpResponse response;
            response.status = status;
            for (const auto& [name, value] : answer->rawHeaderPairs())
                if (!hopByHop(name.toLower()) && name.toLower() != "date") response.setHeader(name, value);
            response.body = answer->readAll();
            reply(std::move(response));
        });
    }

private:
    struct Manager {
        QNetworkAccessManager* nam;
        int inFlight = 0;
    };
    // The first manager with fewer than six requests wins. With two managers each at six, a
    // thirteenth request creates a third. Only past 64 managers, 384 requests at once, does a
    // request wait in the least busy one.
    Manager& freeManager() {
        for (Manager& m : m_managers)
            if (m.inFlight < 6) return m;
        // Bounded: past this, requests queue in the least busy manager.
        if (m_managers.size() >= 64) {
            Manager* least = &m_managers.front();
            for (Manager& m : m_managers)
                if (m.inFlight < least->inFlight) least = &m;
            return *least;
        }
        auto* nam = new QNetworkAccessManager(this);
        nam->setProxy(QNetworkProxy::NoProxy);
        m_managers.push_back(Manager{nam, 0});
        return m_managers.back();
    }

    quint16 m_port;
    QByteArray m_token;
    std::deque<Manager> m_managers; // stable addresses
};

FunctionsRunner::FunctionsRunner() = default;

FunctionsRunner::~FunctionsRunner() {
    if (m_thread) {
        // The relay lives on m_thread, so it is deleted there. The blocking call waits for that
        // deletion before quit() stops the loop.
        QMetaObject::invokeMethod(m_relay, [relay = m_relay] { delete relay; }, Qt::BlockingQueuedConnection);
        m_thread->quit();
        m_thread->wait();
    }
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(3000)) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
    }
}

bool FunctionsRunner::start(const Options& options, QString* error) {
    const QDir folder(options.functionsDir);
    // Each subfolder that holds an index.ts and whose name does not start with an underscore is a
    // function, taken in name order.
    for (const QString& name : folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
        if (!name.startsWith(QLatin1Char('_')) && folder.exists(name + "/index.ts")) m_names << name;
    if (!QFileInfo(options.deno).isExecutable()) {
        *error = QStringLiteral("the functions need Deno (run scripts/install-deps, or set --deno): ") + options.deno;
        return false;
    }
    if (m_names.isEmpty() || !QFileInfo::exists(options.hostScript)) {
        *error = QStringLiteral("no functions in ") + options.functionsDir;
        return false;
    }
    if (!m_home.isValid()) {
        *error = QStringLiteral("cannot create a folder for Deno");
        return false;
    }

    // 32 random bytes, 43 characters of base64url. Deno receives it as TALLOWYN_FUNCTIONS_TOKEN,
    // and the relay sends it as x-functions-token on every request.
    const QByteArray token = base64Url(randomBytes(32));
    // A clean environment: nothing of this server's own settings (its JWT
    // secret above all) reaches the child.
    QProcessEnvironment env;
    env.insert(QStringLiteral("DENO_DIR"), m_home.path() + "/cache");
    env.insert(QStringLiteral("HOME"), m_home.path());
    env.insert(QStringLiteral("DENO_NO_UPDATE_CHECK"), QStringLiteral("1"));
    env.insert(QStringLiteral("NO_COLOR"), QStringLiteral("1"));
    const QList<QPair<QString, QString>> visible{
        {"SUPABASE_URL", options.backendUrl},
        {"SUPABASE_ANON_KEY", QString::fromLatin1(options.anonKey)},
        {"SUPABASE_SERVICE_ROLE_KEY", QString::fromLatin1(options.serviceKey)},
        {"PESAPAL_BASE_URL", options.merchant.baseUrl},
        {"PESAPAL_CONSUMER_KEY", options.merchant.consumerKey},
        {"PESAPAL_CONSUMER_SECRET", options.merchant.consumerSecret},
        {"PESAPAL_IPN_ID", options.merchant.ipnId},
        {"TALLOWYN_FUNCTIONS_TOKEN", QString::fromLatin1(token)},
    };
    // Each name put in the environment is also listed in --allow-env, so the child may read
    // exactly these variables.
    QStringList allowedEnv;
    for (const auto& [name, value] : visible) {
        env.insert(name, value);
        allowedEnv << name;
    }
    // Network access is limited to loopback and the payment gateway's host, with its port when the
    // URL names one.
    QStringList hosts{QStringLiteral("127.0.0.1"), QStringLiteral("localhost")};
    const QUrl gateway(options.merchant.baseUrl);
    if (!gateway.host().isEmpty())
        hosts << (gateway.port() > 0 ? gateway.host() + ':' + QString::number(gateway.port()) : gateway.host());

    m_process.setProcessEnvironment(env);
    // Deno ends with this server, however it ends.
    m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.setProgram(options.deno);
    // Reading is limited to the functions folder. The host script receives that folder, then each
    // function name.
    m_process.setArguments(QStringList{"run", "--no-prompt", "--no-remote", "--no-npm", "--no-config", "--no-lock",
                                       "--allow-net=" + hosts.join(','), "--allow-env=" + allowedEnv.join(','),
                                       "--allow-read=" + folder.absolutePath(), options.hostScript,
                                       folder.absolutePath()} +
                           m_names);
    m_process.start();
    if (!m_process.waitForStarted(10000)) {
        *error = QStringLiteral("cannot start Deno: ") + m_process.errorString();
        return false;
    }
    QByteArray output;
    quint16 port = 0;
    const QDeadlineTimer deadline(30000);
    while (port == 0) {
        // std::max keeps each wait at least 1 ms, since a remaining time of 0 would fail at once.
        // After 30 s, only output already arriving keeps the loop going.
        if (!m_process.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())))) {
            *error = QStringLiteral("the functions did not start: ") + QString::fromUtf8(output + m_process.readAll());
            return false;
        }
        output += m_process.readAll();
        for (const QByteArray& line : output.split('\n'))
            if (line.startsWith("FUNCTIONS_PORT=")) port = quint16(line.mid(15).trimmed().toUInt());
    }
    // What the functions print later (never a secret) goes to our console.
    QObject::connect(&m_process, &QProcess::readyRead, &m_process, [this] {
        while (m_process.canReadLine())
            base::consolePrint(QStringLiteral("functions: ") + QString::fromUtf8(m_process.readLine()).trimmed());
    });
    QObject::connect(&m_process, &QProcess::finished, &m_process, [](int code) {
        base::consolePrint(QStringLiteral("functions: Deno stopped (%1)").arg(code));
    });

    m_thread = std::make_unique<QThread>();
    m_thread->setObjectName(QStringLiteral("functions-relay"));
    m_thread->start();
    // Created on this thread, then moved. From then on, forward() and its replies run on the relay
    // thread.
    m_relay = new Relay(port, token);
    m_relay->moveToThread(m_thread.get());
    return true;
}

HttpServer::Handler FunctionsRunner::handler() {
    // The cancel token is ignored. A null relay, when start() failed or came after this call,
    // answers 503.
    return [relay = m_relay](HttpRequest request, std::shared_ptr<PgCancelToken>, HttpServer::Responder reply) {
        if (!relay) {
            reply(failure(503, "The functions are not running"));
            return;
        }
        // The request and responder are moved into the posted call, so `reply` runs on the relay
        // thread.
        QMetaObject::invokeMethod(relay, [relay, request = std::move(request), reply = std::move(reply)] {
            relay->forward(request, reply);
        });
    };
}

} // namespace backend
