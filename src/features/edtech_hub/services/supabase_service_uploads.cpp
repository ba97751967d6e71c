// The course image and video uploads of the ed-tech data access.

#include "features/edtech_hub/services/supabase_service.h"

#include "features/edtech_hub/models/course_links.h"
#include "platform/base/app_exception.h"
#include "platform/base/console.h"
#include "platform/supabase/supabase_client.h"
#include "platform/ui/media_picker.h"

#include <QFileInfo>
#include <QUuid>

using base::consolePrint;
using base::errorText;

namespace edtech {

namespace {

QString newObjectName(const QString& extension) {
    return QUuid::createUuid().toString(QUuid::WithoutBraces) + extension;
}

} // namespace

QCoro::Task<std::optional<QString>> SupabaseService::uploadCourseImage(QWidget* parent) {
    supa::SupabaseClient* c = client;
    try {
        const std::optional<QString> picked = co_await ui::MediaPicker::pickImage(parent, ui::ImageScale::course());
        if (!picked) co_return std::nullopt;
        const QString name = newObjectName(QStringLiteral(".jpg"));
        const QFileInfo file(*picked);
        if (!file.exists()) throw base::AppException(QStringLiteral("File not found: ") + *picked);
        if (file.size() > kMaxImageBytes) throw base::AppException(QStringLiteral("Image size should be less than 5MB"));
        supa::FileOptions options;
        options.contentType = QStringLiteral("image/jpeg");
        const auto bucket = c->storage().from(course_links::kImagesBucket);
        co_await bucket.upload(name, *picked, options);
        co_return bucket.getPublicUrl(name);
    } catch (const std::exception& e) {
        consolePrint(QStringLiteral("Error uploading image: ") + errorText(e));
        throw base::failure(QStringLiteral("upload image"), e);
    }
}

QCoro::Task<std::optional<QString>> SupabaseService::uploadCourseVideo(QWidget* parent) {
    supa::SupabaseClient* c = client;
    try {
        const std::optional<QString> picked = co_await ui::MediaPicker::pickVideo(parent);
        if (!picked) co_return std::nullopt;
        const QString name = newObjectName(QStringLiteral(".mp4"));
        const QFileInfo file(*picked);
        if (!file.exists()) throw base::AppException(QStringLiteral("File not found: ") + *picked);
        if (file.size() > kMaxVideoBytes) throw base::AppException(QStringLiteral("Video size should be less than 100MB"));
        supa::FileOptions options;
        options.contentType = QStringLiteral("video/mp4");
        co_await c->storage().from(course_links::kVideosBucket).upload(name, *picked, options);
        co_return name;
    } catch (const std::exception& e) {
        consolePrint(QStringLiteral("Error uploading video: ") + errorText(e));
        throw base::failure(QStringLiteral("upload video"), e);
    }
}

} // namespace edtech
