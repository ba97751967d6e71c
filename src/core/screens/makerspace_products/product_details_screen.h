#pragma once
// One product in full, as the store passed it (nothing is fetched): the
// picture gallery, category and stock, name, rating, prices, description,
// features, specifications and shipping, with a fixed bottom bar to choose a
// quantity (1 up to the stock) and add it to the cart.

#include "core/screens/makerspace_products/maker_space_product.h"

#include <QCoroTask>
#include <QList>
#include <QWidget>

class QLabel;
class QPushButton;
class QToolButton;
namespace ui {
class NetworkImage;
}

class ProductDetailsScreen : public QWidget {
    Q_OBJECT
public:
    explicit ProductDetailsScreen(MakerSpaceProduct product, QWidget* parent = nullptr);

    // The number of filled stars for a rating: its whole part, within 0..5.
    static int filledStars(double averageRating);

    const MakerSpaceProduct& product() const { return m_product; }
    int selectedImageIndex() const { return selectedImageIndex_; }
    int quantity() const { return quantity_; }

private:
    QWidget* _buildImageGallery();
    QWidget* _buildBody();
    QWidget* _buildBottomBar();
    void _selectImage(int index);
    void _setQuantity(int quantity);
    QCoro::Task<void> _addToCart();

    MakerSpaceProduct m_product;
    int selectedImageIndex_ = 0;
    int quantity_ = 1;

    ui::NetworkImage* m_largeImage = nullptr;
    QList<QWidget*> m_thumbnails;
    QLabel* m_quantityText = nullptr;
};
