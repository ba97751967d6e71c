/*
 * Stores secret texts under keys of one credential-store service, splitting a long text into
 * numbered part entries behind an index entry. Each public operation takes the busy flag through
 * acquire. It then does its reads, writes and removes one job at a time through run. It releases
 * the flag both on success and on every thrown exception, so no operation runs while another is
 * between its steps. Reading the entry under the key itself tells whether the key holds a plain
 * value or parts.
 */
#include "platform/supabase/session_store.h"

#include "platform/supabase/errors.h"

#include <QCoroSignal>
#include <qt6keychain/keychain.h>

#include <algorithm>
#include <memory>

namespace supa::detail {

namespace {
template <typename Job>
QCoro::Task<std::unique_ptr<Job>> run(std::unique_ptr<Job> job) {
    // The job must outlive its finished signal so its error and data can still be read; the
    // unique_ptr owns it instead.
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    // The awaiter is made before start, so a finished signal emitted right away is not missed.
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
    // This is a loop rather than a single wait because another waiter woken by the same idle
    // signal may take the flag first.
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

namespace {
// Index entries start with a control character no stored JSON text starts with.
const QString kIndexMark = QStringLiteral("\u0001parts:");
QString partKey(const QString& key, int n) { return key + QLatin1Char('.') + QString::number(n); }
} // namespace

std::optional<int> SecretStore::partCount(const std::optional<QString>& entry) {
    if (!entry || !entry->startsWith(kIndexMark)) return std::nullopt;
    bool ok = false;
    // Example: an index entry of the mark followed by "3" gives 3. A missing number, text after
    // the number, or 0 gives none, and the entry then counts as a plain value.
    const int n = entry->mid(kIndexMark.size()).toInt(&ok);
    if (!ok || n < 1) return std::nullopt;
    return n;
}

QCoro::Task<std::optional<QString>> SecretStore::readEntry(QString key) {
    auto job = std::make_unique<QKeychain::ReadPasswordJob>(m_service);
    job->setKey(key);
    job = co_await run(std::move(job));
    // A missing entry is an answer, not a failure; any other error throws.
    if (job->error() == QKeychain::EntryNotFound) co_return std::nullopt;
    if (job->error() != QKeychain::NoError) fail("read", *job);
    co_return job->textData();
}

QCoro::Task<void> SecretStore::writeEntry(QString key, QString value) {
    auto job = std::make_unique<QKeychain::WritePasswordJob>(m_service);
    job->setKey(key);
    job->setTextData(value);
    job = co_await run(std::move(job));
    if (job->error() != QKeychain::NoError) fail("write", *job);
}

QCoro::Task<void> SecretStore::removeEntry(QString key) {
    auto job = std::make_unique<QKeychain::DeletePasswordJob>(m_service);
    job->setKey(key);
    job = co_await run(std::move(job));
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound) fail("remove", *job);
}

QCoro::Task<std::optional<QString>> SecretStore::read(QString key) {
    co_await acquire();
    std::optional<QString> result;
    try {
        result = co_await readEntry(key);
        if (const auto parts = partCount(result)) {
            QString joined;
            for (int n = 1; n <= *parts; ++n) {
                const std::optional<QString> part = co_await readEntry(partKey(key, n));
                // A missing part makes the whole read fail rather than return a truncated text.
                if (!part) throw SupabaseException(QStringLiteral("Credential store entry is incomplete"));
                joined += *part;
            }
            result = joined;
        }
    } catch (...) {
        release();
        throw;
    }
    release();
    co_return result;
}

QCoro::Task<void> SecretStore::write(QString key, QString value) {
    co_await acquire();
    try {
        // The old entry is read first to learn how many parts it left behind.
        const std::optional<QString> old = co_await readEntry(key);
        const std::optional<int> oldParts = partCount(old);
        int parts = 0;
        // A short text that starts with the index mark is still split, so no plain value is ever
        // read back as an index.
        if (value.size() <= kChunkChars && !value.startsWith(kIndexMark)) {
            co_await writeEntry(key, value);
        } else {
            // Parts first, the index last: a reader never finds an index
            // whose parts are not written yet.
            for (qsizetype pos = 0; pos < value.size();) {
                qsizetype length = std::min(kChunkChars, value.size() - pos);
                // Example: 2000 characters give parts of 800, 800 and 400 and an index naming 3.
                // If a part's last character is a high surrogate and more text follows, the part
                // ends one character earlier so a surrogate pair is never split across entries.
                if (pos + length < value.size() && value.at(pos + length - 1).isHighSurrogate()) --length;
                co_await writeEntry(partKey(key, ++parts), value.mid(pos, length));
                pos += length;
            }
            co_await writeEntry(key, kIndexMark + QString::number(parts));
        }
        // Old parts beyond the new count are removed only after the new value is written. Example:
        // 5 old parts and 3 new ones remove .4 and .5; a new plain value (parts 0) removes every
        // old part.
        for (int n = parts + 1; oldParts && n <= *oldParts; ++n) co_await removeEntry(partKey(key, n));
    } catch (...) {
        release();
        throw;
    }
    release();
}

QCoro::Task<void> SecretStore::remove(QString key) {
    co_await acquire();
    try {
        // The entry is read before removal because the index is the only record of how many parts
        // exist.
        const std::optional<QString> entry = co_await readEntry(key);
        const std::optional<int> parts = partCount(entry);
        co_await removeEntry(key);
        for (int n = 1; parts && n <= *parts; ++n) co_await removeEntry(partKey(key, n));
    } catch (...) {
        release();
        throw;
    }
    release();
}

} // namespace supa::detail
