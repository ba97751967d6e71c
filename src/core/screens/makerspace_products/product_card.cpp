/*
 * Builds a fixed card layout once, then fills it from a product in setProduct, which may be called
 * many times on the same card. The constructor keeps a pointer to each variable widget in a
 * member. setProduct rewrites every one of them and sets badge and price visibility each time, so
 * nothing from the previous product survives. A press on the add button is re-emitted as
 * addPressed. The card keeps its own copy of the product for the receiver to read.
 */
#include "core/screens/makerspace_products/product_card.h"

#include "core/models/money.h"
#include "core/screens/makerspace_products/store_style.h"
#include "core/widgets/style/widget_style.h"
#include "platform/ui/colors.h"
#include "platform/ui/elided_label.h"
#include "platform/ui/fonts.h"
#include "platform/ui/network_image.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

ProductCard::ProductCard(QWidget* parent) : ui::TapFrame(parent) {
    setObjectName(QStringLiteral("productCard"));
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("ProductCard { background: white; border-radius: 12px; border: 1px solid rgba(0,0,0,18); }"));
    wstyle::softShadow(this, 14, 2, 22);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The picture with its badges laid over it.
    auto* picture = new QWidget(this);
    // The image and both badge columns share grid cell (0,0), so the badges are drawn over the
    // picture, at its top-left and top-right corners.
    auto* overlay = new QGridLayout(picture);
    overlay->setContentsMargins(0, 0, 0, 0);
    m_image = new ui::NetworkImage(picture);
    m_image->setFit(ui::NetworkImage::Fit::cover);
    m_image->setCornerRadius(0);
    store::usePlaceholder(m_image, 48);
    // This is only a minimum. The picture widget gets the layout stretch below and grows with the
    // card, but never shrinks under 90 pixels.
    m_image->setMinimumHeight(90);
    overlay->addWidget(m_image, 0, 0);
    auto* badges = new QVBoxLayout;
    badges->setContentsMargins(8, 8, 8, 8);
    badges->setSpacing(4);
    m_featured = store::iconBadge(QStringLiteral("Featured"), QColor(0xFF, 0xA0, 0x00), QStringLiteral("star"));
    // Created with empty text. setProduct fills in the percentage, or hides the badge when there
    // is none.
    m_discount = store::badge(QString(), ui::Colors::red());
    badges->addWidget(m_featured, 0, Qt::AlignLeft);
    badges->addWidget(m_discount, 0, Qt::AlignLeft);
    badges->addStretch();
    overlay->addLayout(badges, 0, 0, Qt::AlignLeft | Qt::AlignTop);
    m_outOfStock = store::badge(QStringLiteral("Out of Stock"), ui::Colors::red());
    auto* corner = new QVBoxLayout;
    corner->setContentsMargins(8, 8, 8, 8);
    corner->addWidget(m_outOfStock);
    overlay->addLayout(corner, 0, 0, Qt::AlignRight | Qt::AlignTop);
    // Stretch 1 gives all spare height to the picture, while the details block keeps its natural
    // height.
    column->addWidget(picture, 1);

    auto* details = new QVBoxLayout;
    details->setContentsMargins(12, 10, 12, 12);
    details->setSpacing(4);
    m_category = wstyle::elidedChip(QString(), wstyle::primary(), wstyle::withOpacity(wstyle::primary(), 0.12), 10);
    details->addWidget(m_category, 0, Qt::AlignLeft);
    m_name = new ui::ElidedLabel(QString(), 2);
    m_name->setObjectName(QStringLiteral("productName"));
    m_name->setFont(wstyle::inter(14, QFont::DemiBold));
    details->addWidget(m_name);
    details->addWidget(wstyle::text(QStringLiteral("Description"), 11, QFont::DemiBold, ui::Colors::black54()));
    m_description = new ui::ElidedLabel(QString(), 3);
    m_description->setFont(wstyle::inter(12));
    m_description->setStyleSheet(QStringLiteral("color: rgba(0,0,0,160);"));
    details->addWidget(m_description);
    details->addStretch();

    auto* rating = new QHBoxLayout;
    rating->setSpacing(4);
    rating->addWidget(wstyle::iconLabel(QStringLiteral("star"), QColor(0xFF, 0xC1, 0x07), 14));
    m_rating = wstyle::text(QString(), 12, QFont::Normal, ui::Colors::black54());
    rating->addWidget(m_rating);
    rating->addStretch();
    m_sold = wstyle::text(QString(), 11, QFont::Normal, ui::Colors::black54());
    rating->addWidget(m_sold);
    details->addLayout(rating);

    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(6);
    auto* prices = new QVBoxLayout;
    prices->setSpacing(0);
    m_originalPrice = wstyle::text(QString(), 11, QFont::Normal, ui::Colors::grey());
    // Starts from the label's own font, so the strike-out keeps its size and weight.
    QFont struck = m_originalPrice->font();
    struck.setStrikeOut(true);
    m_originalPrice->setFont(struck);
    m_originalPrice->setObjectName(QStringLiteral("originalPrice"));
    m_price = wstyle::text(QString(), 15, QFont::Bold, QColor(0x2E, 0x7D, 0x32));
    m_price->setObjectName(QStringLiteral("price"));
    prices->addWidget(m_originalPrice);
    prices->addWidget(m_price);
    bottom->addLayout(prices, 1);
    m_add = new QToolButton(this);
    m_add->setObjectName(QStringLiteral("addToCart"));
    m_add->setAccessibleName(QStringLiteral("Add to cart"));
    m_add->setToolTip(QStringLiteral("Add to cart"));
    m_add->setFixedSize(40, 40);
    m_add->setIconSize(QSize(22, 22));
    m_add->setCursor(Qt::PointingHandCursor);
    connect(m_add, &QToolButton::clicked, this, &ProductCard::addPressed);
    bottom->addWidget(m_add, 0, Qt::AlignBottom);
    details->addLayout(bottom);
    column->addLayout(details);
}

void ProductCard::setProduct(const MakerSpaceProduct& product) {
    m_product = product;
    setAccessibleName(product.name);
    // A product without a picture passes an empty URL. The placeholder set in the constructor then
    // shows, rather than the picture of the card's previous product.
    m_image->setUrl(product.primaryImage().value_or(QString()));
    m_featured->setVisible(product.isFeatured);
    const std::optional<int> discount = product.discountPercent();
    // Visibility is set on every call, so a reused card drops a discount badge left by another
    // product. The text changes only when the badge is shown; for example, 20 gives "-20%".
    m_discount->setVisible(discount.has_value());
    if (discount) m_discount->setText(QStringLiteral("-%1%").arg(*discount));
    m_outOfStock->setVisible(!product.canBeOrdered());
    m_category->setText(product.category);
    m_name->setText(product.name);
    m_description->setText(product.description);
    // Shows one decimal and the review count; for example, 4.36 with 12 reviews reads "4.4 (12)".
    m_rating->setText(QStringLiteral("%1 (%2)").arg(QString::number(product.averageRating, 'f', 1)).arg(product.reviewCount));
    m_sold->setText(QStringLiteral("%1 sold").arg(product.soldCount));
    // The struck-out old price follows the same pattern: it is hidden when absent, so a stale
    // value from an earlier product is never visible.
    m_originalPrice->setVisible(product.originalPrice.has_value());
    if (product.originalPrice) m_originalPrice->setText(money::tzsWhole(*product.originalPrice));
    m_price->setText(money::tzsWhole(product.price));
    // When the product cannot be ordered, the button is disabled and drawn grey with a pale icon,
    // in line with the Out of Stock badge shown on the picture.
    const bool orderable = product.canBeOrdered();
    m_add->setEnabled(orderable);
    const QColor tint = orderable ? wstyle::primary() : ui::Colors::grey();
    m_add->setIcon(ui::materialIcon(QStringLiteral("add_shopping_cart"), orderable ? Qt::white : QColor(0xEE, 0xEE, 0xEE), 22));
    m_add->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: none; border-radius: 10px; }").arg(wstyle::css(tint)));
}
