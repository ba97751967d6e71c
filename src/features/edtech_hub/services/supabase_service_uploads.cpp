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

// Stores a picked picture under a new "<uuid>.jpg"; its public URL.
QCoro::Task<QString> storeImage(supa::SupabaseClient* client, QString picked) {
    const QString name = newObjectName(QStringLiteral(".jpg"));
    const QFileInfo file(picked);
    if (!file.exists()) throw base::AppException(QStringLiteral("File not found: ") + picked);
    if (file.size() > SupabaseService::kMaxImageBytes)
        throw base::AppException(QStringLiteral("Image size should be less than 5MB"));
    supa::FileOptions options;
    options.contentType = QStringLiteral("image/jpeg");
    const auto bucket = client->storage().from(course_links::kImagesBucket);
    co_await bucket.upload(name, picked, options);
    co_return bucket.getPublicUrl(name);
}

void printImageFailure(const std::exception& e) {
    consolePrint(QStringLiteral("Error uploading image: ") + errorText(e));
}

} // namespace

QCoro::Task<std::optional<QString>> SupabaseService::uploadCourseImage(QWidget* parent) {
    supa::SupabaseClient* c = client;
    try {
        const std::optional<QString> picked = co_await ui::pickImage(parent, ui::ImageScale::course());
        if (!picked) co_return std::nullopt;
        co_return co_await storeImage(c, *picked);
    } catch (const std::exception& e) {
        printImageFailure(e);
        throw base::failure(QStringLiteral("upload image"), e);
    }
}

QCoro::Task<QString> SupabaseService::uploadImageFile(QString picked) {
    supa::SupabaseClient* c = client;
    try {
        co_return co_await storeImage(c, picked);
    } catch (const std::exception& e) {
        printImageFailure(e);
        throw base::failure(QStringLiteral("upload image"), e);
    }
}

QCoro::Task<std::optional<QString>> SupabaseService::uploadCourseVideo(QWidget* parent) {
    supa::SupabaseClient* c = client;
    try {
        const std::optional<QString> picked = co_await ui::pickVideo(parent);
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
