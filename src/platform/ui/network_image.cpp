/*
 * Shows a picture from a web address, a bundled qrc resource or a local file, with a placeholder
 * while it loads and a fallback when there is none. Each NetworkImage turns its source into a
 * cache key and asks the process-wide ImageLoader. The loader answers from a size-limited memory
 * cache or runs one job per key: a download, then a decode on a worker thread. Views waiting on
 * the same key share that job and are called back through onProgress, onLoaded or onFailed; a view
 * that changes source or is destroyed cancels its interest, and a download nobody waits for is
 * aborted.
 */
#include "platform/ui/network_image.h"

#include "platform/http/http_overrides.h"
#include "platform/ui/fonts.h"
#include "platform/ui/progress_indicator.h"

#include <QBuffer>
#include <QCache>
#include <QDateTime>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHash>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QPainterPath>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <memory>

namespace ui {

namespace {

// Pictures are decoded at most this large on their longer side: enough for a
// full-width view, and it keeps a camera photo from filling the memory cache.
constexpr int kMaxDecodedSide = 2048;

// Reads the stored size before decoding, so a large picture is decoded small. E.g. 4000x3000
// decodes as 2048x1536, while 1920x1080 keeps its size. Auto-transform makes the reader honour the
// orientation stored in the file.
QImage decodeReader(QImageReader& reader) {
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid() && std::max(size.width(), size.height()) > kMaxDecodedSide)
        reader.setScaledSize(size.scaled(kMaxDecodedSide, kMaxDecodedSide, Qt::KeepAspectRatio));
    return reader.read();
}

QImage decodeBytes(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return decodeReader(reader);
}

QImage decodeFile(const QString& path) {
    QImageReader reader(path);
    return decodeReader(reader);
}

// Only http and https addresses with a host pass; anything else fails without a request.
bool isWebAddress(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !url.host().isEmpty();
}

} // namespace

// One loader for the whole process: the memory cache, the running downloads
// and decodes, and the views waiting for each.
class ImageLoader : public QObject {
public:
    static ImageLoader& instance() {
        static auto* loader = new ImageLoader;
        return *loader;
    }

    QImage cached(const QString& key) const {
        const QImage* image = m_cache.object(key);
        return image ? *image : QImage();
    }
    bool contains(const QString& key) const { return m_cache.contains(key); }
    void clear() { m_cache.clear(); }
    // Cost is counted in KiB, as in decode's insert: the default 48 MiB allows 49152. It is never
    // below 1.
    void setLimit(qint64 bytes) { m_cache.setMaxCost(int(std::max<qint64>(1, bytes / 1024))); }
    void setDownloadLimit(qint64 bytes) { m_downloadLimit = bytes; }

    void loadUrl(NetworkImage* view, const QString& key, const QUrl& url) {
        // operator[] makes the job on the first request for this key; later views with the same
        // key join it.
        Job& job = m_jobs[key];
        job.views.append(view);
        if (job.started) {
            // A view that joins a running download gets the progress so far at once.
            if (job.total > 0) view->onProgress(job.received, job.total);
            return;
        }
        job.started = true;
        QNetworkRequest request(url);
        request.setTransferTimeout(NetworkImage::kTransferTimeoutMs);
        request.setRawHeader("Accept", "image/*");
        QNetworkReply* reply = manager()->get(request);
        job.reply = reply;
        connect(reply, &QNetworkReply::downloadProgress, this, [this, key, reply](qint64 received, qint64 total) {
            auto it = m_jobs.find(key);
            // A reply no longer tied to this key, because it was cancelled or replaced by a newer
            // download, is ignored.
            if (it == m_jobs.end() || it->reply != reply) return;
            // Either the bytes so far or the announced size may pass the limit. The abort makes
            // finished fire with an error, and tooLarge turns that into a failure.
            if (received > m_downloadLimit || total > m_downloadLimit) {
                // Too large for a picture on screen: stop the transfer.
                it->tooLarge = true;
                reply->abort();
                return;
            }
            it->received = received;
            it->total = total;
            for (const QPointer<NetworkImage>& v : it->views)
                if (v) v->onProgress(received, total);
        });
        connect(reply, &QNetworkReply::finished, this, [this, key, reply] {
            // Queued for deletion on every path, the early returns included.
            reply->deleteLater();
            auto it = m_jobs.find(key);
            if (it == m_jobs.end() || it->reply != reply) return;
            // Cleared before decoding, so cancel no longer erases this job; the decode runs on,
            // and views that leave are only dropped from its list.
            it->reply = nullptr;
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            // A transport error, an abort for size, or any status outside 200..299 fails every
            // waiting view.
            if (reply->error() != QNetworkReply::NoError || it->tooLarge || status < 200 || status > 299) {
                fail(key);
                return;
            }
            const QByteArray bytes = reply->readAll();
            decode(key, [bytes] { return decodeBytes(bytes); });
        });
    }

    void loadFile(NetworkImage* view, const QString& key, const QString& path) {
        Job& job = m_jobs[key];
        job.views.append(view);
        // A file job never has a reply, so cancel never erases it; the decode always finishes and
        // its result is cached.
        if (job.started) return;
        job.started = true;
        decode(key, [path] { return decodeFile(path); });
    }

    // The view no longer waits for `key`; a download nobody waits for stops.
    void cancel(NetworkImage* view, const QString& key) {
        auto it = m_jobs.find(key);
        if (it == m_jobs.end()) return;
        it->views.removeAll(view);
        it->views.removeAll(nullptr);
        // A job still wanted, or one past its download (decoding or reading a file), is left
        // alone.
        if (!it->views.isEmpty() || !it->reply) return;
        QNetworkReply* reply = it->reply;
        m_jobs.erase(it);
        reply->abort();
        // The aborted reply may have been the last running download of an old manager.
        releaseOldManagers();
    }

private:
    struct Job {
        bool started = false;
        QNetworkReply* reply = nullptr;
        qint64 received = 0;
        qint64 total = -1;
        bool tooLarge = false;
        QList<QPointer<NetworkImage>> views;
    };

    ImageLoader() { setLimit(48LL * 1024 * 1024); }

    template <typename Fn>
    void decode(const QString& key, Fn work) {
        // Parented to the loader and deleted once its result has been read.
        auto* watcher = new QFutureWatcher<QImage>(this);
        connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, key, watcher] {
            watcher->deleteLater();
            const QImage image = watcher->result();
            if (image.isNull()) {
                fail(key);
                return;
            }
            // The cache owns the copy and charges its size in KiB, at least 1. QCache may evict
            // older pictures to stay within the limit, or refuse a picture larger than the limit.
            m_cache.insert(key, new QImage(image), int(std::max<qint64>(1, image.sizeInBytes() / 1024)));
            // take removes the job before the views are called, so a view that asks for the same
            // key again gets a cache hit or a fresh job.
            const Job job = m_jobs.take(key);
            for (const QPointer<NetworkImage>& v : job.views)
                if (v) v->onLoaded(image);
            releaseOldManagers();
        });
        QFuture<QImage> future = QtConcurrent::run(work);
        watcher->setFuture(future);
    }

    // Nothing is cached for a failure, so the next request for the key tries again.
    void fail(const QString& key) {
        const Job job = m_jobs.take(key);
        for (const QPointer<NetworkImage>& v : job.views)
            if (v) v->onFailed();
        releaseOldManagers();
    }

    // The client of the installed HTTP factory; a new one when the factory changed.
    QNetworkAccessManager* manager() {
        const std::shared_ptr<http::HttpOverrides> factory = http::HttpOverrides::global();
        // A new client is made when there is none yet, when the installed factory is a different
        // one, or when the factory that made the current client has gone.
        const bool changed = !m_manager || factory != m_factory.lock() || (!factory && m_fromFactory);
        if (changed) {
            // The old client may still carry downloads; it is only kept in a list here.
            if (m_manager) m_oldManagers.append(m_manager);
            m_manager = http::createClient(this);
            m_factory = factory;
            m_fromFactory = bool(factory);
        }
        return m_manager;
    }

    // Managers of an earlier factory go once no download of theirs runs.
    void releaseOldManagers() {
        if (m_oldManagers.isEmpty()) return;
        // Any running reply of any old manager keeps all of them until a later call.
        for (const Job& job : std::as_const(m_jobs))
            if (job.reply && m_oldManagers.contains(job.reply->manager())) return;
        for (QNetworkAccessManager* m : std::as_const(m_oldManagers))
            if (m) m->deleteLater();
        m_oldManagers.clear();
    }

    QCache<QString, QImage> m_cache;
    QHash<QString, Job> m_jobs;
    QPointer<QNetworkAccessManager> m_manager;
    QList<QPointer<QNetworkAccessManager>> m_oldManagers;
    std::weak_ptr<http::HttpOverrides> m_factory;
    bool m_fromFactory = false;
    qint64 m_downloadLimit = 20LL * 1024 * 1024;
};

NetworkImage::NetworkImage(QWidget* parent) : QWidget(parent), m_spinner(new CircularProgressIndicator(this, 28)) {
    setObjectName(QStringLiteral("networkImage"));
    m_spinner->setStrokeWidth(3);
    // Hidden until a load starts; setState shows it only while loading.
    m_spinner->hide();
}

NetworkImage::~NetworkImage() { release(); }

void NetworkImage::clearCache() { ImageLoader::instance().clear(); }
void NetworkImage::setCacheLimit(qint64 bytes) { ImageLoader::instance().setLimit(bytes); }
bool NetworkImage::isCached(const QString& url) {
    // Same encoding as startNetwork's key, so a URL string matches what was cached for it.
    return ImageLoader::instance().contains(QUrl(url).toString(QUrl::FullyEncoded));
}
void NetworkImage::setDownloadLimit(qint64 bytes) { ImageLoader::instance().setDownloadLimit(bytes); }

void NetworkImage::setUrl(const QString& url) {
    // Asking again for the address already loading or shown does nothing; after a failure, or from
    // the empty state, it loads again.
    if (url == m_url && m_localPath.isEmpty() && (m_state == State::loading || m_state == State::loaded)) return;
    release();
    m_localPath.clear();
    m_url = url;
    startNetwork(url);
}

void NetworkImage::setSource(const QString& localPath, const QString& fallbackUrl) {
    // With no local path this is plain network behaviour on the fallback address.
    if (localPath.isEmpty()) {
        setUrl(fallbackUrl);
        return;
    }
    release();
    m_localPath = localPath;
    m_url = fallbackUrl;
    startLocal(localPath, fallbackUrl);
}

void NetworkImage::startNetwork(const QString& url) {
    m_readingLocal = false;
    m_image = QImage();
    m_scaled = QPixmap();
    m_progress.reset();
    // A blank address is the empty state, which shows the fallback, not a failure.
    if (url.trimmed().isEmpty()) {
        setState(State::empty);
        return;
    }
    const QUrl address(url);
    // The application's own pictures ("qrc:/..."), which show offline too.
    if (address.scheme() == QLatin1String("qrc")) {
        // qrc:/icons/a.png becomes the resource path :/icons/a.png; it is read synchronously and
        // never cached.
        const QImage bundled(QLatin1Char(':') + address.path());
        if (bundled.isNull()) setState(State::failed);
        else onLoaded(bundled);
        return;
    }
    if (!isWebAddress(address)) {
        setState(State::failed);
        return;
    }
    const QString key = address.toString(QUrl::FullyEncoded);
    // A cache hit is shown at once and leaves m_key empty, so there is nothing to cancel later.
    const QImage hit = ImageLoader::instance().cached(key);
    if (!hit.isNull()) {
        onLoaded(hit);
        return;
    }
    // m_key is set only while a loader job may call back; release uses it to cancel.
    m_key = key;
    setState(State::loading);
    ImageLoader::instance().loadUrl(this, key, address);
}

void NetworkImage::startLocal(const QString& path, const QString& fallbackUrl) {
    m_image = QImage();
    m_scaled = QPixmap();
    m_progress.reset();
    const QFileInfo info(path);
    // A missing path or a directory goes straight to the fallback address.
    if (!info.isFile()) {
        startNetwork(fallbackUrl);
        return;
    }
    // A changed file is a new picture.
    const QString key = QStringLiteral("file:%1@%2").arg(info.absoluteFilePath()).arg(info.lastModified().toMSecsSinceEpoch());
    const QImage hit = ImageLoader::instance().cached(key);
    if (!hit.isNull()) {
        onLoaded(hit);
        return;
    }
    m_key = key;
    m_readingLocal = true;
    setState(State::loading);
    ImageLoader::instance().loadFile(this, key, info.absoluteFilePath());
}

void NetworkImage::release() {
    m_readingLocal = false;
    // Only this view stops waiting; a download shared with other views goes on for them.
    if (!m_key.isEmpty()) ImageLoader::instance().cancel(this, m_key);
    m_key.clear();
}

void NetworkImage::onProgress(qint64 received, qint64 total) {
    if (m_state != State::loading) return;
    // An unknown size (total -1 or 0) leaves the progress unset, and the spinner gets no value;
    // e.g. 300 of 1200 bytes gives 0.25.
    if (total > 0) m_progress = std::clamp(qreal(received) / qreal(total), 0.0, 1.0);
    else m_progress.reset();
    m_spinner->setValue(m_progress);
}

void NetworkImage::onLoaded(const QImage& image) {
    m_key.clear();
    m_readingLocal = false;
    m_image = image;
    m_scaled = QPixmap();
    m_progress.reset();
    setState(State::loaded);
}

void NetworkImage::onFailed() {
    m_key.clear();
    // Only a failed local read falls back. startNetwork clears m_readingLocal, so a failing
    // network load after it ends in the failed state.
    if (m_readingLocal) {
        // The local file did not read as a picture: the network address instead.
        m_readingLocal = false;
        startNetwork(m_url);
        return;
    }
    m_progress.reset();
    setState(State::failed);
}

void NetworkImage::setState(State state) {
    m_state = state;
    if (state == State::loading) {
        m_spinner->setValue(m_progress);
        m_spinner->show();
    } else {
        m_spinner->hide();
    }
    // The caller's fallback widget covers the view only in the empty and failed states.
    if (m_fallbackWidget) m_fallbackWidget->setVisible(state == State::empty || state == State::failed);
    placeChildren();
    update();
    emit stateChanged(state);
}

void NetworkImage::setFit(Fit fit) {
    if (fit == m_fit) return;
    m_fit = fit;
    // The fit decides the scaled copy, so it is remade on the next paint.
    m_scaled = QPixmap();
    update();
}

void NetworkImage::setCornerRadius(qreal radius) {
    m_radius = radius;
    update();
}

void NetworkImage::setPlaceholderColor(const QColor& color) {
    m_placeholder = color;
    update();
}

void NetworkImage::setFallbackIcon(const QString& ligature, const QColor& iconColor, const QColor& background,
                                   int iconSize) {
    m_fallbackIcon = ligature;
    m_fallbackIconColor = iconColor;
    m_fallbackBackground = background;
    m_fallbackIconSize = iconSize;
    update();
}

void NetworkImage::setFallbackWidget(QWidget* widget) {
    // A previous fallback widget is deleted; passing the same widget again keeps it.
    if (m_fallbackWidget && m_fallbackWidget != widget) m_fallbackWidget->deleteLater();
    m_fallbackWidget = widget;
    if (widget) {
        widget->setParent(this);
        widget->setVisible(m_state == State::empty || m_state == State::failed);
    }
    placeChildren();
}

void NetworkImage::resizeEvent(QResizeEvent*) {
    m_scaled = QPixmap();
    placeChildren();
}

void NetworkImage::placeChildren() {
    // The spinner's side is half the shorter side, kept within 12..28; e.g. 100x40 gives 20,
    // 200x200 gives 28 and 10x10 gives 12.
    const int side = std::clamp(std::min(width(), height()) / 2, 12, 28);
    m_spinner->setFixedSize(side, side);
    m_spinner->move((width() - side) / 2, (height() - side) / 2);
    if (m_fallbackWidget) m_fallbackWidget->setGeometry(rect());
}

void NetworkImage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    // Everything drawn below, placeholder and fallback included, is clipped to the rounded
    // rectangle.
    clip.addRoundedRect(QRectF(rect()), m_radius, m_radius);
    p.setClipPath(clip);

    if (m_state == State::loaded && !m_image.isNull()) {
        const qreal dpr = devicePixelRatioF();
        const QSize target = size() * dpr;
        // The scaled pixmap is kept in device pixels and remade when the size or the ratio
        // changes; resizeEvent and setFit also drop it.
        if (m_scaled.isNull() || m_scaled.size() != target) {
            // A zero-size view still scales to 1x1, so scaled() gets a non-empty box.
            const QSize bounds = target.isEmpty() ? QSize(1, 1) : target;
            const Qt::AspectRatioMode mode = m_fit == Fit::cover ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio;
            QImage scaled = m_image.scaled(bounds, mode, Qt::SmoothTransformation);
            // Cover fills the box and crops the overflow evenly. E.g. a 100x50 view at ratio 2
            // targets 200x100; a 400x400 picture scales to 200x200 and keeps rows 50..149. The
            // other fit gives 100x100, drawn as 50x50 at x 25.
            if (m_fit == Fit::cover) {
                const QRect crop((scaled.width() - bounds.width()) / 2, (scaled.height() - bounds.height()) / 2,
                                 bounds.width(), bounds.height());
                scaled = scaled.copy(crop);
            }
            m_scaled = QPixmap::fromImage(scaled);
            m_scaled.setDevicePixelRatio(dpr);
        }
        // The pixmap's size in logical pixels, used to centre it; under cover it equals the view's
        // size.
        const QSizeF drawn = QSizeF(m_scaled.size()) / dpr;
        p.drawPixmap(QPointF((width() - drawn.width()) / 2, (height() - drawn.height()) / 2), m_scaled);
        return;
    }
    if (m_state == State::loading) {
        p.fillRect(rect(), m_placeholder);
        return;
    }
    // Empty or failed: the fallback (a widget of the caller's draws itself).
    if (m_fallbackWidget) return;
    // With no caller widget, the view is filled with the fallback background and, if set, the icon
    // is drawn at its size but never larger than the view.
    p.fillRect(rect(), m_fallbackBackground);
    if (!m_fallbackIcon.isEmpty()) {
        const int side = std::min({m_fallbackIconSize, width(), height()});
        const QRect box((width() - side) / 2, (height() - side) / 2, side, side);
        materialIcon(m_fallbackIcon, m_fallbackIconColor, side).paint(&p, box);
    }
}

} // namespace ui
