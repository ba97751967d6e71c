#include "platform/supabase/session_store.h"

#include "platform/supabase/errors.h"

#include <QCoroSignal>
#include <qt6keychain/keychain.h>

#include <memory>

namespace supa::detail {

namespace {
template <typename Job>
QCoro::Task<std::unique_ptr<Job>> run(std::unique_ptr<Job> job) {
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    auto finished = qCoro(job.get(), &QKeychain::Job::finished);
    job->start();
    co_await std::move(finished);
    co_return job;
}

[[noreturn]] void fail(const char* what, const QKeychain::Job& job) {
    throw SupabaseException(QStringLiteral("Credential store %1 failed: %2")
                                .arg(QLatin1String(what), job.errorString()));
}
} // namespace

SecretStore::SecretStore(QString service, QObject* parent) : QObject(parent), m_service(std::move(service)) {}

QCoro::Task<void> SecretStore::acquire() {
    while (m_busy) {
        auto idle = qCoro(this, &SecretStore::idle);
        co_await idle;
    }
    m_busy = true;
}

void SecretStore::release() {
    m_busy = false;
    Q_EMIT idle();
}

QCoro::Task<std::optional<QString>> SecretStore::read(QString key) {
    co_await acquire();
    auto job = std::make_unique<QKeychain::ReadPasswordJob>(m_service);
    job->setKey(key);
    job = co_await run(std::move(job));
    release();
    if (job->error() == QKeychain::EntryNotFound) co_return std::nullopt;
    if (job->error() != QKeychain::NoError) fail("read", *job);
    co_return job->textData();
}

QCoro::Task<void> SecretStore::write(QString key, QString value) {
    co_await acquire();
    auto job = std::make_unique<QKeychain::WritePasswordJob>(m_service);
    job->setKey(key);
    job->setTextData(value);
    job = co_await run(std::move(job));
    release();
    if (job->error() != QKeychain::NoError) fail("write", *job);
}

QCoro::Task<void> SecretStore::remove(QString key) {
    co_await acquire();
    auto job = std::make_unique<QKeychain::DeletePasswordJob>(m_service);
    job->setKey(key);
    job = co_await run(std::move(job));
    release();
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound) fail("remove", *job);
}

} // namespace supa::detail
