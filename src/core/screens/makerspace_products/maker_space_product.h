#pragma once
// A product of the makerspace store as it travels to and from the backend
// table `makerspace_products`, and the fixed list of product categories.
// Prices are held in cents (see core/models/money.h).

#include "platform/base/ordered_json.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

struct MakerSpaceProduct {
    QString id;
    QDateTime createdAt;
    QDateTime updatedAt;
    QString name;
    QString description;
    QString category;
    std::optional<QString> subCategory;
    qint64 price = 0;                       // cents
    std::optional<qint64> originalPrice;    // cents, the price before a discount
    qint64 stockQuantity = 0;
    qint64 minOrderQuantity = 1;
    qint64 maxOrderQuantity = 100;
    QStringList imageUrls;
    std::optional<QString> videoUrl;
    std::optional<QJsonObject> specifications;
    std::optional<QStringList> features;
    std::optional<QStringList> useCases;
    std::optional<QString> manufacturer;
    std::optional<QString> model;
    bool isAvailable = true;
    bool isFeatured = false;
    std::optional<QString> shippingInfo;
    qint64 estimatedDeliveryDays = 3;
    double averageRating = 0.0;
    qint64 reviewCount = 0;
    qint64 soldCount = 0;
    QStringList tags;
    std::optional<QString> sku;

    // Raises an AppException for a missing required key, a value of the
    // wrong type or an unreadable date-time.
    static MakerSpaceProduct fromJson(const QJsonObject& json);
    // The insert body: 25 keys in their fixed order (no id, no times).
    base::OrderedJsonObject toJson() const;

    std::optional<QString> primaryImage() const;
    // Out of stock or withdrawn: nothing can be added to the cart.
    bool canBeOrdered() const { return stockQuantity >= 1 && isAvailable; }
    // The discount in whole percent, when the price before it is above the price.
    std::optional<int> discountPercent() const;
};

namespace ProductCategory {
// The ten categories, in their order (a new list on every call).
QStringList all();
} // namespace ProductCategory
