/*
 * Converts cart lines to and from JSON. The type is written as "CartItemType." plus a name from
 * one shared table. fromJson requires the text fields, a cents price and a whole-number quantity.
 * toJson writes the same nine keys back in a fixed order, using nulls for absent optional values.
 * copyWith is how the cart changes a line's quantity while keeping the rest of the line.
 */
#include "core/widgets/cart/cart_item.h"

#include "core/models/money.h"
#include "platform/base/app_exception.h"
#include "platform/base/json_fields.h"

namespace {
// Both directions read this one table, so any type listed here is written and parsed with the same
// name.
const QList<QPair<CartItemType, QString>>& typeNames() {
    static const QList<QPair<CartItemType, QString>> names = {
        {CartItemType::course, QStringLiteral("course")},
        {CartItemType::physicalProduct, QStringLiteral("physicalProduct")},
        {CartItemType::service, QStringLiteral("service")},
        {CartItemType::subscription, QStringLiteral("subscription")},
    };
    return names;
}

// Copies the entries one by one in the order QJsonObject iterates them.
base::OrderedJsonObject orderedCopy(const QJsonObject& object) {
    base::OrderedJsonObject out;
    for (auto it = object.begin(); it != object.end(); ++it) out.insert(it.key(), it.value());
    return out;
}
} // namespace

QString cartItemTypeText(CartItemType type) {
    // A value missing from the table yields an empty string rather than a prefixed name.
    for (const auto& [value, name] : typeNames())
        if (value == type) return QStringLiteral("CartItemType.") + name;
    return {};
}

// Only a string equal to the prefixed name matches. A bare "course", a number or a missing key all
// read as physicalProduct.
CartItemType cartItemTypeFromText(const QJsonValue& value) {
    for (const auto& [type, name] : typeNames())
        if (value.isString() && value.toString() == QStringLiteral("CartItemType.") + name) return type;
    return CartItemType::physicalProduct;
}

CartItem CartItem::fromJson(const QJsonObject& json) {
    using namespace base::json;
    CartItem item;
    item.id = requireText(json, QStringLiteral("id"));
    item.productId = requireText(json, QStringLiteral("product_id"));
    item.name = requireText(json, QStringLiteral("name"));
    item.description = requireText(json, QStringLiteral("description"));
    item.price = money::requireCents(json, QStringLiteral("price"));
    // A quantity that is absent, or that optionalInteger rejects, raises an AppException naming
    // the field.
    const std::optional<qint64> quantity = optionalInteger(json, QStringLiteral("quantity"));
    if (!quantity) throw base::AppException(QStringLiteral("\"quantity\" is not a whole number"));
    item.quantity = *quantity;
    item.type = cartItemTypeFromText(json.value(QStringLiteral("type")));
    item.imageUrl = optionalText(json, QStringLiteral("image_url"));
    // Metadata that is absent or null leaves the field empty, and an object is copied. Any other
    // JSON type, such as an array or a string, raises.
    const QJsonValue metadata = json.value(QStringLiteral("metadata"));
    if (metadata.isObject()) item.metadata = orderedCopy(metadata.toObject());
    else if (!metadata.isUndefined() && !metadata.isNull())
        throw base::AppException(QStringLiteral("\"metadata\" is not an object"));
    return item;
}

base::OrderedJsonObject CartItem::toJson() const {
    base::OrderedJsonObject o;
    o.insert(QStringLiteral("id"), id);
    o.insert(QStringLiteral("product_id"), productId);
    o.insert(QStringLiteral("name"), name);
    o.insert(QStringLiteral("description"), description);
    o.insert(QStringLiteral("price"), money::toJson(price));
    o.insert(QStringLiteral("quantity"), quantity);
    o.insert(QStringLiteral("type"), cartItemTypeText(type));
    // Absent optional values are written as explicit nulls, so the output always carries every
    // key.
    o.insert(QStringLiteral("image_url"), imageUrl ? QJsonValue(*imageUrl) : QJsonValue(QJsonValue::Null));
    if (metadata) o.insert(QStringLiteral("metadata"), *metadata);
    else o.insert(QStringLiteral("metadata"), QJsonValue(QJsonValue::Null));
    return o;
}

// Only the quantity changes; id, price and type stay, so merged or edited lines keep their
// identity.
CartItem CartItem::copyWith(qint64 newQuantity) const {
    CartItem copy = *this;
    copy.quantity = newQuantity;
    return copy;
}
