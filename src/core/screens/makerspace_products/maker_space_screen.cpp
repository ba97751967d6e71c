/*
 * Builds and runs the makerspace store page. The page has an app bar with search, cart and add
 * buttons, a gradient header with three counters, and a row of category chips with a featured
 * toggle. Below them is a stacked area that shows a spinner, an empty notice or the product grid.
 * Products are fetched into allProducts_, and each filter change reruns the static filterProducts
 * into filteredProducts_, passes that list to the grid, and lets _updateContent pick the stacked
 * page. Scrolling the grid drives _setHeaderHeight, which animates the header's height and fade
 * and decides whether the floating add button shows. A generation counter makes sure only the
 * newest load is applied, and the coroutines check a QPointer because the screen can close while
 * they wait.
 */
#include "core/screens/makerspace_products/maker_space_screen.h"

#include "core/api/supabase_manager.h"
#include "core/screens/makerspace_products/add_product_screen.h"
#include "core/screens/makerspace_products/product_card.h"
#include "core/screens/makerspace_products/product_details_screen.h"
#include "core/screens/makerspace_products/product_grid.h"
#include "core/widgets/cart/cart_route.h"
#include "core/widgets/cart/cart_service.h"
#include "core/widgets/style/widget_style.h"
#include "platform/base/async.h"
#include "platform/ui/plain_text.h"
#include "platform/ui/colors.h"
#include "platform/ui/fonts.h"
#include "platform/ui/message_bar.h"
#include "platform/ui/navigator.h"
#include "platform/ui/page_app_bar.h"
#include "platform/ui/progress_indicator.h"
#include "platform/ui/pull_to_refresh.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QUuid>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>

MakerSpaceScreen::MakerSpaceScreen(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("makerSpaceScreen"));
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("QWidget#makerSpaceScreen { background: #F5F6FA; }"));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(_buildAppBar());
    column->addWidget(_buildCollapsibleHeader());
    column->addWidget(_buildFilters());

    // The page order matters: _updateContent selects index 0 while loading, 1 when no product
    // passes the filters, and 2 for the grid.
    m_content = new QStackedWidget(this);
    m_content->addWidget(ui::centeredProgress());
    m_content->addWidget(_buildEmptyState());
    m_content->addWidget(_buildProductGrid());
    column->addWidget(m_content, 1);

    // The floating button is a direct child of the screen, not part of the column layout, so it
    // overlays the grid. _placeFloatingButton positions it by hand.
    m_floatingAdd = new QToolButton(this);
    m_floatingAdd->setObjectName(QStringLiteral("floatingAddProduct"));
    m_floatingAdd->setAccessibleName(QStringLiteral("Add Product"));
    m_floatingAdd->setToolTip(QStringLiteral("Add Product"));
    m_floatingAdd->setIcon(ui::materialIcon(QStringLiteral("add"), Qt::white, 28));
    m_floatingAdd->setIconSize(QSize(28, 28));
    m_floatingAdd->setFixedSize(56, 56);
    m_floatingAdd->setCursor(Qt::PointingHandCursor);
    m_floatingAdd->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: none; border-radius: 16px; }")
                                     .arg(wstyle::css(wstyle::primary())));
    wstyle::softShadow(m_floatingAdd, 16, 4, 60);
    connect(m_floatingAdd, &QToolButton::clicked, this, [this] { base::startDetached(_navigateToAddProduct()); });
    m_floatingAdd->hide();

    // isLoading_ starts true, so this first call shows the spinner before the load begins.
    _updateContent();
    // Opening: the load starts, the role is checked, the scroll listener attached.
    base::startDetached(_loadProducts());
    // _checkUserRole needs m_addAction and m_floatingAdd, and _setupScrollListener needs
    // m_gridArea. Both calls therefore come after every builder has run.
    _checkUserRole();
    _setupScrollListener();
}

MakerSpaceScreen::~MakerSpaceScreen() = default;

// Example: width 1200 gives 3 columns. Exactly 1000 also gives 3, and 999 gives 2.
int MakerSpaceScreen::columnsForWidth(double width) {
    if (width >= 1400) return 4;
    if (width >= 1000) return 3;
    if (width >= 600) return 2;
    return 1;
}

double MakerSpaceScreen::headerHeightForOffset(double offset) {
    // The header loses one pixel per pixel scrolled. An offset of 50 gives 130, and any offset of
    // 180 or more gives 0. A negative offset from overscroll is clamped back to the full 180.
    return std::clamp(kFullHeaderHeight - offset, 0.0, kFullHeaderHeight);
}

// Example: a height of 90 gives opacity 0.5, and a height of 0 gives 0.
double MakerSpaceScreen::headerOpacity(double height) { return std::clamp(height / kFullHeaderHeight, 0.0, 1.0); }

QList<MakerSpaceProduct> MakerSpaceScreen::filterProducts(const QList<MakerSpaceProduct>& all, const QString& category,
                                                          const QString& searchQuery, bool featuredOnly) {
    // The query is lowercased once outside the loop. An empty query lets every product through,
    // and the input order is kept.
    const QString query = searchQuery.toLower();
    QList<MakerSpaceProduct> shown;
    for (const MakerSpaceProduct& p : all) {
        // "All" disables the category test. Any other name must match the product's category
        // exactly, including case.
        if (category != QLatin1String("All") && p.category != category) continue;
        // The search is a case-insensitive substring test, and a match in either the name or the
        // description is enough.
        if (!query.isEmpty() && !p.name.toLower().contains(query) && !p.description.toLower().contains(query)) continue;
        if (featuredOnly && !p.isFeatured) continue;
        shown.append(p);
    }
    return shown;
}

// During the 200 ms animation this lags behind headerHeight_, which already holds the target
// value.
int MakerSpaceScreen::shownHeaderHeight() const { return m_header->height(); }

QWidget* MakerSpaceScreen::_buildAppBar() {
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("appBar"));
    bar->setAttribute(Qt::WA_StyledBackground, true);
    bar->setStyleSheet(QStringLiteral("QWidget#appBar { background: white; border: none; }"));
    bar->setFixedHeight(60);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 6, 12, 6);
    row->setSpacing(6);
    QToolButton* back = ui::appBarButton(QStringLiteral("arrow_back"), QStringLiteral("Back"), bar);
    connect(back, &QToolButton::clicked, this, [this] {
        // Without an enclosing Navigator the back button does nothing.
        if (auto* nav = ui::Navigator::of(this)) nav->popPage(this);
    });
    row->addWidget(back);

    m_search = new QLineEdit(bar);
    m_search->setObjectName(QStringLiteral("storeSearch"));
    m_search->setAccessibleName(QStringLiteral("Search"));
    m_search->setPlaceholderText(QStringLiteral("Search..."));
    m_search->addAction(ui::materialIcon(QStringLiteral("search"), ui::Colors::black54(), 20), QLineEdit::LeadingPosition);
    m_search->setStyleSheet(QStringLiteral("QLineEdit { border: none; background: transparent; font-size: 16px; padding: 6px; }"));
    // Every keystroke refilters at once from the already loaded list; nothing is fetched.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        searchQuery_ = text;
        _filterProducts();
    });
    row->addWidget(m_search, 1);

    QToolButton* cart = ui::appBarButton(QStringLiteral("shopping_cart"), QStringLiteral("Cart"), bar);
    cart->setIcon(ui::materialIcon(QStringLiteral("shopping_cart"), ui::Colors::black54(), 24, ui::IconStyle::outlined));
    connect(cart, &QToolButton::clicked, this, [this] { openCartScreen(this); });
    row->addWidget(cart);

    m_addAction = ui::appBarButton(QStringLiteral("add"), QStringLiteral("Add Product"), bar);
    // Stays hidden until _checkUserRole finds a management or employer role.
    m_addAction->hide();
    connect(m_addAction, &QToolButton::clicked, this, [this] { base::startDetached(_navigateToAddProduct()); });
    row->addWidget(m_addAction);
    return bar;
}

// The value label is handed back through the out-parameter so _updateStatistics can change its
// text later; the caption never changes.
QWidget* MakerSpaceScreen::_buildQuickStat(const QString& label, QLabel** value) {
    auto* box = new QWidget;
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    *value = wstyle::text(QStringLiteral("0"), 20, QFont::Bold, Qt::white);
    (*value)->setAlignment(Qt::AlignCenter);
    (*value)->setObjectName(QStringLiteral("stat:") + label);
    auto* caption = wstyle::text(label, 12, QFont::Normal, QColor(255, 255, 255, 210));
    caption->setAlignment(Qt::AlignCenter);
    col->addWidget(*value);
    col->addWidget(caption);
    return box;
}

QWidget* MakerSpaceScreen::_buildCollapsibleHeader() {
    m_header = new QWidget(this);
    m_header->setObjectName(QStringLiteral("storeHeader"));
    m_header->setAttribute(Qt::WA_StyledBackground, true);
    const QColor primary = wstyle::primary();
    m_header->setStyleSheet(QStringLiteral("QWidget#storeHeader { background: qlineargradient(x1:0, y1:0, x2:1, y2:1, "
                                           "stop:0 %1, stop:1 %2); }")
                                .arg(primary.darker(125).name(), primary.name()));
    // The header starts at full height, matching the initial value of headerHeight_.
    m_header->setFixedHeight(int(kFullHeaderHeight));
    m_headerOpacity = new QGraphicsOpacityEffect(m_header);
    m_headerOpacity->setOpacity(1.0);
    m_header->setGraphicsEffect(m_headerOpacity);

    // A plain QBoxLayout, rather than a horizontal one, so resizeEvent can switch it between a row
    // and a column.
    auto* row = new QBoxLayout(QBoxLayout::LeftToRight, m_header);
    m_headerRow = row;
    row->setContentsMargins(24, 16, 24, 16);
    row->setSpacing(16);
    auto* titleBox = new QVBoxLayout;
    titleBox->setSpacing(4);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(10);
    titleRow->addWidget(wstyle::iconLabel(QStringLiteral("store"), Qt::white, 32));
    titleRow->addWidget(wstyle::text(QStringLiteral("MakerSpace Store"), 24, QFont::Bold, Qt::white));
    titleRow->addStretch();
    titleBox->addStretch();
    titleBox->addLayout(titleRow);
    titleBox->addWidget(wstyle::text(QStringLiteral("Premium electronics & components"), 14, QFont::Normal,
                                     QColor(255, 255, 255, 220)));
    titleBox->addStretch();
    row->addLayout(titleBox, 1);

    auto* stats = new QFrame(m_header);
    stats->setObjectName(QStringLiteral("storeStats"));
    stats->setStyleSheet(QStringLiteral("QFrame#storeStats { background: rgba(255,255,255,40); border-radius: 14px; }"));
    auto* statsRow = new QHBoxLayout(stats);
    statsRow->setContentsMargins(18, 10, 18, 10);
    statsRow->setSpacing(22);
    statsRow->addWidget(_buildQuickStat(QStringLiteral("Products"), &m_productsStat));
    statsRow->addWidget(_buildQuickStat(QStringLiteral("In Stock"), &m_inStockStat));
    statsRow->addWidget(_buildQuickStat(QStringLiteral("Featured"), &m_featuredStat));
    row->addWidget(stats, 0, Qt::AlignCenter);

    m_headerAnimation = new QVariantAnimation(this);
    m_headerAnimation->setDuration(200);
    m_headerAnimation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_headerAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        // Each animation step fixes the header's height. At 0 the header is hidden, so it takes no
        // space in the column and draws nothing.
        const int height = int(std::lround(v.toDouble()));
        m_header->setFixedHeight(height);
        m_header->setVisible(height > 0);
    });
    return m_header;
}

QPushButton* MakerSpaceScreen::_buildCategoryChip(const QString& name) {
    auto* chip = new QPushButton(ui::plainButtonText(name));
    chip->setObjectName(QStringLiteral("categoryChip"));
    chip->setAccessibleName(name);
    chip->setProperty("category", name);
    // Clicking a checkable button toggles it, so clicking the selected chip would uncheck it.
    // _updateContent then rechecks exactly the chip whose "category" property equals
    // selectedCategory_, so the selected chip stays checked.
    chip->setCheckable(true);
    chip->setCursor(Qt::PointingHandCursor);
    chip->setFont(wstyle::inter(13, QFont::Medium));
    const QColor primary = wstyle::primary();
    chip->setStyleSheet(QStringLiteral(
                            "QPushButton { background: #EEEEEE; color: rgba(0,0,0,200); border: none; border-radius: 16px;"
                            " padding: 7px 14px; }"
                            "QPushButton:checked { background: %1; color: white; font-weight: 600; }")
                            .arg(primary.name()));
    connect(chip, &QPushButton::clicked, this, [this, name] {
        selectedCategory_ = name;
        _filterProducts();
    });
    return chip;
}

QWidget* MakerSpaceScreen::_buildFilters() {
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("storeFilters"));
    bar->setAttribute(Qt::WA_StyledBackground, true);
    bar->setStyleSheet(QStringLiteral("QWidget#storeFilters { background: white; border-bottom: 1px solid rgba(0,0,0,20); }"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(10);

    auto* scroller = new QScrollArea(bar);
    scroller->setObjectName(QStringLiteral("categoryScroller"));
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setWidgetResizable(true);
    scroller->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"
                                           "QScrollBar:horizontal { height: 4px; background: transparent; }"
                                           "QScrollBar::handle:horizontal { background: rgba(0,0,0,50); border-radius: 2px; }"
                                           "QScrollBar::add-line, QScrollBar::sub-line { width: 0; }"));
    auto* chips = new QWidget;
    auto* chipRow = new QHBoxLayout(chips);
    chipRow->setContentsMargins(0, 2, 0, 6);
    chipRow->setSpacing(8);
    // "All" is not one of ProductCategory::all; filterProducts treats it as "no category filter".
    QStringList names{QStringLiteral("All")};
    names += ProductCategory::all();
    for (const QString& name : names) {
        QPushButton* chip = _buildCategoryChip(name);
        m_chips.append(chip);
        chipRow->addWidget(chip);
    }
    chipRow->addStretch();
    scroller->setWidget(chips);
    // The scroller is fixed to the chips' preferred height plus 6 pixels, so the chip row never
    // scrolls vertically.
    scroller->setFixedHeight(chips->sizeHint().height() + 6);
    row->addWidget(scroller, 1);

    m_featuredToggle = new QPushButton(QStringLiteral("Featured"), bar);
    m_featuredToggle->setObjectName(QStringLiteral("featuredToggle"));
    m_featuredToggle->setCheckable(true);
    m_featuredToggle->setCursor(Qt::PointingHandCursor);
    m_featuredToggle->setFont(wstyle::inter(13, QFont::Medium));
    m_featuredToggle->setIcon(ui::materialIcon(QStringLiteral("star_border"), QColor(0xFF, 0xA0, 0x00), 18));
    m_featuredToggle->setStyleSheet(QStringLiteral(
        "QPushButton { background: white; color: rgba(0,0,0,200); border: 1px solid rgba(0,0,0,40); border-radius: 16px;"
        " padding: 6px 12px; }"
        "QPushButton:checked { background: #FFF3E0; border-color: #FFA000; color: #E65100; font-weight: 600; }"));
    // toggled fires on both checking and unchecking, so the filter follows the button's state
    // either way.
    connect(m_featuredToggle, &QPushButton::toggled, this, [this](bool on) {
        showFeaturedOnly_ = on;
        _filterProducts();
    });
    row->addWidget(m_featuredToggle, 0, Qt::AlignVCenter);
    return bar;
}

QWidget* MakerSpaceScreen::_buildProductGrid() {
    m_gridArea = new ui::PullToRefresh(this);
    m_gridArea->setObjectName(QStringLiteral("productGridArea"));
    m_gridArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_gridArea->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    m_gridArea->viewport()->setAutoFillBackground(false);
    m_grid = new ProductGrid(m_gridArea);
    m_grid->setAutoFillBackground(false);
    m_gridArea->setWidget(m_grid);
    // The refresh callback can run after the screen is destroyed. It holds a QPointer and skips
    // the load once the screen is gone.
    QPointer<MakerSpaceScreen> self(this);
    m_gridArea->setOnRefresh([self]() -> QCoro::Task<void> {
        if (self) co_await self->_loadProducts();
    });
    connect(m_grid, &ProductGrid::productTapped, this, [this](const MakerSpaceProduct& p) { _showProductDetails(p); });
    connect(m_grid, &ProductGrid::addToCartPressed, this, [this](const MakerSpaceProduct& p) { _addToCart(p); });
    return m_gridArea;
}

QWidget* MakerSpaceScreen::_buildEmptyState() {
    auto* page = new QWidget;
    auto* col = new QVBoxLayout(page);
    col->addStretch();
    col->addWidget(wstyle::iconLabel(QStringLiteral("inventory_2"), QColor(0xBD, 0xBD, 0xBD), 80), 0, Qt::AlignHCenter);
    auto* title = wstyle::text(QStringLiteral("No products found"), 18, QFont::DemiBold, ui::Colors::black54());
    title->setAlignment(Qt::AlignCenter);
    col->addSpacing(12);
    col->addWidget(title);
    auto* hint = wstyle::text(QStringLiteral("Try adjusting your filters"), 14, QFont::Normal, ui::Colors::grey());
    hint->setAlignment(Qt::AlignCenter);
    col->addWidget(hint);
    col->addStretch();
    return page;
}

void MakerSpaceScreen::_updateStatistics() {
    qint64 inStock = 0;
    qint64 featured = 0;
    for (const MakerSpaceProduct& p : allProducts_) {
        // "In Stock" uses canBeOrdered, so a product that has stock but is marked unavailable is
        // not counted.
        if (p.canBeOrdered()) ++inStock;
        if (p.isFeatured) ++featured;
    }
    m_productsStat->setText(QString::number(allProducts_.size()));
    m_inStockStat->setText(QString::number(inStock));
    m_featuredStat->setText(QString::number(featured));
}

void MakerSpaceScreen::_updateContent() {
    // Resyncs every chip's checked state with selectedCategory_ on each update, undoing the
    // automatic toggle from a click.
    for (QPushButton* chip : std::as_const(m_chips)) chip->setChecked(chip->property("category").toString() == selectedCategory_);
    // Loading takes priority over an empty list, so a reload shows the spinner even when products
    // are already listed.
    if (isLoading_) m_content->setCurrentIndex(0);
    else if (filteredProducts_.isEmpty()) m_content->setCurrentIndex(1);
    else m_content->setCurrentIndex(2);
}

void MakerSpaceScreen::_filterProducts() {
    filteredProducts_ = filterProducts(allProducts_, selectedCategory_, searchQuery_, showFeaturedOnly_);
    // The grid receives only the filtered list; allProducts_ stays untouched, so loosening a
    // filter brings products back without fetching again.
    m_grid->setProducts(filteredProducts_);
    _updateContent();
}

QCoro::Task<void> MakerSpaceScreen::_loadProducts() {
    // The QPointer is taken before the first suspension, because `this` may be destroyed while the
    // request is pending.
    QPointer<MakerSpaceScreen> self(this);
    // Each call takes a new generation number. Example: a pull-to-refresh during the first load
    // takes generation 2; when request 1 returns, 1 != 2, so its result is discarded and the
    // spinner stays until request 2 returns.
    const quint64 generation = ++m_loadGeneration;
    isLoading_ = true;
    _updateContent();
    QList<MakerSpaceProduct> products = co_await service.getAllProducts();
    // A closed screen, or a newer load under way, keeps what it has.
    if (!self || generation != m_loadGeneration) co_return;
    allProducts_ = std::move(products);
    isLoading_ = false;
    // Statistics count allProducts_, not the filtered list, so the header counters do not change
    // while filtering.
    _updateStatistics();
    _filterProducts();
}

void MakerSpaceScreen::_checkUserRole() {
    // Starts from false, so adding stays disabled when there is no client, no signed-in user, a
    // non-string role, some other role, or any exception.
    canAddProducts_ = false;
    try {
        if (SupabaseManager::instance().hasClient()) {
            if (const auto user = SupabaseManager::instance().client().auth().currentUser()) {
                const QJsonValue role = user->userMetadata.value(QStringLiteral("role"));
                canAddProducts_ = role.isString() && (role.toString() == QLatin1String("management") ||
                                                      role.toString() == QLatin1String("employer"));
            }
        }
    } catch (...) {
        canAddProducts_ = false;
    }
    m_addAction->setVisible(canAddProducts_);
    // The floating button's visibility depends on canAddProducts_, so it is placed again once the
    // role is known.
    _placeFloatingButton();
}

void MakerSpaceScreen::_setupScrollListener() {
    // Only the vertical scroll bar of the grid area moves the header, and the offset is in pixels.
    connect(m_gridArea->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this](int offset) { _setHeaderHeight(headerHeightForOffset(offset)); });
}

void MakerSpaceScreen::_setHeaderHeight(double height) {
    // Every offset of 180 or more maps to 0, so this exact equality test keeps further scrolling
    // from restarting the animation on each step.
    if (height == headerHeight_) return;
    headerHeight_ = height;
    // The opacity jumps straight to its target while the height animates toward it.
    m_headerOpacity->setOpacity(headerOpacity(height));
    m_headerAnimation->stop();
    // The animation starts from the height currently drawn, so a new scroll during an animation
    // continues from there instead of jumping. A hidden header starts from 0.
    m_headerAnimation->setStartValue(double(m_header->isVisible() ? m_header->height() : 0));
    m_headerAnimation->setEndValue(height);
    m_headerAnimation->start();
    _placeFloatingButton();
}

void MakerSpaceScreen::_placeFloatingButton() {
    // The floating button shows only for sellers, and only once the header is below 50 pixels,
    // that is after scrolling more than 130 pixels.
    m_floatingAdd->setVisible(canAddProducts_ && headerHeight_ < 50);
    // Bottom-right corner with a 24-pixel margin. Resizing moves it again, because resizeEvent
    // calls this method.
    m_floatingAdd->move(width() - m_floatingAdd->width() - 24, height() - m_floatingAdd->height() - 24);
    m_floatingAdd->raise();
}

void MakerSpaceScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Narrow windows stack the statistics under the title.
    const bool narrow = width() < 720;
    m_headerRow->setDirection(narrow ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    m_headerRow->setContentsMargins(narrow ? 16 : 24, narrow ? 10 : 16, narrow ? 16 : 24, narrow ? 12 : 16);
    m_headerRow->setSpacing(narrow ? 8 : 16);
    _placeFloatingButton();
}

void MakerSpaceScreen::_addToCart(const MakerSpaceProduct& product) {
    CartItem item;
    // Each tap builds a new item with a fresh random id and a quantity of 1.
    item.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    item.productId = product.id;
    item.name = product.name;
    item.description = product.description;
    item.price = product.price;
    item.quantity = 1;
    item.type = CartItemType::physicalProduct;
    item.imageUrl = product.primaryImage();
    // The metadata carries the SKU (null when absent), the category and the stock count at the
    // time of adding.
    base::OrderedJsonObject metadata;
    metadata.insert(QStringLiteral("sku"), product.sku ? QJsonValue(*product.sku) : QJsonValue(QJsonValue::Null));
    metadata.insert(QStringLiteral("category"), product.category);
    metadata.insert(QStringLiteral("stockQuantity"), product.stockQuantity);
    item.metadata = metadata;
    CartService::instance().addToCart(item);

    ui::MessageBarSpec bar;
    bar.text = product.name + QStringLiteral(" added to cart!");
    bar.background = ui::Colors::green();
    bar.durationMs = 2000;
    bar.icon = ui::materialIcon(QStringLiteral("check_circle"), Qt::white, 20);
    bar.floating = true;
    // The message bar can outlive the screen, so its "VIEW CART" action checks a QPointer before
    // opening the cart.
    QPointer<MakerSpaceScreen> self(this);
    bar.action = ui::MessageBarAction{QStringLiteral("VIEW CART"), [self] {
                                          if (self) openCartScreen(self);
                                      }};
    ui::MessageBarHost::of(this)->show(bar);
}

void MakerSpaceScreen::_showProductDetails(const MakerSpaceProduct& product) {
    if (auto* nav = ui::Navigator::of(this)) nav->push(new ProductDetailsScreen(product), QStringLiteral("/product"));
}

QCoro::Task<void> MakerSpaceScreen::_navigateToAddProduct() {
    QPointer<MakerSpaceScreen> self(this);
    auto* nav = ui::Navigator::of(this);
    if (!nav) co_return;
    const QVariant result = co_await nav->push(new AddProductScreen, QStringLiteral("/add-product"));
    // Only a result exactly equal to QVariant(true) counts as success. Any other result leaves the
    // list unchanged and shows no message.
    if (!self || result != QVariant(true)) co_return;
    // The reload runs detached so this coroutine can show the message at once, while the new load
    // puts up the spinner.
    base::startDetached(self->_loadProducts());
    ui::MessageBarSpec bar;
    bar.text = QStringLiteral("Product added successfully!");
    bar.background = ui::Colors::green();
    bar.floating = true;
    ui::MessageBarHost::of(self)->show(bar);
}
