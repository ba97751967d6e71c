/*
 * Converts makerspace product records between JSON objects and the MakerSpaceProduct struct, and
 * derives a few display values from them. fromJson fills each field through a helper that either
 * requires the key or substitutes a default. An absent or null optional key leaves its field empty
 * or at its fallback. The local helpers and the specifications check throw an AppException when a
 * present value has the wrong type. toJson writes the insert body in a fixed key order and turns
 * each empty optional into an explicit JSON null instead of leaving the key out.
 */
#include "core/screens/makerspace_products/maker_space_product.h"

#include "core/models/money.h"
#include "platform/base/app_exception.h"
#include "platform/base/json_fields.h"

#include <QJsonArray>

#include <cmath>

namespace {

// An empty optional becomes JSON null rather than being skipped, so toJson still writes the key
// and every body carries the same set of keys.
QJsonValue orNull(const std::optional<QString>& value) {
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

QJsonValue orNull(const std::optional<QStringList>& value) {
    return value ? QJsonValue(QJsonArray::fromStringList(*value)) : QJsonValue(QJsonValue::Null);
}

// Missing and null are treated alike and give the fallback. Any other non-boolean, such as the
// string "true" or the number 1, is rejected rather than coerced.
bool requireBoolOr(const QJsonObject& json, const QString& key, bool fallback) {
    const QJsonValue value = json.value(key);
    if (value.isUndefined() || value.isNull()) return fallback;
    if (!value.isBool()) throw base::AppException(QStringLiteral("\"%1\" is not a boolean").arg(key));
    return value.toBool();
}

// Same rule as requireBoolOr, for numbers. QJsonValue holds every JSON number as a double, so an
// integer rating such as 4 passes the isDouble test.
double requireNumberOr(const QJsonObject& json, const QString& key, double fallback) {
    const QJsonValue value = json.value(key);
    if (value.isUndefined() || value.isNull()) return fallback;
    if (!value.isDouble()) throw base::AppException(QStringLiteral("\"%1\" is not a number").arg(key));
    return value.toDouble();
}

} // namespace

MakerSpaceProduct MakerSpaceProduct::fromJson(const QJsonObject& json) {
    using namespace base::json;
    MakerSpaceProduct p;
    p.id = requireText(json, QStringLiteral("id"));
    p.createdAt = requireDateTime(json, QStringLiteral("created_at"));
    p.updatedAt = requireDateTime(json, QStringLiteral("updated_at"));
    p.name = requireText(json, QStringLiteral("name"));
    p.description = requireText(json, QStringLiteral("description"));
    p.category = requireText(json, QStringLiteral("category"));
    p.subCategory = optionalText(json, QStringLiteral("sub_category"));
    p.price = money::requireCents(json, QStringLiteral("price"));
    p.originalPrice = money::optionalCents(json, QStringLiteral("original_price"));
    // The fallbacks 0, 1, 100 and 3 used here match the struct's member initialisers, so a row
    // missing these keys reads the same as a default-constructed product.
    p.stockQuantity = integerOr(json, QStringLiteral("stock_quantity"), 0);
    p.minOrderQuantity = integerOr(json, QStringLiteral("min_order_quantity"), 1);
    p.maxOrderQuantity = integerOr(json, QStringLiteral("max_order_quantity"), 100);
    p.imageUrls = textList(json, QStringLiteral("image_urls"));
    p.videoUrl = optionalText(json, QStringLiteral("video_url"));
    // specifications stays an empty optional when the key is absent or null, and toJson then
    // writes null. An array or a string here throws instead of being dropped.
    const QJsonValue specs = json.value(QStringLiteral("specifications"));
    if (!specs.isUndefined() && !specs.isNull()) {
        if (!specs.isObject()) throw base::AppException(QStringLiteral("\"specifications\" is not an object"));
        p.specifications = specs.toObject();
    }
    p.features = optionalTextList(json, QStringLiteral("features"));
    p.useCases = optionalTextList(json, QStringLiteral("use_cases"));
    p.manufacturer = optionalText(json, QStringLiteral("manufacturer"));
    p.model = optionalText(json, QStringLiteral("model"));
    // A row without is_available counts as available, so it can still be ordered when its stock is
    // at least 1.
    p.isAvailable = requireBoolOr(json, QStringLiteral("is_available"), true);
    p.isFeatured = requireBoolOr(json, QStringLiteral("is_featured"), false);
    p.shippingInfo = optionalText(json, QStringLiteral("shipping_info"));
    p.estimatedDeliveryDays = integerOr(json, QStringLiteral("estimated_delivery_days"), 3);
    p.averageRating = requireNumberOr(json, QStringLiteral("average_rating"), 0.0);
    p.reviewCount = integerOr(json, QStringLiteral("review_count"), 0);
    p.soldCount = integerOr(json, QStringLiteral("sold_count"), 0);
    p.tags = textList(json, QStringLiteral("tags"));
    p.sku = optionalText(json, QStringLiteral("sku"));
    return p;
}

// id, created_at and updated_at are read by fromJson but never written here, so passing fromJson's
// result to toJson does not keep them.
base::OrderedJsonObject MakerSpaceProduct::toJson() const {
    base::OrderedJsonObject o;
    o.insert(QStringLiteral("name"), name);
    o.insert(QStringLiteral("description"), description);
    o.insert(QStringLiteral("category"), category);
    o.insert(QStringLiteral("sub_category"), orNull(subCategory));
    o.insert(QStringLiteral("price"), money::toJson(price));
    // Only a present original price goes through money::toJson; an absent one is written as null.
    o.insert(QStringLiteral("original_price"), originalPrice ? money::toJson(*originalPrice) : QJsonValue(QJsonValue::Null));
    o.insert(QStringLiteral("stock_quantity"), stockQuantity);
    o.insert(QStringLiteral("min_order_quantity"), minOrderQuantity);
    o.insert(QStringLiteral("max_order_quantity"), maxOrderQuantity);
    o.insert(QStringLiteral("image_urls"), QJsonArray::fromStringList(imageUrls));
    o.insert(QStringLiteral("video_url"), orNull(videoUrl));
    o.insert(QStringLiteral("specifications"), specifications ? QJsonValue(*specifications) : QJsonValue(QJsonValue::Null));
    o.insert(QStringLiteral("features"), orNull(features));
    o.insert(QStringLiteral("use_cases"), orNull(useCases));
    o.insert(QStringLiteral("manufacturer"), orNull(manufacturer));
    o.insert(QStringLiteral("model"), orNull(model));
    o.insert(QStringLiteral("is_available"), isAvailable);
    o.insert(QStringLiteral("is_featured"), isFeatured);
    o.insert(QStringLiteral("shipping_info"), orNull(shippingInfo));
    o.insert(QStringLiteral("estimated_delivery_days"), estimatedDeliveryDays);
    o.insert(QStringLiteral("average_rating"), averageRating);
    o.insert(QStringLiteral("review_count"), reviewCount);
    o.insert(QStringLiteral("sold_count"), soldCount);
    o.insert(QStringLiteral("tags"), QJsonArray::fromStringList(tags));
    o.insert(QStringLiteral("sku"), orNull(sku));
    return o;
}

// An empty list gives no image. Otherwise the first entry is returned as it stands, even if it is
// an empty string.
std::optional<QString> MakerSpaceProduct::primaryImage() const {
    if (imageUrls.isEmpty()) return std::nullopt;
    return imageUrls.first();
}

std::optional<int> MakerSpaceProduct::discountPercent() const {
    // No discount when there is no original price, when it is zero or negative (which also avoids
    // dividing by zero), or when it is not above the current price.
    if (!originalPrice || *originalPrice <= 0 || *originalPrice <= price) return std::nullopt;
    // Example: original 2500 cents and price 1999 give 501 / 2500 = 20.04 percent, returned as 20.
    // std::lround rounds halves away from zero, so 12.5 percent becomes 13.
    return int(std::lround(double(*originalPrice - price) / double(*originalPrice) * 100.0));
}

// This order is the order of the category chips on the store screen, after its leading "All" chip.
QStringList ProductCategory::all() {
    return {QStringLiteral("Electronics"),
            QStringLiteral("Robotics"),
            QStringLiteral("Arduino & Microcontrollers"),
            QStringLiteral("Sensors"),
            QStringLiteral("Tools & Equipment"),
            QStringLiteral("Electronic Components"),
            QStringLiteral("Learning Kits"),
            QStringLiteral("3D Printing"),
            QStringLiteral("Books & Guides"),
            QStringLiteral("Other")};
}
