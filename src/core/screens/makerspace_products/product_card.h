#pragma once
// One product in the store's grid: picture with its badges, category, name,
// description, rating, prices and the add-to-cart button. Tapping anywhere
// but the button opens the product. A card can be given another product
// (the grid reuses cards as it scrolls).

#include "core/screens/makerspace_products/maker_space_product.h"
#include "platform/ui/tap_frame.h"

class QLabel;
class QToolButton;
namespace ui {
class ElidedLabel;
class NetworkImage;
}

class ProductCard : public ui::TapFrame {
    Q_OBJECT
public:
    explicit ProductCard(QWidget* parent = nullptr);

    void setProduct(const MakerSpaceProduct& product);
    const MakerSpaceProduct& product() const { return m_product; }
    QToolButton* addButton() const { return m_add; }
    ui::NetworkImage* image() const { return m_image; }

signals:
    void addPressed();

private:
    MakerSpaceProduct m_product;
    ui::NetworkImage* m_image;
    QWidget* m_featured;
    QLabel* m_discount;
    QLabel* m_outOfStock;
    QLabel* m_category;
    ui::ElidedLabel* m_name;
    ui::ElidedLabel* m_description;
    QLabel* m_rating;
    QLabel* m_sold;
    QLabel* m_originalPrice;
    QLabel* m_price;
    QToolButton* m_add;
};
