#pragma once
// A picture loaded from the network (or from a local file with a network
// address to fall back on), drawn to cover or to fit its box.
//
//   auto* image = new ui::NetworkImage(card);
//   image->setFit(ui::NetworkImage::Fit::cover);
//   image->setUrl(product.primaryImage.value_or(QString()));
//
// While the picture loads the box is grey with a spinner, which turns into a
// determinate arc when the server announces the size. A failed load, an empty
// address or an address that is not http or https shows the fallback (by
// default a broken-picture icon on the grey box; a widget of the caller's
// choice, or nothing). Requests go through http::createClient with a transfer
// time-out; answers larger than the download limit are dropped. Decoded
// pictures are kept in a small memory cache shared by every view, and views
// asking for the same address at the same time share one download.

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

namespace ui {

class CircularProgressIndicator;

class NetworkImage : public QWidget {
    Q_OBJECT
public:
    enum class Fit { cover, contain };
    enum class State { empty, loading, loaded, failed };

    explicit NetworkImage(QWidget* parent = nullptr);
    ~NetworkImage() override;

    // Loads the picture at `url` (http or https, or "qrc:/..." for one the
    // application bundles); anything else shows the fallback.
    void setUrl(const QString& url);
    // Shows the local file when it exists and reads as a picture, else loads `fallbackUrl`.
    void setSource(const QString& localPath, const QString& fallbackUrl);

    void setFit(Fit fit);
    void setCornerRadius(qreal radius);
    // The box drawn behind a loading or failed picture (light grey by default).
    void setPlaceholderColor(const QColor& color);
    // The fallback as an icon (by Material ligature name) on `background`;
    // an empty name draws only the background.
    void setFallbackIcon(const QString& ligature, const QColor& iconColor, const QColor& background,
                         int iconSize = 32);
    // The fallback as a widget of the caller's own (owned by this view from now on).
    void setFallbackWidget(QWidget* widget);

    State state() const { return m_state; }
    QString url() const { return m_url; }
    QString localPath() const { return m_localPath; }
    // The part downloaded, when the server announced the size.
    std::optional<qreal> progress() const { return m_progress; }
    QImage image() const { return m_image; }
    Fit fit() const { return m_fit; }

    // The shared memory cache of decoded pictures.
    static void clearCache();
    static void setCacheLimit(qint64 bytes);
    static bool isCached(const QString& url);
    // Answers larger than this fail (default 20 MiB).
    static void setDownloadLimit(qint64 bytes);
    static constexpr int kTransferTimeoutMs = 30000;

signals:
    void stateChanged(ui::NetworkImage::State state);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class ImageLoader;
    void startNetwork(const QString& url);
    void startLocal(const QString& path, const QString& fallbackUrl);
    void release();
    void setState(State state);
    void onProgress(qint64 received, qint64 total);
    void onLoaded(const QImage& image);
    void onFailed();
    void placeChildren();

    QString m_url;
    QString m_localPath;
    QString m_key;          // the cache key of the current request
    bool m_readingLocal = false;
    State m_state = State::empty;
    std::optional<qreal> m_progress;
    QImage m_image;
    QPixmap m_scaled;       // m_image drawn at the current size
    Fit m_fit = Fit::cover;
    qreal m_radius = 0;
    QColor m_placeholder{0xEE, 0xEE, 0xEE};
    QString m_fallbackIcon = QStringLiteral("broken_image");
    QColor m_fallbackIconColor{0x9E, 0x9E, 0x9E};
    QColor m_fallbackBackground{0xEE, 0xEE, 0xEE};
    int m_fallbackIconSize = 32;
    QPointer<QWidget> m_fallbackWidget;
    CircularProgressIndicator* m_spinner;
};

} // namespace ui
