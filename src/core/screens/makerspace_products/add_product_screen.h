#pragma once
// The sellers' product form: texts, prices, stock, category, features and up
// to five pictures. Submitting checks every field first (required texts are
// trimmed, the price above 0, the old price empty or above 0, the stock a
// whole number of at least 0), then uploads the pictures held at that moment
// to `product-images`, and stores the product; the page closes with true once
// it is stored. A picture that fails to upload stops the submit with a
// message, so no product is stored without one of its pictures.

#include "core/screens/makerspace_products/maker_space_service.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;
namespace ui {
class FlowLayout;
}

class AddProductScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxImages = 5;

    explicit AddProductScreen(QWidget* parent = nullptr);
    ~AddProductScreen() override;

    // The object name of picture `index` uploaded at `msSinceEpoch`:
    // "products/<ms>_<index>.<extension>"; none for a file whose extension is
    // not a picture type the store takes (jpg, jpeg, png, webp, gif).
    static std::optional<QString> objectNameFor(const QString& localPath, qint64 msSinceEpoch, int index);

    // State, for tests.
    bool isUploading() const { return isUploading_; }
    const QStringList& heldImages() const { return m_images; }
    const QStringList& features() const { return m_features; }
    QString category() const { return selectedCategory; }

private:
    QCoro::Task<void> _submitProduct();
    // The public URLs of `pictures` in order; raises on the first that fails.
    QCoro::Task<QStringList> _uploadImages(QStringList pictures);
    QCoro::Task<void> _pickSingleImage();
    QCoro::Task<void> _pickImages();
    void _removeImage(int index);
    void _addFeature();
    void _removeFeature(int index);
    void _showSnackBar(const QString& message, bool isError);

    QWidget* _buildTitleBar();
    QWidget* _buildImagesPanel();
    QWidget* _buildBasicPanel();
    QWidget* _buildPricingPanel();
    QWidget* _buildDetailsPanel();
    QWidget* _buildFeaturesPanel();
    QWidget* _buildFeaturedPanel();
    QWidget* _field(const QString& label, QWidget* input, bool required, const QString& hint = {});
    // Checks every field and shows its message under it; true when all pass.
    bool _validate(bool* requiredMissing);
    void _setFieldError(QWidget* input, const QString& error);
    void _redrawImages();
    void _redrawFeatures();
    void _updateButtons();
    void _close(const QVariant& result = {});

    QLineEdit* nameController = nullptr;
    QPlainTextEdit* descriptionController = nullptr;
    QLineEdit* priceController = nullptr;
    QLineEdit* originalPriceController = nullptr;
    QLineEdit* stockController = nullptr;
    QLineEdit* skuController = nullptr;
    QLineEdit* manufacturerController = nullptr;
    QLineEdit* modelController = nullptr;
    QLineEdit* shippingInfoController = nullptr;
    QLineEdit* featureController = nullptr;
    QString selectedCategory = QStringLiteral("Electronics");
    bool isFeatured = false;
    bool isUploading_ = false;
    QStringList m_images;
    QStringList m_features;

    QComboBox* m_category = nullptr;
    QCheckBox* m_featured = nullptr;
    QGridLayout* m_imageGrid = nullptr;
    QWidget* m_imageTiles = nullptr;
    QWidget* m_imageNotice = nullptr;
    QPushButton* m_addImage = nullptr;
    QPushButton* m_addMultiple = nullptr;
    QWidget* m_featureChips = nullptr;
    ui::FlowLayout* m_featureFlow = nullptr;
    QPushButton* m_submit = nullptr;
    QPushButton* m_cancel = nullptr;
};
