/*
 * Assembles the HTTP server and the services behind it, and rate-limits sign-in attempts. start()
 * connects once to check the database, sets the server limits, then registers one route per
 * service prefix, each with a body plan, a check that can refuse the request, and a handler. Auth
 * and storage run on worker pools through onPool, REST runs on per-loop RestLoop slots driven by
 * coroutines, and functions answer from their runner. SignInLimiter keeps one token bucket per
 * peer address behind a mutex, and the destructor stops the pools before closing the server.
 */
#include "server/backend.h"

#include "server/crypto.h"
#include "server/gateway.h"

#include <QFile>
#include <QSettings>
#include <QThread>

#include <sys/resource.h>

namespace backend {

namespace {

// Sizes of the two worker pools; each worker carries its own database connection, reached as
// worker.db.
constexpr int kAuthWorkers = 2;
constexpr int kStorageWorkers = 4;

// Only sign-up and the password grant count against the limiter; refresh grants and other
// endpoints do not.
bool isSignIn(const HttpRequest& request) {
    if (request.method != "POST")
        return false;
    if (request.path == QLatin1String("/auth/v1/signup"))
        return true;
    return request.path == QLatin1String("/auth/v1/token") &&
           request.queryValue(QStringLiteral("grant_type")) == QLatin1String("password");
}

// The gateway in front of the functions: the project key and a valid JWT as
// bearer, except for the functions that outside services call without one
// (deployed without JWT verification on the hosted service).
std::optional<HttpResponse> checkFunctionCall(const HttpRequest& request, const QByteArray& secret) {
    // Functions named here need neither key nor JWT. For /functions/v1/name, section 3 is the
    // name, and requiring exactly three slashes limits the exemption to that path itself, so
    // /functions/v1/name/x still needs credentials.
    static const QStringList open{QStringLiteral("pesapal-ipn")};
    const QString name = request.path.section(QLatin1Char('/'), 3, 3);
    if (open.contains(name) && request.path.count(QLatin1Char('/')) == 3)
        return std::nullopt;
    if (auto refusal = checkApiKey(request, secret))
        return refusal;
    const QByteArray authorization = request.header("authorization");
    // Only the capitalised scheme is accepted here, and only verifyJwt's result is checked,
    // without the audience, user or session checks the auth service makes.
    if (!authorization.startsWith("Bearer "))
        return HttpResponse::json(401, R"({"code":401,"message":"Missing authorization header"})");
    if (!verifyJwt(authorization.mid(7).trimmed(), secret).ok())
        return HttpResponse::json(401, R"({"code":401,"message":"Invalid JWT"})");
    return std::nullopt;
}

} // namespace

// Each address starts with a full bucket of m_limit tokens that refills at m_limit per five
// minutes, and each sign-in takes one. With m_limit 30, perMs is 0.0001, so one token returns
// every 10 s: after 30 quick attempts the 31st is refused until 10 s have passed.
bool SignInLimiter::take(const QString& address) {
    // A limit of zero or below turns limiting off without taking the lock.
    if (m_limit <= 0)
        return true;
    std::lock_guard lock(m_mutex);
    // The clock starts on first use, and all bucket times are milliseconds since then.
    if (!m_clock.isValid())
        m_clock.start();
    const qint64 now = m_clock.elapsed();
    const double perMs = double(m_limit) / (5 * 60 * 1000);
    // Above 10000 addresses, a sweep drops those whose refill has reached the limit; a full bucket
    // and a missing one behave the same, so nothing changes for them.
    if (m_buckets.size() > 10000) {
        // Forget addresses whose bucket has filled up again.
        for (auto it = m_buckets.begin(); it != m_buckets.end();)
            it = it->tokens + double(now - it->at) * perMs >= m_limit ? m_buckets.erase(it) : std::next(it);
    }
    auto it = m_buckets.find(address);
    if (it == m_buckets.end())
        it = m_buckets.insert(address, {double(m_limit), now});
    // The refill is capped at the limit, so a long pause never builds more than one full bucket.
    it->tokens = std::min<double>(m_limit, it->tokens + double(now - it->at) * perMs);
    it->at = now;
    // Below one token the attempt is refused and nothing is taken.
    if (it->tokens < 1)
        return false;
    it->tokens -= 1;
    return true;
}

RestLoop::RestLoop(const Settings& settings, SharedSchema& schema, int connections) {
    for (int i = 0; i < connections; ++i) {
        m_slots.push_back(std::make_unique<Slot>(settings, schema));
        // Connected from the start, so no request waits for it; if the
        // database is not there yet, the first request connects.
        try {
            m_slots.back()->db.connection().ensureOpen();
        } catch (const PgError&) {
        }
    }
}

// Setting m_closing stops each run() loop from taking queued work, and clearing the queue destroys
// the waiting jobs without calling their responders.
RestLoop::~RestLoop() {
    // Requests in flight end (with an error nobody reads) before their
    // connections go.
    m_closing = true;
    m_waiting.clear();
    for (const auto& slot : m_slots)
        slot->db.close();
}

// The first free slot takes the job at once; when all are busy, it waits in arrival order for a
// running slot to pick it up.
void RestLoop::serve(HttpRequest request, std::shared_ptr<PgCancelToken> cancel, HttpServer::Responder reply) {
    Waiting job{std::move(request), std::move(cancel), std::move(reply)};
    for (const auto& slot : m_slots) {
        if (!slot->busy && !m_closing) {
            slot->busy = true;
            run(*slot, std::move(job)); // runs until its first wait, then on the loop's turns
            return;
        }
    }
    m_waiting.push_back(std::move(job));
}

// A slot handles one job at a time and, after replying, takes the next queued job itself, so the
// queue is drained in arrival order by the slots already running.
QCoro::Task<> RestLoop::run(Slot& slot, Waiting job) {
    // Serves requests on this slot's connection until none waits.
    while (true) {
        HttpResponse response;
        // A cancelled job still gets a reply, an empty default response, so the responder is
        // called for every job that runs.
        if (!job.cancel->cancelled()) { // nobody waits for it otherwise
            try {
                PgCancelScope scope(slot.db.connection(), job.cancel);
                response = co_await slot.rest.handle(job.request);
            } catch (...) {
                response = HttpResponse::json(500, R"({"message":"Unexpected server failure"})");
            }
        }
        job.reply(std::move(response));
        slot.db.shedLargeBuffers();
        if (m_closing || m_waiting.empty())
            break;
        job = std::move(m_waiting.front());
        m_waiting.pop_front();
    }
    // busy is cleared only when the loop ends, so serve() never hands this slot a second job while
    // it is draining the queue.
    slot.busy = false;
}

Backend::Backend(Settings settings, QObject* parent)
    : QObject(parent), m_settings(std::move(settings)), m_signIns(m_settings.signInRateLimit) {}

Backend::~Backend() {
    // Workers finish what they run before the services they use go, and so
    // do the loops (their requests use the catalogue and the settings).
    m_storagePool.reset();
    m_authPool.reset();
    m_http.close();
}

QString Backend::pesapalUrl() const { return m_pesapal ? m_pesapal->baseUrl() : QString(); }
QString Backend::pesapalControlToken() const { return m_pesapal ? m_pesapal->controlToken() : QString(); }

QString Backend::url() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(port());
}

// Wraps a service call in a handler that moves the request into a pool job; an exception escaping
// the service rolls back the worker's connection and becomes a 500.
HttpServer::Handler Backend::onPool(WorkerPool<Worker>& pool,
                                    std::function<HttpResponse(Worker&, const HttpRequest&)> serve) {
    return [&pool, serve](HttpRequest request, std::shared_ptr<PgCancelToken> cancel, HttpServer::Responder reply) {
        pool.submit([request = std::move(request), cancel, reply, serve](Worker& worker) {
            HttpResponse response;
            if (!cancel->cancelled()) { // nobody waits for it otherwise
                try {
                    PgCancelScope scope(worker.db, cancel);
                    response = serve(worker, request);
                } catch (...) {
                    worker.db.rollbackQuietly();
                    response = HttpResponse::json(500, R"({"message":"Unexpected server failure"})");
                }
            }
            // An uploaded body the handler did not keep.
            if (!request.bodyFile.isEmpty())
                QFile::remove(request.bodyFile);
            reply(std::move(response));
        });
    };
}

bool Backend::start(QString* error) {
    // Many clients and their sockets: as many descriptors as we may have.
    rlimit files{};
    // Raises the soft descriptor limit to the hard one when it is lower.
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
    try {
        PgConnection db(m_settings.databaseConninfo);
        db.ensureOpen();
        if (m_settings.confirmEmail)
            db.pipeline({{"BEGIN", {}},
                         {"SELECT set_config('role', 'auth_admin', true)", {}},
                         {"UPDATE auth.settings SET confirm_email = true", {}},
                         {"COMMIT", {}}});
    } catch (const PgError& e) {
        *error = QStringLiteral("cannot connect to the database: ") + QString::fromUtf8(e.message);
        return false;
    }
    m_storageDir = m_settings.storageDir;
    if (m_storageDir.isEmpty()) {
        m_storageTemp = std::make_unique<QTemporaryDir>();
        m_storageDir = m_storageTemp->path();
    }
    HttpServer::Limits limits;
    limits.headTimeoutMs = m_settings.headTimeoutMs;
    limits.idleTimeoutMs = m_settings.idleTimeoutMs;
    limits.maxPerPeer = m_settings.maxConnectionsPerPeer;
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY)
        limits.maxConnections = int(std::max<rlim_t>(64, std::min<rlim_t>(files.rlim_cur - 128, 100000)));
    limits.spoolDir = m_storageDir + "/incoming";
    // The threads setting wins when positive; otherwise one loop per ideal thread, and at least
    // one.
    limits.loops = m_settings.threads > 0 ? m_settings.threads : std::max(1, QThread::idealThreadCount());
    m_http.setLimits(limits);
    // The REST connections in all, shared out between the loops.
    const int poolSize = m_settings.poolSize > 0 ? m_settings.poolSize
                                                 : std::clamp(2 * QThread::idealThreadCount(), 4, 16);
    const int perLoop = std::max(2, (poolSize + limits.loops - 1) / limits.loops);
    // Each loop builds its own RestLoop from this callback, reached later through
    // HttpServer::loopContext().
    m_http.setLoopSetup([this, perLoop] { return new RestLoop(m_settings, m_schema, perLoop); });
    if (!m_http.listen(m_settings.port)) {
        *error = QStringLiteral("cannot listen on 127.0.0.1:%1").arg(m_settings.port);
        return false;
    }

    // Payments and the issuer both use url(), which reads port(), so they come after listen().
    if (!startPayments(error))
        return false;
    // Becomes the iss claim of every access token the auth workers sign.
    const QString issuer = url() + "/auth/v1";
    // One factory serves both pools, so every worker carries both the auth and the storage
    // service.
    auto makeWorker = [this, issuer] {
        auto worker = std::make_unique<Worker>(m_settings, issuer, m_storageDir);
        // Connected from the start, so no request waits for it; if the
        // database is not there yet, the first request connects.
        try {
            worker->db.ensureOpen();
        } catch (const PgError&) {
        }
        return worker;
    };
    m_storagePool = std::make_unique<WorkerPool<Worker>>(kStorageWorkers, makeWorker);
    m_authPool = std::make_unique<WorkerPool<Worker>>(kAuthWorkers, makeWorker);

    const QByteArray secret = m_settings.jwtSecret;
    // Auth requests are checked for the project key and then, for sign-ins only, against the
    // per-peer limiter; a refused request is answered before it reaches a worker.
    m_http.route({"/auth/v1",
                  [this](const HttpRequest&) { return HttpServer::BodyPlan{m_settings.maxAuthBody, false}; },
                  [this, secret](const HttpRequest& request) -> std::optional<HttpResponse> {
                      if (auto refusal = checkApiKey(request, secret))
                          return refusal;
                      if (isSignIn(request) && !m_signIns.take(request.peer))
                          return AuthService::rateLimited(request);
                      return std::nullopt;
                  },
                  onPool(*m_authPool, [](Worker& w, const HttpRequest& r) { return w.auth.handle(r); })});
    // REST requests pass the key check and the REST head check, then run on the current loop's
    // RestLoop instead of a worker pool.
    m_http.route({"/rest/v1",
                  [this](const HttpRequest&) { return HttpServer::BodyPlan{m_settings.maxRestBody, false}; },
                  [secret](const HttpRequest& request) -> std::optional<HttpResponse> {
                      if (auto refusal = checkApiKey(request, secret))
                          return refusal;
                      return RestService::checkHead(request, secret);
                  },
                  [](HttpRequest request, std::shared_ptr<PgCancelToken> cancel, HttpServer::Responder reply) {
                      static_cast<RestLoop*>(HttpServer::loopContext())
                          ->serve(std::move(request), std::move(cancel), std::move(reply));
                  }});
    // Storage checks tokens itself: public objects are served without a key.
    m_http.route({"/storage/v1",
                  [this](const HttpRequest& request) { return StorageService::bodyPlan(request, m_settings); },
                  [this](const HttpRequest& request) { return StorageService::checkHead(request, m_settings); },
                  onPool(*m_storagePool, [](Worker& w, const HttpRequest& r) { return w.storage.handle(r); })});

    m_realtime = std::make_unique<RealtimeService>(m_settings);
    m_realtime->start();
    // Realtime takes the socket over after the key check and the realtime service's own upgrade
    // check.
    m_http.routeUpgrade(
        "/realtime/v1",
        [this, secret](const HttpRequest& r) -> std::optional<HttpResponse> {
            if (auto refusal = checkApiKey(r, secret))
                return refusal;
            return m_realtime->checkUpgrade(r);
        },
        [this](QTcpSocket* socket) { m_realtime->accept(socket); });
    // Functions answer from the relay's thread: a function waiting for the
    // payment gateway holds neither a worker nor the loop.
    if (!startFunctions(error))
        return false;
    // Function calls share the auth body-size limit.
    m_http.route({"/functions/v1",
                  [this](const HttpRequest&) { return HttpServer::BodyPlan{m_settings.maxAuthBody, false}; },
                  [secret](const HttpRequest& request) { return checkFunctionCall(request, secret); },
                  m_functions.handler()});
    // Any path outside the registered prefixes gets this 404.
    m_http.setFallback([](const HttpRequest&) {
        return HttpResponse::json(404, R"({"message":"no Route matched with those values"})");
    });
    return true;
}

// The merchant's settings (never printed) and the payment stand-in when
// asked for, which sends its payment notifications to the IPN function.
bool Backend::startPayments(QString* error) {
    PesapalMerchant standInMerchant;
    if (!m_settings.pesapalSettingsFile.isEmpty()) {
        QSettings file(m_settings.pesapalSettingsFile, QSettings::IniFormat);
        m_merchant.consumerKey = file.value("pesapal/consumer_key").toString().trimmed();
        m_merchant.consumerSecret = file.value("pesapal/consumer_secret").toString().trimmed();
        m_merchant.ipnId = file.value("pesapal/ipn_id").toString().trimmed();
        m_merchant.baseUrl = file.value("pesapal/base_url").toString().trimmed();
    }
    standInMerchant.consumerKey = m_merchant.consumerKey;
    standInMerchant.consumerSecret = m_merchant.consumerSecret;
    standInMerchant.ipnId = m_merchant.ipnId;
    standInMerchant.ipnUrl = url() + "/functions/v1/pesapal-ipn";
    if (m_settings.pesapalPort >= 0) {
        m_pesapal = std::make_unique<PesapalStandIn>(standInMerchant);
        if (!m_pesapal->start(quint16(m_settings.pesapalPort), error))
            return false;
        if (m_merchant.baseUrl.isEmpty())
            m_merchant.baseUrl = m_pesapal->baseUrl();
    }
    return true;
}

bool Backend::startFunctions(QString* error) {
    FunctionsRunner::Options options;
    options.deno = m_settings.deno;
    options.functionsDir = m_settings.functionsDir;
    options.hostScript = QStringLiteral(TALLOWYN_FUNCTIONS_HOST);
    options.backendUrl = url();
    // Both keys are derived from the JWT secret with a fixed role name each, and handed to the
    // functions runtime.
    options.anonKey = projectApiKey(m_settings.jwtSecret, QStringLiteral("anon"));
    options.serviceKey = projectApiKey(m_settings.jwtSecret, QStringLiteral("service_role"));
    options.merchant = m_merchant;
    return m_functions.start(options, error);
}

} // namespace backend
