#pragma once
// The makerspace store: the available products in a responsive grid under a
// header that collapses while the grid scrolls, narrowed by category, search
// text and the featured toggle; adds to the cart, opens a product's details
// and the cart, and lets sellers (management and employer accounts) open the
// product form.

#include "core/screens/makerspace_products/maker_space_product.h"
#include "core/screens/makerspace_products/maker_space_service.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

class QBoxLayout;
class QGraphicsOpacityEffect;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollBar;
class QStackedWidget;
class QToolButton;
class QVariantAnimation;
namespace ui {
class PullToRefresh;
}
class ProductGrid;

class MakerSpaceScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr double kFullHeaderHeight = 180.0;

    explicit MakerSpaceScreen(QWidget* parent = nullptr);
    ~MakerSpaceScreen() override;

    // Grid columns for the width available to the grid: 4/3/2/1 from 1400/1000/600.
    static int columnsForWidth(double width);
    // The header's height for a scroll offset, and its opacity for a height.
    static double headerHeightForOffset(double offset);
    static double headerOpacity(double height);
    // The products that pass the category, search and featured tests, in order.
    static QList<MakerSpaceProduct> filterProducts(const QList<MakerSpaceProduct>& all, const QString& category,
                                                   const QString& searchQuery, bool featuredOnly);

    // State, for tests.
    bool isLoading() const { return isLoading_; }
    bool canAddProducts() const { return canAddProducts_; }
    double headerHeight() const { return headerHeight_; }
    const QList<MakerSpaceProduct>& allProducts() const { return allProducts_; }
    const QList<MakerSpaceProduct>& filteredProducts() const { return filteredProducts_; }
    QString selectedCategory() const { return selectedCategory_; }
    ui::PullToRefresh* gridArea() const { return m_gridArea; }
    // The header's drawn height (it follows headerHeight over 200 ms).
    int shownHeaderHeight() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QCoro::Task<void> _loadProducts();
    void _checkUserRole();
    void _setupScrollListener();
    void _filterProducts();
    void _addToCart(const MakerSpaceProduct& product);
    void _showProductDetails(const MakerSpaceProduct& product);
    QCoro::Task<void> _navigateToAddProduct();

    QWidget* _buildAppBar();
    QWidget* _buildCollapsibleHeader();
    QWidget* _buildQuickStat(const QString& label, QLabel** value);
    QWidget* _buildFilters();
    QPushButton* _buildCategoryChip(const QString& name);
    QWidget* _buildProductGrid();
    QWidget* _buildEmptyState();
    void _updateStatistics();
    void _updateContent();
    void _setHeaderHeight(double height);
    void _placeFloatingButton();

    MakerSpaceService service;
    QList<MakerSpaceProduct> allProducts_;
    QList<MakerSpaceProduct> filteredProducts_;
    bool isLoading_ = true;
    bool canAddProducts_ = false;
    QString selectedCategory_ = QStringLiteral("All");
    QString searchQuery_;
    bool showFeaturedOnly_ = false;
    double headerHeight_ = kFullHeaderHeight;
    quint64 m_loadGeneration = 0;

    QLineEdit* m_search = nullptr;
    QToolButton* m_addAction = nullptr;
    QWidget* m_header = nullptr;
    QBoxLayout* m_headerRow = nullptr;
    QGraphicsOpacityEffect* m_headerOpacity = nullptr;
    QVariantAnimation* m_headerAnimation = nullptr;
    QLabel* m_productsStat = nullptr;
    QLabel* m_inStockStat = nullptr;
    QLabel* m_featuredStat = nullptr;
    QList<QPushButton*> m_chips;
    QPushButton* m_featuredToggle = nullptr;
    QStackedWidget* m_content = nullptr;
    ui::PullToRefresh* m_gridArea = nullptr;
    ProductGrid* m_grid = nullptr;
    QToolButton* m_floatingAdd = nullptr;
};
