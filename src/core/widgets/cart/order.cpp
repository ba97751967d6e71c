/*
 * Converts an orders row between JSON and the Order struct, and formats order times for display.
 * fromJson fails by throwing when a required field is missing or when the items list or
 * pesapal_data has the wrong JSON shape. toJson writes each optional field as an explicit null
 * when it is unset. Both date helpers share one day/month/year layout; the confirmation form adds
 * the time.
 */
#include "core/widgets/cart/order.h"

#include "core/models/money.h"
#include "platform/base/app_exception.h"
#include "platform/base/json_fields.h"

#include <QJsonArray>

Order Order::fromJson(const QJsonObject& json) {
    using namespace base::json;
    Order order;
    order.id = requireText(json, QStringLiteral("id"));
    order.userId = requireText(json, QStringLiteral("user_id"));
    order.createdAt = requireDateTime(json, QStringLiteral("created_at"));
    const QJsonValue items = json.value(QStringLiteral("items"));
    // An absent "items" key also fails here, because an undefined value is not an array. Each
    // element must be an object, so one malformed line rejects the whole order.
    if (!items.isArray()) throw base::AppException(QStringLiteral("\"items\" is not a list"));
    for (const QJsonValue& item : items.toArray()) {
        if (!item.isObject()) throw base::AppException(QStringLiteral("an element of \"items\" is not an object"));
        order.items.append(CartItem::fromJson(item.toObject()));
    }
    order.subtotal = money::requireCents(json, QStringLiteral("subtotal"));
    // Tax and shipping_fee become 0 cents when absent, while subtotal and total are required.
    order.tax = money::centsOr(json, QStringLiteral("tax"), 0);
    order.shippingFee = money::centsOr(json, QStringLiteral("shipping_fee"), 0);
    order.total = money::requireCents(json, QStringLiteral("total"));
    // A missing status reads as "pending", the same value the struct defaults to.
    order.status = optionalText(json, QStringLiteral("status")).value_or(QStringLiteral("pending"));
    order.paymentMethod = optionalText(json, QStringLiteral("payment_method"));
    order.trackingNumber = optionalText(json, QStringLiteral("tracking_number"));
    order.shippingAddress = optionalText(json, QStringLiteral("shipping_address"));
    // An absent or null pesapal_data leaves the optional empty. An object is kept. Any other JSON
    // type, such as a string or number, throws.
    const QJsonValue pesapal = json.value(QStringLiteral("pesapal_data"));
    if (pesapal.isObject()) order.pesapalData = pesapal.toObject();
    else if (!pesapal.isUndefined() && !pesapal.isNull())
        throw base::AppException(QStringLiteral("\"pesapal_data\" is not an object"));
    return order;
}

base::OrderedJsonObject Order::toJson() const {
    // An unset optional becomes JSON null rather than being left out, so the same keys are written
    // for every order.
    const auto orNull = [](const std::optional<QString>& v) {
        return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null);
    };
    QList<base::OrderedJsonObject> lines;
    for (const CartItem& item : items) lines.append(item.toJson());
    base::OrderedJsonObject o;
    o.insert(QStringLiteral("user_id"), userId);
    o.insert(QStringLiteral("items"), lines);
    o.insert(QStringLiteral("subtotal"), money::toJson(subtotal));
    o.insert(QStringLiteral("tax"), money::toJson(tax));
    o.insert(QStringLiteral("shipping_fee"), money::toJson(shippingFee));
    o.insert(QStringLiteral("total"), money::toJson(total));
    o.insert(QStringLiteral("status"), status);
    o.insert(QStringLiteral("payment_method"), orNull(paymentMethod));
    o.insert(QStringLiteral("tracking_number"), orNull(trackingNumber));
    o.insert(QStringLiteral("shipping_address"), orNull(shippingAddress));
    // pesapal_data follows the same rule: an empty optional is written as null.
    o.insert(QStringLiteral("pesapal_data"), pesapalData ? QJsonValue(*pesapalData) : QJsonValue(QJsonValue::Null));
    return o;
}

QString orderHistoryDate(const QDateTime& time) {
    // The instant is converted to local time before the date is taken, so a UTC time near midnight
    // can show the neighbouring day. Day and month are not zero-padded.
    const QDate d = time.toLocalTime().date();
    return QStringLiteral("%1/%2/%3").arg(d.day()).arg(d.month()).arg(d.year());
}

QString orderConfirmationDate(const QDateTime& time) {
    // Only the minute is padded to two digits: 9 h 7 min gives "9:07", and 14 h 30 min gives
    // "14:30".
    const QDateTime local = time.toLocalTime();
    return orderHistoryDate(local) +
           QStringLiteral(" %1:%2").arg(local.time().hour()).arg(local.time().minute(), 2, 10, QLatin1Char('0'));
}
