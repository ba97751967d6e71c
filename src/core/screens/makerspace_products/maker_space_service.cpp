/*
 * Reads and inserts rows of the backend's makerspace_products table through the client captured at
 * construction, and turns each row into a MakerSpaceProduct. Each call builds its query on
 * requireClient. A service made before the client was initialized therefore fails inside the try
 * block and returns the empty result instead of throwing.
 */
#include "core/screens/makerspace_products/maker_space_service.h"

#include "platform/base/app_exception.h"
#include "platform/base/console.h"
#include "platform/supabase/supabase_client.h"

#include <QJsonArray>

using base::consolePrint;

namespace {
// Turns a missing client into an exception, so each caller's catch block handles it like any
// failed request.
supa::SupabaseClient& requireClient(supa::SupabaseClient* client) {
    if (!client) throw base::AppException(QStringLiteral("The backend client is not initialized"));
    return *client;
}
} // namespace

MakerSpaceService::MakerSpaceService() {
    // The client is captured only once. A client initialized later is never picked up, and this
    // service keeps returning empty results.
    if (supa::SupabaseClient::isInitialized()) client = &supa::SupabaseClient::instance();
}

QCoro::Task<QList<MakerSpaceProduct>> MakerSpaceService::getAllProducts() {
    QList<MakerSpaceProduct> products;
    try {
        const supa::Query query = requireClient(client)
                                      .from(QStringLiteral("makerspace_products"))
                                      .select(QStringLiteral("*"))
                                      .eq(QStringLiteral("is_available"), true)
                                      .order(QStringLiteral("created_at"), supa::Desc);
        const supa::PostgrestResponse response = co_await query.execute();
        for (const QJsonValue& row : response.rows()) {
            // One bad row aborts the whole fetch. The catch block throws away the rows already
            // parsed and returns an empty list, not a partial one.
            if (!row.isObject()) throw base::AppException(QStringLiteral("a product row is not an object"));
            products.append(MakerSpaceProduct::fromJson(row.toObject()));
        }
    } catch (const std::exception& e) {
        consolePrint(QStringLiteral("Error fetching products: ") + base::errorText(e));
        co_return QList<MakerSpaceProduct>();
    }
    co_return products;
}

QCoro::Task<std::optional<MakerSpaceProduct>> MakerSpaceService::createProduct(MakerSpaceProduct product) {
    std::optional<MakerSpaceProduct> stored;
    try {
        const supa::Query query = requireClient(client)
                                      .from(QStringLiteral("makerspace_products"))
                                      .insertOrdered(product.toJson())
                                      .select(QStringLiteral("*"));
        // single() yields the one row that the insert echoes back through select("*"). The
        // returned product therefore reflects the row as stored, not the product that was passed
        // in.
        const QJsonObject row = co_await query.single();
        stored = MakerSpaceProduct::fromJson(row);
    } catch (const std::exception& e) {
        consolePrint(QStringLiteral("Error creating product: ") + base::errorText(e));
        co_return std::nullopt;
    }
    co_return stored;
}
