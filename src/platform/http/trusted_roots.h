#pragma once
// The system's trusted root certificates, read once per process on a worker
// thread. Reading the system store takes tens of milliseconds, so it is never
// done on the UI thread nor per request: `preload()` starts the one read, and
// `loaded()` gives its result once it is there. Until then a request keeps
// Qt's default configuration, whose TLS backend verifies against the same
// system roots (looked up as needed).

#include <QList>
#include <QSslCertificate>

#include <functional>
#include <optional>

namespace http {

class TrustedRoots {
public:
    // Starts the read on the global thread pool unless it has started already.
    static void preload();
    // The roots once read; none while the read runs or before it started.
    static std::optional<QList<QSslCertificate>> loaded();

    // Tests: replace the system store reader (called on the worker thread),
    // forget the result, and count the reads made since.
    using Reader = std::function<QList<QSslCertificate>()>;
    static void resetForTests(Reader reader = {});
    static int readsForTests();
};

} // namespace http
