#pragma once
// The store's data access over the shared backend client: the available
// products, newest first, and the insert of a new product. Neither operation
// raises: each prints its "Error ..." line and returns the empty result.

#include "core/screens/makerspace_products/maker_space_product.h"

#include <QCoroTask>
#include <QList>

#include <optional>

namespace supa {
class SupabaseClient;
}

class MakerSpaceService {
public:
    // Over the backend client's process-wide instance (none before it is opened).
    MakerSpaceService();

    QCoro::Task<QList<MakerSpaceProduct>> getAllProducts();
    QCoro::Task<std::optional<MakerSpaceProduct>> createProduct(MakerSpaceProduct product);

private:
    supa::SupabaseClient* client = nullptr;
};
