#pragma once
// One `orders` row: the cart's lines and amounts (cents) at checkout, and the
// order's status ("pending" when created, "paid" once the backend has
// confirmed the payment with the gateway).

#include "core/widgets/cart/cart_item.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

struct Order {
    QString id;
    QDateTime createdAt;
    QString userId;
    QList<CartItem> items;
    qint64 subtotal = 0;
    qint64 tax = 0;
    qint64 shippingFee = 0;
    qint64 total = 0;
    QString status = QStringLiteral("pending");
    std::optional<QString> paymentMethod;
    std::optional<QString> trackingNumber;
    std::optional<QString> shippingAddress;
    std::optional<QJsonObject> pesapalData;

    static Order fromJson(const QJsonObject& json);
    // The insert body: eleven keys in their fixed order (no id, no time).
    base::OrderedJsonObject toJson() const;

    // The first eight characters of the id.
    QString shortNumber() const { return id.left(8); }
};

// "5/3/2025" and "5/3/2025 9:07", in the device's local time.
QString orderHistoryDate(const QDateTime& time);
QString orderConfirmationDate(const QDateTime& time);
