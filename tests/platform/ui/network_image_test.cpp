// The network picture against a local HTTP server: loading, the shared cache
// and shared downloads, progress, failures and the local-file form.
#include "platform/http/http_overrides.h"
#include "platform/ui/network_image.h"
#include "platform/ui/progress_indicator.h"
#include "support/run_task.h"
#include "platform/ui/image_server.h"

#include <QLabel>
#include <QNetworkAccessManager>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace testing_support;
using State = ui::NetworkImage::State;

namespace {

class NetworkImageTest : public ::testing::Test {
protected:
    // Each test starts with an empty shared cache and a 20 MiB limit (20 × 1024 × 1024 = 20 971
    // 520 bytes); the LL suffix keeps the product in long long. TearDown restores the limit
    // because one test lowers it to 100.
    void SetUp() override {
        ui::NetworkImage::clearCache();
        ui::NetworkImage::setDownloadLimit(20LL * 1024 * 1024);
    }
    void TearDown() override { ui::NetworkImage::setDownloadLimit(20LL * 1024 * 1024); }

    std::unique_ptr<ui::NetworkImage> view(int w = 100, int h = 100) {
        auto image = std::make_unique<ui::NetworkImage>();
        image->resize(w, h);
        image->show();
        return image;
    }
    // Returns false if waitUntil gives up while the state is still loading.
    static bool settled(const ui::NetworkImage& image) {
        return waitUntil([&] { return image.state() != State::loading; });
    }
    static bool spinnerShown(const ui::NetworkImage& image) {
        auto* spinner = image.findChild<ui::CircularProgressIndicator*>();
        return spinner && spinner->isVisible();
    }

    ImageServer server;
};

TEST_F(NetworkImageTest, LoadsThroughTheFactoryAndSharesCacheAndDownloads) {
    // Requests go through the installed HTTP client factory.
    struct Counting : http::HttpOverrides {
        int made = 0;
        // Counts every manager the factory creates, so the test can see that the override was
        // used.
        QNetworkAccessManager* createHttpClient(QObject* parent) override {
            ++made;
            return new QNetworkAccessManager(parent);
        }
    };
    auto factory = std::make_shared<Counting>();
    http::HttpOverrides::setGlobal(factory);

    const QString url = server.url("/png/board.png?w=64&h=32");
    auto first = view();
    auto second = view();
    first->setUrl(url);
    second->setUrl(url);
    // Loading is already the state before any event is processed.
    EXPECT_EQ(first->state(), State::loading);
    EXPECT_TRUE(spinnerShown(*first));
    ASSERT_TRUE(settled(*first));
    ASSERT_TRUE(settled(*second));
    EXPECT_EQ(first->state(), State::loaded);
    EXPECT_EQ(second->state(), State::loaded);
    EXPECT_EQ(first->image().size(), QSize(64, 32));
    EXPECT_FALSE(spinnerShown(*first));
    // The server counts by path without the query, so both views together made one request.
    EXPECT_EQ(server.requests("/png/board.png"), 1) << "two views at once share one download";
    EXPECT_GE(factory->made, 1);
    EXPECT_TRUE(ui::NetworkImage::isCached(url));

    // A later view is served from memory at once.
    auto third = view();
    third->setUrl(url);
    // Loaded straight after setUrl, with no event processing, so the picture came from memory.
    EXPECT_EQ(third->state(), State::loaded);
    EXPECT_EQ(server.requests("/png/board.png"), 1);

    http::HttpOverrides::setGlobal(nullptr);
}

TEST_F(NetworkImageTest, ProgressIsDeterminateOnlyWhenTheSizeIsKnown) {
    auto held = view();
    // A 300×300 picture: the server declares its length, sends a quarter at once and another
    // quarter after 250 ms, and holds the rest until release(), so progress stays strictly between
    // 0 and 1.
    held->setUrl(server.url("/held/slow.png?w=300&h=300"));
    ASSERT_TRUE(waitUntil([&] { return held->progress().has_value(); }));
    EXPECT_EQ(held->state(), State::loading);
    EXPECT_GT(*held->progress(), 0.0);
    EXPECT_LT(*held->progress(), 1.0);
    auto* spinner = held->findChild<ui::CircularProgressIndicator*>();
    ASSERT_TRUE(spinner->value().has_value()) << "the spinner turns into a determinate arc";
    server.release();
    ASSERT_TRUE(settled(*held));
    EXPECT_EQ(held->state(), State::loaded);
    // Progress is cleared once the picture has loaded.
    EXPECT_FALSE(held->progress().has_value());

    auto unknown = view();
    // Without Content-Length no fraction can be computed, so progress stays empty.
    unknown->setUrl(server.url("/nolength/open.png"));
    EXPECT_FALSE(unknown->progress().has_value());
    ASSERT_TRUE(settled(*unknown));
    EXPECT_EQ(unknown->state(), State::loaded);
}

TEST_F(NetworkImageTest, FailuresShowTheFallbackAndOnlyWebAddressesAreFetched) {
    struct Case {
        QString url;
        State expected;
    };
    QTemporaryDir dir;
    const QList<Case> cases = {
        {server.url("/missing/gone.png"), State::failed},
        {server.url("/garbage/noise.png"), State::failed},
        {QStringLiteral("file://") + dir.path() + "/x.png", State::failed},
        {QStringLiteral("ftp://127.0.0.1/x.png"), State::failed},
        {QStringLiteral("javascript:alert(1)"), State::failed},
        {QStringLiteral("/etc/hostname"), State::failed},
        {QString(), State::empty},
        {QStringLiteral("   "), State::empty},
    };
    for (const Case& c : cases) {
        auto image = view();
        auto* fallback = new QLabel("no picture");
        image->setFallbackWidget(fallback);
        image->setUrl(c.url);
        ASSERT_TRUE(settled(*image)) << c.url.toStdString();
        EXPECT_EQ(image->state(), c.expected) << c.url.toStdString();
        EXPECT_TRUE(fallback->isVisible()) << c.url.toStdString();
        EXPECT_TRUE(image->image().isNull());
    }
    // totalRequests sums every path, so any request from the other cases would raise it.
    EXPECT_EQ(server.totalRequests(), 2) << "only the two http addresses reached a server";

    // A failure is not cached: the next view asks again.
    auto again = view();
    again->setUrl(server.url("/missing/gone.png"));
    ASSERT_TRUE(settled(*again));
    EXPECT_EQ(server.requests("/missing/gone.png"), 2);

    // Answers beyond the download limit are dropped.
    ui::NetworkImage::setDownloadLimit(100);
    auto big = view();
    big->setUrl(server.url("/png/big.png?w=400&h=400"));
    ASSERT_TRUE(settled(*big));
    EXPECT_EQ(big->state(), State::failed);
}

TEST_F(NetworkImageTest, LocalFileFormFallsBackToTheNetworkAddress) {
    QTemporaryDir dir;
    const QString picture = dir.filePath("kit.png");
    {
        QFile f(picture);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // A 10×30 picture, unlike the 50×50 remote one, so the size tells where the loaded image
        // came from.
        f.write(pngBytes(10, 30));
    }
    const QString notPicture = dir.filePath("notes.png");
    {
        QFile f(notPicture);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("plain text");
    }
    const QString url = server.url("/png/remote.png?w=50&h=50");

    auto local = view();
    local->setSource(picture, url);
    ASSERT_TRUE(settled(*local));
    EXPECT_EQ(local->state(), State::loaded);
    EXPECT_EQ(local->image().size(), QSize(10, 30));
    EXPECT_EQ(server.requests("/png/remote.png"), 0);

    // A missing file and a file that is no PNG both fall back to the address.
    for (const QString& path : {dir.filePath("missing.png"), notPicture}) {
        auto fallback = view();
        fallback->setSource(path, url);
        ASSERT_TRUE(settled(*fallback)) << path.toStdString();
        EXPECT_EQ(fallback->state(), State::loaded) << path.toStdString();
        EXPECT_EQ(fallback->image().size(), QSize(50, 50)) << path.toStdString();
    }
    // Two fallbacks to the same address made one request.
    EXPECT_EQ(server.requests("/png/remote.png"), 1) << "the second fallback came from the cache";
}

TEST_F(NetworkImageTest, CoverCropsToFillWhileContainKeepsTheWholePicture) {
    // A 200×100 picture, left half red and right half blue, in a 100×100 box.
    const QString url = server.url("/png/wide.png?w=200&h=100");
    auto cover = view(100, 100);
    cover->setFit(ui::NetworkImage::Fit::cover);
    cover->setUrl(url);
    ASSERT_TRUE(settled(*cover));
    const QImage covered = cover->grab().toImage();
    EXPECT_EQ(QColor(covered.pixel(10, 5)), QColor(Qt::red));
    EXPECT_EQ(QColor(covered.pixel(90, 95)), QColor(Qt::blue));

    auto contain = view(100, 100);
    contain->setFit(ui::NetworkImage::Fit::contain);
    contain->setUrl(url);
    ASSERT_TRUE(settled(*contain));
    const QImage contained = contain->grab().toImage();
    EXPECT_NE(QColor(contained.pixel(10, 5)), QColor(Qt::red)) << "the picture is letterboxed, not cropped";
    EXPECT_EQ(QColor(contained.pixel(10, 50)), QColor(Qt::red));
    EXPECT_EQ(QColor(contained.pixel(90, 50)), QColor(Qt::blue));
}

TEST_F(NetworkImageTest, ChangingTheAddressWhileLoadingShowsOnlyTheNewPicture) {
    auto image = view();
    image->setUrl(server.url("/held/first.png?w=300&h=300"));
    // Waits until the held request has reached the server before the address changes. After
    // release, the pending events are processed so that late bytes of the first picture would
    // arrive before the final check.
    ASSERT_TRUE(waitUntil([&] { return server.requests("/held/first.png") == 1; }));
    image->setUrl(server.url("/png/second.png?w=20&h=40"));
    ASSERT_TRUE(settled(*image));
    server.release();
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(image->state(), State::loaded);
    EXPECT_EQ(image->image().size(), QSize(20, 40));
}

} // namespace
