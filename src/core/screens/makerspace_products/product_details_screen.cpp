/*
 * Lays out the whole screen once in the constructor from the product copy it holds; after that,
 * only the selected picture and the quantity change. _buildBody (which calls _buildImageGallery)
 * and _buildBottomBar create the widgets that m_largeImage and m_quantityText point to.
 * _selectImage and _setQuantity later write through those pointers, so both builders must run
 * first. Adding to the cart builds a cart item from the product and the current quantity and hands
 * it to the shared cart service. It then awaits a confirmation dialog, whose View Cart choice
 * opens the cart screen.
 */
#include "core/screens/makerspace_products/product_details_screen.h"

#include "core/models/money.h"
#include "core/screens/makerspace_products/store_style.h"
#include "core/widgets/cart/cart_route.h"
#include "core/widgets/cart/cart_service.h"
#include "core/widgets/style/widget_style.h"
#include "platform/base/async.h"
#include "platform/ui/colors.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/fonts.h"
#include "platform/ui/navigator.h"
#include "platform/ui/network_image.h"
#include "platform/ui/page_app_bar.h"
#include "platform/ui/tap_frame.h"

#include <QDialog>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonArray>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QUuid>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

namespace {

// A line limit that means "no limit", for elided texts that must show in full.
constexpr int kAllLines = std::numeric_limits<int>::max();

QLabel* heading(const QString& text) { return wstyle::text(text, 18, QFont::Bold); }

// The text form of one of a product's technical details (a value of its
// "specifications" column): texts as they are, other JSON values as JSON
// writes them (5, true, [1,2]).
QString valueText(const QJsonValue& value) {
    // Strings come back without JSON quotes, so a value of 220 V shows as 220 V, not "220 V".
    if (value.isString()) return value.toString();
    if (value.isNull() || value.isUndefined()) return QStringLiteral("null");
    // Uses the shortest form that reads back as the same number; for example, 2.5 gives "2.5" and
    // 3.0 gives "3".
    if (value.isDouble()) return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    if (value.isBool()) return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    // Only arrays and objects reach this point, and they are written as compact JSON with no
    // spaces or newlines.
    const QByteArray text = value.isArray() ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                                            : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(text);
}

} // namespace

ProductDetailsScreen::ProductDetailsScreen(MakerSpaceProduct product, QWidget* parent)
    : QWidget(parent), m_product(std::move(product)) {
    setObjectName(QStringLiteral("productDetailsScreen"));
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("QWidget#productDetailsScreen { background: white; }"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("appBar"));
    bar->setAttribute(Qt::WA_StyledBackground, true);
    bar->setStyleSheet(QStringLiteral("QWidget#appBar { background: white; border: none; }"));
    bar->setFixedHeight(56);
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(8, 4, 12, 4);
    QToolButton* back = ui::appBarButton(QStringLiteral("arrow_back"), QStringLiteral("Back"), bar);
    // Pops only this page. If no navigator is found for the screen, the button does nothing.
    connect(back, &QToolButton::clicked, this, [this] {
        if (auto* nav = ui::Navigator::of(this)) nav->popPage(this);
    });
    barRow->addWidget(back);
    barRow->addStretch();
    // Share and favourite are shown and enabled; they have no action yet.
    barRow->addWidget(ui::appBarButton(QStringLiteral("share"), QStringLiteral("Share"), bar));
    barRow->addWidget(ui::appBarButton(QStringLiteral("favorite_border"), QStringLiteral("Favourite"), bar));
    column->addWidget(bar);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("detailsScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Resizable, so the body follows the viewport's width. With the horizontal bar off, the page
    // scrolls only vertically.
    scroll->setWidget(_buildBody());
    column->addWidget(scroll, 1);
    // Added outside the scroll area, so the quantity selector and the add button stay in view
    // while the body scrolls.
    column->addWidget(_buildBottomBar());
}

int ProductDetailsScreen::filledStars(double averageRating) {
    // NaN and infinities count as no stars. Otherwise the whole part is clamped; for example, 3.7
    // gives 3, 7.2 gives 5 and -1 gives 0.
    if (!std::isfinite(averageRating)) return 0;
    return int(std::clamp(std::floor(averageRating), 0.0, 5.0));
}

QWidget* ProductDetailsScreen::_buildImageGallery() {
    auto* gallery = new QWidget;
    auto* col = new QVBoxLayout(gallery);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);
    m_largeImage = new ui::NetworkImage(gallery);
    m_largeImage->setObjectName(QStringLiteral("largeImage"));
    m_largeImage->setFit(ui::NetworkImage::Fit::contain);
    // A contain fit inside a fixed 400-pixel box keeps each picture whole, whatever its
    // proportions.
    m_largeImage->setFixedHeight(400);
    store::usePlaceholder(m_largeImage, 96);
    m_largeImage->setAutoFillBackground(true);
    QPalette palette = m_largeImage->palette();
    palette.setColor(QPalette::Window, QColor(0xF5, 0xF5, 0xF5));
    m_largeImage->setPalette(palette);
    col->addWidget(m_largeImage);

    const QStringList& urls = m_product.imageUrls;
    // With one picture or none there is no thumbnail strip, and m_thumbnails stays empty.
    if (urls.size() >= 2) {
        auto* strip = new QScrollArea(gallery);
        strip->setFrameShape(QFrame::NoFrame);
        strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        strip->setWidgetResizable(true);
        strip->setFixedHeight(76);
        auto* row = new QWidget;
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(16, 0, 16, 8);
        rowLayout->setSpacing(8);
        for (int i = 0; i < urls.size(); ++i) {
            auto* frame = new ui::TapFrame(row);
            frame->setObjectName(QStringLiteral("thumbnail"));
            frame->setAccessibleName(QStringLiteral("Picture %1").arg(i + 1));
            frame->setFixedSize(64, 64);
            auto* inner = new QVBoxLayout(frame);
            inner->setContentsMargins(2, 2, 2, 2);
            auto* thumb = new ui::NetworkImage(frame);
            thumb->setFit(ui::NetworkImage::Fit::cover);
            thumb->setCornerRadius(6);
            // A thumbnail that fails to load stays blank.
            thumb->setFallbackIcon(QString(), QColor(), QColor(0xFA, 0xFA, 0xFA));
            thumb->setUrl(urls.at(i));
            inner->addWidget(thumb);
            // i is captured by value, so each thumbnail selects its own picture.
            connect(frame, &ui::TapFrame::tapped, this, [this, i] { _selectImage(i); });
            m_thumbnails.append(frame);
            rowLayout->addWidget(frame);
        }
        rowLayout->addStretch();
        strip->setWidget(row);
        col->addWidget(strip);
    }
    // Runs whether or not there is a strip. The large image gets the first URL, or an empty one
    // when the product has no pictures.
    _selectImage(0);
    return gallery;
}

void ProductDetailsScreen::_selectImage(int index) {
    // The index is stored even when it is out of range. In that case the large image gets an empty
    // URL and no thumbnail is marked selected.
    selectedImageIndex_ = index;
    const QStringList& urls = m_product.imageUrls;
    m_largeImage->setUrl(index < urls.size() ? urls.at(index) : QString());
    const QColor primary = wstyle::primary();
    for (int i = 0; i < m_thumbnails.size(); ++i) {
        const bool selected = i == index;
        // Every thumbnail's style is rewritten on each call. The previous selection loses its
        // 2-pixel primary border and returns to the 1-pixel grey one.
        m_thumbnails.at(i)->setProperty("selected", selected);
        m_thumbnails.at(i)->setStyleSheet(
            QStringLiteral("ui--TapFrame#thumbnail { border: %1px solid %2; border-radius: 8px; background: white; }")
                .arg(selected ? 2 : 1)
                .arg(selected ? primary.name() : QStringLiteral("#BDBDBD")));
    }
}

QWidget* ProductDetailsScreen::_buildBody() {
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("detailsBody"));
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 24);
    col->setSpacing(0);
    col->addWidget(_buildImageGallery());

    auto* info = new QVBoxLayout;
    info->setContentsMargins(20, 16, 20, 0);
    info->setSpacing(12);

    auto* categoryRow = new QHBoxLayout;
    categoryRow->addWidget(wstyle::elidedChip(m_product.category, wstyle::primary(), wstyle::withOpacity(wstyle::primary(), 0.12), 12));
    categoryRow->addStretch();
    // The stock text follows canBeOrdered; for example, an orderable product with 8 in stock shows
    // "8 in stock" in green.
    QLabel* stock = m_product.canBeOrdered()
                        ? wstyle::text(QStringLiteral("%1 in stock").arg(m_product.stockQuantity), 14, QFont::DemiBold,
                                       store::priceGreen())
                        : wstyle::text(QStringLiteral("Out of Stock"), 14, QFont::DemiBold, ui::Colors::red());
    stock->setObjectName(QStringLiteral("stockLabel"));
    categoryRow->addWidget(stock);
    info->addLayout(categoryRow);

    // Members' texts wrap, long words included, and never widen the page.
    auto* name = wstyle::elidedText(m_product.name, kAllLines, 26, QFont::Bold);
    name->setObjectName(QStringLiteral("productName"));
    info->addWidget(name);

    auto* ratingRow = new QHBoxLayout;
    ratingRow->setSpacing(2);
    // A rating of 4.6 gives four filled stars and one outlined, followed by "4.6 (N reviews)".
    const int filled = filledStars(m_product.averageRating);
    for (int i = 0; i < 5; ++i) {
        QLabel* star = wstyle::iconLabel(i < filled ? QStringLiteral("star") : QStringLiteral("star_border"),
                                         QColor(0xFF, 0xB3, 0x00), 20);
        star->setObjectName(i < filled ? QStringLiteral("filledStar") : QStringLiteral("outlinedStar"));
        ratingRow->addWidget(star);
    }
    ratingRow->addSpacing(6);
    ratingRow->addWidget(wstyle::text(QStringLiteral("%1 (%2 reviews)")
                                          .arg(QString::number(m_product.averageRating, 'f', 1))
                                          .arg(m_product.reviewCount),
                                      14, QFont::Normal, ui::Colors::black54()));
    ratingRow->addWidget(wstyle::text(QStringLiteral("•"), 14, QFont::Normal, ui::Colors::grey()));
    ratingRow->addWidget(wstyle::text(QStringLiteral("%1 sold").arg(m_product.soldCount), 14, QFont::Normal,
                                      ui::Colors::black54()));
    ratingRow->addStretch();
    info->addLayout(ratingRow);

    auto* priceRow = new QHBoxLayout;
    priceRow->setSpacing(12);
    // The struck-out old price appears only when the product has one. The discount badge below
    // depends separately on discountPercent.
    if (m_product.originalPrice) {
        QLabel* original = wstyle::text(money::tzsWhole(*m_product.originalPrice), 16, QFont::Normal, ui::Colors::grey());
        QFont struck = original->font();
        struck.setStrikeOut(true);
        original->setFont(struck);
        original->setObjectName(QStringLiteral("originalPrice"));
        priceRow->addWidget(original, 0, Qt::AlignVCenter);
    }
    QLabel* price = wstyle::text(money::tzsWhole(m_product.price), 28, QFont::Bold, store::priceGreen());
    price->setObjectName(QStringLiteral("price"));
    priceRow->addWidget(price, 0, Qt::AlignVCenter);
    // The badge is added only when discountPercent returns a value; for example, 15 reads "-15%".
    if (const std::optional<int> discount = m_product.discountPercent())
        priceRow->addWidget(store::badge(QStringLiteral("-%1%").arg(*discount), ui::Colors::red()), 0, Qt::AlignVCenter);
    priceRow->addStretch();
    info->addLayout(priceRow);

    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(QStringLiteral("color: rgba(0,0,0,30);"));
    info->addWidget(divider);

    info->addWidget(heading(QStringLiteral("Description")));
    auto* description = wstyle::elidedText(m_product.description, kAllLines, 15, QFont::Normal, QColor(0, 0, 0, 180));
    info->addWidget(description);

    // An absent feature list and an empty one are treated alike: no heading and no rows.
    if (m_product.features && !m_product.features->isEmpty()) {
        info->addSpacing(4);
        info->addWidget(heading(QStringLiteral("Key Features")));
        for (const QString& feature : *m_product.features) {
            auto* row = new QHBoxLayout;
            row->setSpacing(8);
            row->addWidget(wstyle::iconLabel(QStringLiteral("check_circle"), ui::Colors::green(), 20), 0, Qt::AlignTop);
            row->addWidget(wstyle::elidedText(feature, kAllLines, 15), 1);
            info->addLayout(row);
        }
    }

    if (m_product.specifications && !m_product.specifications->isEmpty()) {
        info->addSpacing(4);
        info->addWidget(heading(QStringLiteral("Specifications")));
        auto* box = new QFrame;
        box->setObjectName(QStringLiteral("specifications"));
        box->setStyleSheet(QStringLiteral("QFrame#specifications { background: #F5F5F5; border-radius: 12px; }"));
        auto* grid = new QGridLayout(box);
        grid->setContentsMargins(16, 12, 16, 12);
        grid->setVerticalSpacing(10);
        int row = 0;
        const QJsonObject& specs = *m_product.specifications;
        // Each key becomes one grid row, with the key on the left in grey and the value on the
        // right. Rows follow the order in which the JSON object iterates its keys.
        for (auto it = specs.begin(); it != specs.end(); ++it, ++row) {
            grid->addWidget(wstyle::elidedText(it.key(), kAllLines, 14, QFont::Normal, ui::Colors::black54()), row, 0);
            QLabel* value = wstyle::elidedText(valueText(it.value()), kAllLines, 14, QFont::DemiBold);
            value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            grid->addWidget(value, row, 1);
        }
        // Stretching the value column pushes the values to the box's right edge, while the keys
        // keep their natural width.
        grid->setColumnStretch(1, 1);
        info->addWidget(box);
    }

    // Unlike features and specifications, this box is hidden only when the text is absent; a
    // present but empty text still shows it.
    if (m_product.shippingInfo) {
        auto* box = new QFrame;
        box->setObjectName(QStringLiteral("shippingInfo"));
        box->setStyleSheet(QStringLiteral("QFrame#shippingInfo { background: #E3F2FD; border-radius: 12px; }"));
        auto* row = new QHBoxLayout(box);
        row->setContentsMargins(16, 12, 16, 12);
        row->setSpacing(12);
        row->addWidget(wstyle::iconLabel(QStringLiteral("local_shipping"), ui::Colors::blue(), 24));
        row->addWidget(wstyle::elidedText(*m_product.shippingInfo, kAllLines, 14, QFont::Normal, QColor(0x0D, 0x47, 0xA1)), 1);
        info->addSpacing(4);
        info->addWidget(box);
    }
    col->addLayout(info);
    col->addStretch();
    return body;
}

QWidget* ProductDetailsScreen::_buildBottomBar() {
    auto* bar = new QFrame(this);
    bar->setObjectName(QStringLiteral("detailsBottomBar"));
    bar->setStyleSheet(QStringLiteral("QFrame#detailsBottomBar { background: white; border-top: 1px solid rgba(0,0,0,25); }"));
    wstyle::softShadow(bar, 16, -2, 30);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(16);

    auto* selector = new QFrame(bar);
    selector->setObjectName(QStringLiteral("quantitySelector"));
    selector->setStyleSheet(QStringLiteral("QFrame#quantitySelector { border: 1px solid rgba(0,0,0,60); border-radius: 12px; }"
                                           "QToolButton { border: none; background: transparent; }"));
    auto* selectorRow = new QHBoxLayout(selector);
    selectorRow->setContentsMargins(4, 4, 4, 4);
    selectorRow->setSpacing(4);
    auto* minus = new QToolButton(selector);
    minus->setObjectName(QStringLiteral("quantityMinus"));
    minus->setAccessibleName(QStringLiteral("Decrease quantity"));
    minus->setIcon(ui::materialIcon(QStringLiteral("remove"), ui::Colors::black87(), 22));
    minus->setIconSize(QSize(22, 22));
    minus->setFixedSize(40, 40);
    // Starts from quantity_'s initial value; after that, only _setQuantity changes this text.
    m_quantityText = wstyle::text(QString::number(quantity_), 18, QFont::Bold);
    m_quantityText->setObjectName(QStringLiteral("quantity"));
    m_quantityText->setAlignment(Qt::AlignCenter);
    m_quantityText->setMinimumWidth(36);
    auto* plus = new QToolButton(selector);
    plus->setObjectName(QStringLiteral("quantityPlus"));
    plus->setAccessibleName(QStringLiteral("Increase quantity"));
    plus->setIcon(ui::materialIcon(QStringLiteral("add"), ui::Colors::black87(), 22));
    plus->setIconSize(QSize(22, 22));
    plus->setFixedSize(40, 40);
    selectorRow->addWidget(minus);
    selectorRow->addWidget(m_quantityText);
    selectorRow->addWidget(plus);
    // Both buttons stay enabled at their bounds; they just do nothing there.
    connect(minus, &QToolButton::clicked, this, [this] {
        // The lower bound is 1, so the count never reaches zero.
        if (quantity_ > 1) _setQuantity(quantity_ - 1);
    });
    // The upper bound is the stock quantity; for example, with 3 in stock, further presses stop at
    // 3.
    connect(plus, &QToolButton::clicked, this, [this] {
        // Nothing can be added of a withdrawn product, whatever its stock.
        if (m_product.isAvailable && quantity_ < m_product.stockQuantity) _setQuantity(quantity_ + 1);
    });
    row->addWidget(selector);

    const bool orderable = m_product.canBeOrdered();
    // A product that cannot be ordered gets a disabled button reading Out of Stock, coloured grey
    // by the :disabled rule.
    auto* add = new QPushButton(orderable ? QStringLiteral("Add to Cart") : QStringLiteral("Out of Stock"), bar);
    add->setObjectName(QStringLiteral("addToCartButton"));
    add->setIcon(ui::materialIcon(QStringLiteral("shopping_cart"), Qt::white, 22));
    add->setIconSize(QSize(22, 22));
    add->setFixedHeight(56);
    add->setCursor(Qt::PointingHandCursor);
    add->setEnabled(orderable);
    add->setFont(wstyle::inter(17, QFont::Bold));
    add->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 12px; }"
                                      "QPushButton:disabled { background: #BDBDBD; color: white; }")
                           .arg(wstyle::primary().name()));
    // The coroutine is started without being awaited, so the click handler returns at once while
    // the dialog is shown.
    connect(add, &QPushButton::clicked, this, [this] { base::startDetached(_addToCart()); });
    row->addWidget(add, 1);
    return bar;
}

// Sets no bounds itself. The two button handlers keep the count between 1 and the stock.
void ProductDetailsScreen::_setQuantity(int quantity) {
    quantity_ = quantity;
    m_quantityText->setText(QString::number(quantity_));
}

QCoro::Task<void> ProductDetailsScreen::_addToCart() {
    CartItem item;
    // A fresh id is made on every press, so pressing twice builds two items with different ids.
    item.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    item.productId = m_product.id;
    item.name = m_product.name;
    item.description = m_product.description;
    item.price = m_product.price;
    item.quantity = quantity_;
    item.type = CartItemType::physicalProduct;
    item.imageUrl = m_product.primaryImage();
    base::OrderedJsonObject metadata;
    // A missing SKU is stored as JSON null rather than left out, so the metadata always has a sku
    // key.
    metadata.insert(QStringLiteral("sku"), m_product.sku ? QJsonValue(*m_product.sku) : QJsonValue(QJsonValue::Null));
    metadata.insert(QStringLiteral("category"), m_product.category);
    item.metadata = metadata;
    // The item is added before the dialog opens, so however the dialog is closed, the item stays
    // in the cart.
    CartService::instance().addToCart(item);

    // Guards the code after the await. If the screen is destroyed while the dialog is open, self
    // becomes null and the cart screen is not opened.
    QPointer<ProductDetailsScreen> self(this);
    auto* dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("addedToCartDialog"));
    dialog->setWindowTitle(QStringLiteral("Added to Cart"));
    dialog->setStyleSheet(QStringLiteral("QDialog#addedToCartDialog { background: white; border-radius: 16px; }"));
    auto* col = new QVBoxLayout(dialog);
    col->setContentsMargins(24, 20, 24, 16);
    col->setSpacing(14);
    auto* title = new QHBoxLayout;
    title->setSpacing(10);
    title->addWidget(wstyle::iconLabel(QStringLiteral("check_circle"), ui::Colors::green(), 28));
    title->addWidget(wstyle::text(QStringLiteral("Added to Cart"), 20, QFont::Bold));
    title->addStretch();
    col->addLayout(title);
    // Uses quantity_ at the time of the press, so with 2 chosen the message reads "2 x" followed
    // by the product name.
    auto* message = wstyle::text(QStringLiteral("%1 x %2 added to your cart").arg(quantity_).arg(m_product.name), 15);
    message->setWordWrap(true);
    col->addWidget(message);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* keepShopping = new QPushButton(QStringLiteral("Continue Shopping"), dialog);
    auto* viewCart = new QPushButton(QStringLiteral("View Cart"), dialog);
    for (QPushButton* b : {keepShopping, viewCart}) {
        b->setCursor(Qt::PointingHandCursor);
        b->setFont(wstyle::inter(14, QFont::DemiBold));
    }
    keepShopping->setStyleSheet(QStringLiteral("QPushButton { border: none; color: %1; padding: 8px 12px; }").arg(wstyle::primary().name()));
    viewCart->setStyleSheet(QStringLiteral("QPushButton { border: none; border-radius: 10px; background: %1; color: white;"
                                           " padding: 8px 16px; }")
                                .arg(wstyle::primary().name()));
    // Each button closes the dialog with its own result: false for Continue Shopping, true for
    // View Cart.
    connect(keepShopping, &QPushButton::clicked, dialog, [keepShopping] { ui::closeDialog(keepShopping, false); });
    connect(viewCart, &QPushButton::clicked, dialog, [viewCart] { ui::closeDialog(viewCart, true); });
    buttons->addWidget(keepShopping);
    buttons->addWidget(viewCart);
    col->addLayout(buttons);
    dialog->setMinimumWidth(360);

    const QVariant choice = co_await ui::showDialog(dialog);
    // Only a result equal to true opens the cart; any other value just ends the coroutine.
    if (self && choice == QVariant(true)) openCartScreen(self);
}
