#pragma once
// One line of the makerspace cart: a product (or another kind of purchase)
// with its unit price in cents and the quantity.

#include "platform/base/ordered_json.h"

#include <QJsonObject>
#include <QString>

#include <optional>

enum class CartItemType { course, physicalProduct, service, subscription };

// "CartItemType.physicalProduct" and back (anything unknown reads as physicalProduct).
QString cartItemTypeText(CartItemType type);
CartItemType cartItemTypeFromText(const QJsonValue& value);

struct CartItem {
    QString id;
    QString productId;
    QString name;
    QString description;
    qint64 price = 0;       // unit price in cents
    qint64 quantity = 0;
    CartItemType type = CartItemType::physicalProduct;
    std::optional<QString> imageUrl;
    std::optional<base::OrderedJsonObject> metadata;

    static CartItem fromJson(const QJsonObject& json);
    // Nine keys in their fixed order.
    base::OrderedJsonObject toJson() const;
    CartItem copyWith(qint64 newQuantity) const;
    qint64 lineTotal() const { return price * quantity; }
};
