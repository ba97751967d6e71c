/*
 * Opens the video player as a pushed page on the navigator that holds `from`, with a lookup that
 * asks the local store for a downloaded copy's path. The task finishes when the awaited push
 * completes; without a navigator it returns at once.
 */
#include "features/edtech_hub/course_detail/video_route.h"

#include "core/storage/isar_service.h"
#include "features/edtech_hub/video_player/video_player_screen.h"
#include "platform/ui/navigator.h"

#include <QPointer>

namespace video_route {

QCoro::Task<void> play(QWidget* from, QString source, QString title) {
    ui::Navigator* nav = ui::Navigator::of(from);
    if (!nav) co_return;
    auto lookup = [](const QString& key) -> QCoro::Task<std::optional<QString>> {
        co_return co_await IsarService::instance().getLocalVideoPath(key);
    };
    auto* player = new VideoPlayerScreen(source, title, lookup);
    QPointer<VideoPlayerScreen> page(player);
    QPointer<ui::Navigator> navigator(nav);
    // Back pops only this page, and only while both the page and the navigator still exist, so a
    // late signal does nothing.
    QObject::connect(player, &VideoPlayerScreen::backRequested, player, [page, navigator] {
        if (page && navigator) navigator->popPage(page);
    });
    co_await nav->push(player, QStringLiteral("/video"));
}

} // namespace video_route
