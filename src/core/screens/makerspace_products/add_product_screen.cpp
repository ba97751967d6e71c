/*
 * Builds and runs the add-product page: a scrollable form of panels, a picture list, a feature
 * list and a featured switch, plus Add and Cancel buttons. The form fields live in QWidget
 * members, while the pictures and features are held in m_images and m_features and redrawn as
 * tiles and chips after each change. Submit runs as a detached coroutine that validates every
 * field, reads the whole form at once, sets isUploading_ to lock the picture and action buttons,
 * uploads each picture in order, and then stores the product. The page is popped with true only
 * once the store reports a stored product. Every failure clears the lock and shows a red message
 * bar instead.
 */
#include "core/screens/makerspace_products/add_product_screen.h"

#include "core/models/money.h"
#include "core/widgets/style/widget_style.h"
#include "platform/base/app_exception.h"
#include "platform/base/async.h"
#include "platform/base/console.h"
#include "platform/supabase/storage_client.h"
#include "platform/supabase/supabase_client.h"
#include "platform/ui/colors.h"
#include "platform/ui/flow_layout.h"
#include "platform/ui/fonts.h"
#include "platform/ui/media_picker.h"
#include "platform/ui/message_bar.h"
#include "platform/ui/navigator.h"
#include "platform/ui/network_image.h"
#include "platform/ui/page_app_bar.h"
#include "platform/ui/progress_indicator.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

using base::consolePrint;

namespace {

// Object name given to every error label under a field, so the labels can be found and styled as a
// group.
const char* kErrorLabel = "fieldError";

// Builds a white rounded card with a bold title and hands its column layout back through `body`,
// so callers add their fields below the title; the caller owns the returned frame.
QFrame* panel(const QString& title, QVBoxLayout** body) {
    auto* frame = new QFrame;
    frame->setObjectName(QStringLiteral("formPanel"));
    frame->setStyleSheet(QStringLiteral("QFrame#formPanel { background: white; border-radius: 14px; border: 1px solid rgba(0,0,0,18); }"));
    auto* col = new QVBoxLayout(frame);
    col->setContentsMargins(20, 16, 20, 18);
    col->setSpacing(12);
    col->addWidget(wstyle::text(title, 17, QFont::Bold));
    *body = col;
    return frame;
}

// A whole number of at least 0 that fits the stock column.
std::optional<qint64> parseStock(const QString& text) {
    // One to nine digits only, so the largest value is 999999999 and it always fits. Signs,
    // decimals, spaces inside the number and ten-digit inputs fail, so "-1", "1.5" and
    // "1234567890" give none.
    static const QRegularExpression digits(QStringLiteral("^\\d{1,9}$"));
    // Surrounding spaces are dropped before matching, so " 12 " is taken as 12 and "007" as 7.
    const QString trimmed = text.trimmed();
    if (!digits.match(trimmed).hasMatch()) return std::nullopt;
    return trimmed.toLongLong();
}

// Empty and all-space input both give none, so optional product details are left unset rather than
// stored as blank text.
std::optional<QString> trimmedOrNone(const QLineEdit* field) {
    const QString text = field->text().trimmed();
    if (text.isEmpty()) return std::nullopt;
    return text;
}

} // namespace

// Widgets are built top to bottom; the redraw and button-state calls at the end run only after
// every member widget they touch exists.
AddProductScreen::AddProductScreen(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("addProductScreen"));
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("QWidget#addProductScreen { background: #F5F6FA; }"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(_buildTitleBar());

    // Only the form scrolls; the title bar above stays fixed, and horizontal scrolling is off
    // because the form is capped in width instead.
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("formBody"));
    body->setStyleSheet(QStringLiteral("QWidget#formBody { background: #F5F6FA; }"));
    auto* outer = new QHBoxLayout(body);
    outer->setContentsMargins(16, 16, 16, 24);
    auto* form = new QVBoxLayout;
    form->setSpacing(16);
    form->addWidget(_buildImagesPanel());
    form->addWidget(_buildBasicPanel());
    form->addWidget(_buildPricingPanel());
    form->addWidget(_buildDetailsPanel());
    form->addWidget(_buildFeaturesPanel());
    form->addWidget(_buildFeaturedPanel());

    m_submit = new QPushButton(QStringLiteral("Add Product"), body);
    m_submit->setObjectName(QStringLiteral("submitProduct"));
    m_submit->setIcon(ui::materialIcon(QStringLiteral("check"), Qt::white, 22));
    m_submit->setFixedHeight(54);
    m_submit->setCursor(Qt::PointingHandCursor);
    m_submit->setFont(wstyle::inter(17, QFont::Bold));
    m_submit->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 12px; }"
                                           "QPushButton:disabled { background: %2; color: white; }")
                                .arg(wstyle::primary().name(), wstyle::primary().lighter(140).name()));
    // The submit coroutine is started detached, so the click returns at once; a second click
    // during an upload is stopped by the disabled button and by the isUploading_ check.
    connect(m_submit, &QPushButton::clicked, this, [this] { base::startDetached(_submitProduct()); });
    form->addWidget(m_submit);

    m_cancel = new QPushButton(QStringLiteral("Cancel"), body);
    m_cancel->setFixedHeight(50);
    m_cancel->setCursor(Qt::PointingHandCursor);
    m_cancel->setFont(wstyle::inter(16, QFont::DemiBold));
    m_cancel->setStyleSheet(QStringLiteral("QPushButton { background: white; color: %1; border: 1px solid %1; border-radius: 12px; }"
                                           "QPushButton:disabled { color: #BDBDBD; border-color: #BDBDBD; }")
                                .arg(wstyle::primary().name()));
    // Cancel closes with an empty result, so the caller can tell it apart from the true returned
    // after a stored product.
    connect(m_cancel, &QPushButton::clicked, this, [this] { _close(); });
    form->addWidget(m_cancel);

    // The form keeps a readable width on wide windows.
    auto* formHolder = new QWidget(body);
    // The 820-pixel cap keeps the form narrow, and the surrounding layout leaves any extra width
    // empty.
    formHolder->setLayout(form);
    formHolder->setMaximumWidth(820);
    outer->addWidget(formHolder);
    scroll->setWidget(body);
    column->addWidget(scroll, 1);

    // Draws the empty picture state, showing the required-image notice and hiding the tile grid,
    // and sets the first button states before the page is shown.
    _redrawImages();
    _redrawFeatures();
    _updateButtons();
}

AddProductScreen::~AddProductScreen() = default;

// Lowercases the suffix before checking it, so "/tmp/Photo.JPG" with ms 1000 and index 2 gives
// "products/1000_2.jpg". A file with no suffix or with "gz" gives none. Only the last suffix
// counts, so "a.tar.gz" is read as "gz".
std::optional<QString> AddProductScreen::objectNameFor(const QString& localPath, qint64 msSinceEpoch, int index) {
    static const QStringList allowed{QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),
                                     QStringLiteral("webp"), QStringLiteral("gif")};
    const QString extension = QFileInfo(localPath).suffix().toLower();
    if (!allowed.contains(extension)) return std::nullopt;
    return QStringLiteral("products/%1_%2.%3").arg(msSinceEpoch).arg(index).arg(extension);
}

QWidget* AddProductScreen::_buildTitleBar() {
    const ui::ScreenBar bar = ui::screenBar(this, QStringLiteral("close"), QStringLiteral("Close"),
                                            QStringLiteral("Add New Product"));
    // The leading button of the bar closes the page the same way as Cancel, with no result.
    connect(bar.leading, &QToolButton::clicked, this, [this] { _close(); });
    return bar.bar;
}

// Wraps an input with its label above and a hidden error label below. Required fields get " *"
// added to the label text. The hint becomes a placeholder only for line edits; other widget types
// ignore it.
QWidget* AddProductScreen::_field(const QString& label, QWidget* input, bool required, const QString& hint) {
    auto* box = new QWidget;
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);
    col->addWidget(wstyle::text(required ? label + QStringLiteral(" *") : label, 14, QFont::DemiBold, QColor(0, 0, 0, 190)));
    input->setAccessibleName(label);
    if (auto* line = qobject_cast<QLineEdit*>(input)) line->setPlaceholderText(hint);
    col->addWidget(input);
    QLabel* error = wstyle::text(QString(), 12, QFont::Normal, ui::Colors::red());
    error->setObjectName(QLatin1String(kErrorLabel));
    error->hide();
    col->addWidget(error);
    // The error label is stored as a dynamic property on the input itself, which is how
    // _setFieldError finds it later without a separate map.
    input->setProperty("errorLabel", QVariant::fromValue<QObject*>(error));
    return box;
}

void AddProductScreen::_setFieldError(QWidget* input, const QString& error) {
    // Inputs not built through _field have no such property, so the cast gives null and the call
    // does nothing.
    auto* label = qobject_cast<QLabel*>(input->property("errorLabel").value<QObject*>());
    if (!label) return;
    label->setText(error);
    label->setVisible(!error.isEmpty());
    // Replaces the input's whole stylesheet: an error draws a red border, and an empty error
    // clears all of the input's own styling.
    input->setStyleSheet(error.isEmpty() ? QString() : QStringLiteral("border: 1px solid %1;").arg(ui::Colors::red().name()));
}

QWidget* AddProductScreen::_buildImagesPanel() {
    QVBoxLayout* body = nullptr;
    QFrame* frame = panel(QStringLiteral("Product Images"), &body);
    // The limit text comes from maxImages, so changing that constant also changes the hint.
    auto* hint = wstyle::text(QStringLiteral("Add up to %1 images (First image will be the main product image)").arg(maxImages),
                              13, QFont::Normal, ui::Colors::black54());
    hint->setWordWrap(true);
    body->addWidget(hint);

    m_imageTiles = new QWidget(frame);
    m_imageGrid = new QGridLayout(m_imageTiles);
    m_imageGrid->setContentsMargins(0, 0, 0, 0);
    m_imageGrid->setSpacing(10);
    body->addWidget(m_imageTiles);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    m_addImage = new QPushButton(QStringLiteral("Add Image"), frame);
    m_addImage->setIcon(ui::materialIcon(QStringLiteral("add_photo_alternate"), wstyle::primary(), 20));
    m_addMultiple = new QPushButton(QStringLiteral("Add Multiple"), frame);
    m_addMultiple->setIcon(ui::materialIcon(QStringLiteral("photo_library"), wstyle::primary(), 20));
    for (QPushButton* b : {m_addImage, m_addMultiple}) {
        b->setFixedHeight(44);
        b->setCursor(Qt::PointingHandCursor);
        b->setFont(wstyle::inter(14, QFont::DemiBold));
        b->setStyleSheet(QStringLiteral("QPushButton { background: white; color: %1; border: 1px solid %1; border-radius: 10px; }"
                                        "QPushButton:disabled { color: #BDBDBD; border-color: #E0E0E0; }")
                             .arg(wstyle::primary().name()));
        buttons->addWidget(b, 1);
    }
    // Both pickers run as detached coroutines; their buttons are disabled while the limit is
    // reached or an upload is running.
    connect(m_addImage, &QPushButton::clicked, this, [this] { base::startDetached(_pickSingleImage()); });
    connect(m_addMultiple, &QPushButton::clicked, this, [this] { base::startDetached(_pickImages()); });
    body->addLayout(buttons);

    // Shown only while no picture is held; _redrawImages toggles it against the tile grid.
    m_imageNotice = new QFrame(frame);
    m_imageNotice->setObjectName(QStringLiteral("imageNotice"));
    m_imageNotice->setStyleSheet(QStringLiteral("QFrame#imageNotice { background: #FFF8E1; border: 1px solid #FFE082; border-radius: 10px; }"));
    auto* notice = new QHBoxLayout(m_imageNotice);
    notice->setContentsMargins(12, 10, 12, 10);
    notice->addWidget(wstyle::iconLabel(QStringLiteral("info"), QColor(0xFF, 0x8F, 0x00), 20));
    notice->addWidget(wstyle::text(QStringLiteral("At least one image is required"), 13, QFont::Medium, QColor(0xE6, 0x51, 0x00)), 1);
    body->addWidget(m_imageNotice);
    return frame;
}

QWidget* AddProductScreen::_buildBasicPanel() {
    QVBoxLayout* body = nullptr;
    QFrame* frame = panel(QStringLiteral("Basic Information"), &body);
    nameController = new QLineEdit;
    body->addWidget(_field(QStringLiteral("Product Name"), nameController, true));
    descriptionController = new QPlainTextEdit;
    descriptionController->setTabChangesFocus(true);
    // Four text lines tall plus 28 pixels for frame and padding.
    descriptionController->setFixedHeight(QFontMetrics(descriptionController->font()).lineSpacing() * 4 + 28);
    body->addWidget(_field(QStringLiteral("Description"), descriptionController, true));
    m_category = new QComboBox;
    // Starts on the default in selectedCategory; the connection made after this keeps that member
    // matched to every later change of the combo.
    m_category->addItems(ProductCategory::all());
    m_category->setCurrentText(selectedCategory);
    connect(m_category, &QComboBox::currentTextChanged, this, [this](const QString& name) { selectedCategory = name; });
    body->addWidget(_field(QStringLiteral("Category"), m_category, true));
    return frame;
}

QWidget* AddProductScreen::_buildPricingPanel() {
    QVBoxLayout* body = nullptr;
    QFrame* frame = panel(QStringLiteral("Pricing & Stock"), &body);
    auto* prices = new QHBoxLayout;
    prices->setSpacing(12);
    priceController = new QLineEdit;
    originalPriceController = new QLineEdit;
    // Each price field gets a "TZS " label placed inside it as a child. The text margin is the
    // label's text width plus 2 pixels, so typed digits start after the prefix instead of under
    // it.
    for (QLineEdit* field : {priceController, originalPriceController}) {
        field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        auto* prefix = new QLabel(QStringLiteral("TZS "));
        prefix->setStyleSheet(QStringLiteral("color: rgba(0,0,0,140); border: none; background: transparent;"));
        field->setTextMargins(QFontMetrics(field->font()).horizontalAdvance(QStringLiteral("TZS ")) + 2, 0, 0, 0);
        prefix->setParent(field);
        // The prefix is placed 13 pixels in from the left and made as tall as the field, which
        // centres it vertically in the field.
        prefix->move(13, 0);
        prefix->setFixedHeight(field->sizeHint().height());
        prefix->setObjectName(QStringLiteral("currencyPrefix"));
    }
    prices->addWidget(_field(QStringLiteral("Price (TZS)"), priceController, true), 1);
    prices->addWidget(_field(QStringLiteral("Original Price"), originalPriceController, false, QStringLiteral("Optional")), 1);
    body->addLayout(prices);
    stockController = new QLineEdit;
    stockController->setInputMethodHints(Qt::ImhDigitsOnly);
    body->addWidget(_field(QStringLiteral("Stock Quantity"), stockController, true, QStringLiteral("Number of items available")));
    return frame;
}

QWidget* AddProductScreen::_buildDetailsPanel() {
    QVBoxLayout* body = nullptr;
    QFrame* frame = panel(QStringLiteral("Product Details"), &body);
    skuController = new QLineEdit;
    manufacturerController = new QLineEdit;
    modelController = new QLineEdit;
    shippingInfoController = new QLineEdit;
    body->addWidget(_field(QStringLiteral("SKU"), skuController, false, QStringLiteral("Stock Keeping Unit")));
    auto* makers = new QHBoxLayout;
    makers->setSpacing(12);
    makers->addWidget(_field(QStringLiteral("Manufacturer"), manufacturerController, false), 1);
    makers->addWidget(_field(QStringLiteral("Model"), modelController, false), 1);
    body->addLayout(makers);
    body->addWidget(_field(QStringLiteral("Shipping Info"), shippingInfoController, false,
                           QStringLiteral("e.g., Ships within 2-3 business days")));
    return frame;
}

QWidget* AddProductScreen::_buildFeaturesPanel() {
    QVBoxLayout* body = nullptr;
    QFrame* frame = panel(QStringLiteral("Key Features"), &body);
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    featureController = new QLineEdit;
    featureController->setAccessibleName(QStringLiteral("Feature"));
    featureController->setPlaceholderText(QStringLiteral("Enter a feature"));
    // Enter in the text field and the round add button both add the typed feature.
    connect(featureController, &QLineEdit::returnPressed, this, [this] { _addFeature(); });
    row->addWidget(featureController, 1);
    auto* add = new QToolButton(frame);
    add->setObjectName(QStringLiteral("addFeature"));
    add->setAccessibleName(QStringLiteral("Add feature"));
    add->setIcon(ui::materialIcon(QStringLiteral("add"), Qt::white, 22));
    add->setFixedSize(42, 42);
    add->setCursor(Qt::PointingHandCursor);
    add->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: none; border-radius: 21px; }").arg(wstyle::primary().name()));
    connect(add, &QToolButton::clicked, this, [this] { _addFeature(); });
    row->addWidget(add);
    body->addLayout(row);
    m_featureChips = new QWidget(frame);
    // A flow layout wraps the chips onto new lines as the panel narrows.
    m_featureFlow = new ui::FlowLayout(m_featureChips, 8, 8);
    m_featureFlow->setContentsMargins(0, 0, 0, 0);
    body->addWidget(m_featureChips);
    return frame;
}

// Uses the same card style as panel() but lays out horizontally with no title row, so the switch
// sits to the right of its two texts.
QWidget* AddProductScreen::_buildFeaturedPanel() {
    auto* frame = new QFrame;
    frame->setObjectName(QStringLiteral("formPanel"));
    frame->setStyleSheet(QStringLiteral("QFrame#formPanel { background: white; border-radius: 14px; border: 1px solid rgba(0,0,0,18); }"));
    auto* row = new QHBoxLayout(frame);
    row->setContentsMargins(20, 14, 20, 14);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(wstyle::text(QStringLiteral("Featured Product"), 15, QFont::DemiBold));
    texts->addWidget(wstyle::text(QStringLiteral("Show this product in the featured section"), 13, QFont::Normal, ui::Colors::black54()));
    row->addLayout(texts, 1);
    m_featured = new QCheckBox(frame);
    m_featured->setAccessibleName(QStringLiteral("Featured Product"));
    m_featured->setCursor(Qt::PointingHandCursor);
    // The stylesheet draws the checkbox indicator as a 44x24 pill that is grey when off and takes
    // the primary colour when on.
    m_featured->setStyleSheet(QStringLiteral(
        "QCheckBox::indicator { width: 44px; height: 24px; border-radius: 12px; background: #BDBDBD; }"
        "QCheckBox::indicator:checked { background: %1; }").arg(wstyle::primary().name()));
    // isFeatured tracks the switch, so submit reads this flag rather than the widget.
    connect(m_featured, &QCheckBox::toggled, this, [this](bool on) { isFeatured = on; });
    row->addWidget(m_featured);
    return frame;
}

// Clears and rebuilds every tile from m_images. Old tiles are deleted later rather than at once,
// because this often runs from a remove button's click inside one of those same tiles.
void AddProductScreen::_redrawImages() {
    while (QLayoutItem* item = m_imageGrid->takeAt(0)) {
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    for (int i = 0; i < m_images.size(); ++i) {
        auto* tile = new QFrame(m_imageTiles);
        tile->setObjectName(QStringLiteral("imageTile"));
        tile->setFixedSize(120, 120);
        // The first picture is the main one: it gets a thicker primary border and a "MAIN" chip,
        // so removing it makes the next picture the main one.
        const bool main = i == 0;
        tile->setStyleSheet(QStringLiteral("QFrame#imageTile { border: %1px solid %2; border-radius: 10px; background: #FAFAFA; }")
                                .arg(main ? 3 : 1)
                                .arg(main ? wstyle::primary().name() : QStringLiteral("#BDBDBD")));
        auto* layout = new QGridLayout(tile);
        layout->setContentsMargins(3, 3, 3, 3);
        auto* picture = new ui::NetworkImage(tile);
        picture->setFit(ui::NetworkImage::Fit::cover);
        picture->setCornerRadius(8);
        picture->setSource(m_images.at(i), QString());
        layout->addWidget(picture, 0, 0);
        if (main) {
            QLabel* label = wstyle::chip(QStringLiteral("MAIN"), Qt::white, wstyle::primary(), 10);
            layout->addWidget(label, 0, 0, Qt::AlignLeft | Qt::AlignBottom);
        }
        auto* remove = new QToolButton(tile);
        remove->setObjectName(QStringLiteral("removeImage"));
        remove->setAccessibleName(QStringLiteral("Remove image %1").arg(i + 1));
        remove->setIcon(ui::materialIcon(QStringLiteral("close"), Qt::white, 14));
        remove->setFixedSize(22, 22);
        remove->setCursor(Qt::PointingHandCursor);
        remove->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: none; border-radius: 11px; }").arg(ui::Colors::red().name()));
        // Each remove button captures its index at draw time; every change redraws all tiles, so
        // the captured indices always match the current list.
        connect(remove, &QToolButton::clicked, this, [this, i] { _removeImage(i); });
        layout->addWidget(remove, 0, 0, Qt::AlignRight | Qt::AlignTop);
        // Three tiles per row: picture index 3 goes to row 1, column 0.
        m_imageGrid->addWidget(tile, i / 3, i % 3, Qt::AlignLeft);
    }
    // Stretching the empty fourth column keeps the three tile columns packed to the left.
    m_imageGrid->setColumnStretch(3, 1);
    m_imageTiles->setVisible(!m_images.isEmpty());
    m_imageNotice->setVisible(m_images.isEmpty());
    // Redrawing also refreshes the button states, since the picture count decides whether more can
    // be added.
    _updateButtons();
}

// Rebuilds all chips from m_features in the same way as the picture tiles, with deferred deletion
// and index-capturing remove buttons.
void AddProductScreen::_redrawFeatures() {
    while (QLayoutItem* item = m_featureFlow->takeAt(0)) {
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    for (int i = 0; i < m_features.size(); ++i) {
        auto* chip = new QFrame(m_featureChips);
        chip->setObjectName(QStringLiteral("featureChip"));
        chip->setStyleSheet(QStringLiteral("QFrame#featureChip { background: %1; border-radius: 14px; }")
                                .arg(wstyle::css(wstyle::withOpacity(wstyle::primary(), 0.12))));
        auto* row = new QHBoxLayout(chip);
        row->setContentsMargins(12, 4, 6, 4);
        row->setSpacing(4);
        row->addWidget(wstyle::text(m_features.at(i), 13, QFont::Medium));
        auto* remove = new QToolButton(chip);
        remove->setAccessibleName(QStringLiteral("Remove feature %1").arg(i + 1));
        remove->setIcon(ui::materialIcon(QStringLiteral("cancel"), ui::Colors::black54(), 16));
        remove->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
        remove->setCursor(Qt::PointingHandCursor);
        connect(remove, &QToolButton::clicked, this, [this, i] { _removeFeature(i); });
        row->addWidget(remove);
        m_featureFlow->addWidget(chip);
    }
    // The chip area is hidden while the list is empty, so no blank gap is left.
    m_featureChips->setVisible(!m_features.isEmpty());
}

void AddProductScreen::_updateButtons() {
    // With five pictures held, both add buttons are disabled even when no upload is running.
    const bool roomForMore = m_images.size() < maxImages;
    // The pictures are taken as they are when the submit starts: no picking meanwhile.
    m_addImage->setEnabled(roomForMore && !isUploading_);
    m_addMultiple->setEnabled(roomForMore && !isUploading_);
    // Only the remove buttons inside the picture tiles are found, by their object name; feature
    // chips stay editable during an upload.
    for (QToolButton* remove : m_imageTiles->findChildren<QToolButton*>(QStringLiteral("removeImage")))
        remove->setEnabled(!isUploading_);
    // Returns early while the submit button is not built yet; the picture controls above are set
    // either way.
    if (!m_submit) return;
    m_submit->setEnabled(!isUploading_);
    m_submit->setText(isUploading_ ? QStringLiteral("Uploading...") : QStringLiteral("Add Product"));
    m_submit->setIcon(isUploading_ ? QIcon() : ui::materialIcon(QStringLiteral("check"), Qt::white, 22));
    m_cancel->setEnabled(!isUploading_);
}

// Errors show red for four seconds and successes green for two, each with a matching icon.
void AddProductScreen::_showSnackBar(const QString& message, bool isError) {
    ui::MessageBarSpec bar;
    bar.text = message;
    bar.background = isError ? ui::Colors::red() : ui::Colors::green();
    bar.durationMs = isError ? 4000 : 2000;
    bar.icon = ui::materialIcon(isError ? QStringLiteral("error") : QStringLiteral("check_circle"), Qt::white, 20);
    bar.floating = true;
    // The message bar host is used without a null check, so this page is expected to sit under
    // one.
    ui::MessageBarHost::of(this)->show(bar);
}

void AddProductScreen::_close(const QVariant& result) {
    // Does nothing when the page has no navigator above it; otherwise it pops this page and passes
    // `result` to the caller.
    if (auto* nav = ui::Navigator::of(this)) nav->popPage(this, result);
}

// Checks the limit before opening the picker, so no picker opens when five pictures are already
// held.
QCoro::Task<void> AddProductScreen::_pickSingleImage() {
    if (m_images.size() >= maxImages) {
        _showSnackBar(QStringLiteral("Maximum %1 images allowed").arg(maxImages), true);
        co_return;
    }
    // The page may be destroyed while the picker is open, so every step after the await first
    // checks this guarded pointer.
    QPointer<AddProductScreen> self(this);
    std::optional<QString> picked;
    try {
        const ui::ImageScale scale{QSize(), 80};
        picked = co_await ui::pickImage(this, scale);
    } catch (const std::exception& e) {
        if (self) _showSnackBar(QStringLiteral("Error picking image: ") + base::errorText(e), true);
        co_return;
    }
    if (!self || !picked) co_return;
    // The list can change while the picker is open, so the limit is checked again before adding.
    if (m_images.size() < maxImages) m_images.append(*picked);
    _redrawImages();
    _showSnackBar(QStringLiteral("Image selected"), false);
}

QCoro::Task<void> AddProductScreen::_pickImages() {
    if (m_images.size() >= maxImages) {
        _showSnackBar(QStringLiteral("Maximum %1 images allowed").arg(maxImages), true);
        co_return;
    }
    QPointer<AddProductScreen> self(this);
    QStringList picked;
    try {
        const ui::ImageScale scale{QSize(), 80};
        picked = co_await ui::pickImages(this, scale);
    } catch (const std::exception& e) {
        if (self) _showSnackBar(QStringLiteral("Error picking images: ") + base::errorText(e), true);
        co_return;
    }
    if (!self || picked.isEmpty()) co_return;
    // Files are added in picked order until the limit is reached and the rest are dropped: with
    // three held and four picked, only the first two are added.
    for (const QString& file : std::as_const(picked))
        if (m_images.size() < maxImages) m_images.append(file);
    _redrawImages();
    _showSnackBar(QStringLiteral("%1 image(s) selected").arg(picked.size()), false);
}

void AddProductScreen::_removeImage(int index) {
    // Removal is refused during an upload, and an index outside the list is ignored.
    if (isUploading_ || index < 0 || index >= m_images.size()) return;
    m_images.removeAt(index);
    _redrawImages();
}

void AddProductScreen::_addFeature() {
    // Blank input is ignored; duplicate features are kept as separate entries.
    const QString text = featureController->text().trimmed();
    if (text.isEmpty()) return;
    m_features.append(text);
    featureController->clear();
    _redrawFeatures();
}

void AddProductScreen::_removeFeature(int index) {
    if (index < 0 || index >= m_features.size()) return;
    m_features.removeAt(index);
    _redrawFeatures();
}

// Every field is checked even after the first failure, so all messages appear together and every
// earlier message is cleared or replaced.
bool AddProductScreen::_validate(bool* requiredMissing) {
    *requiredMissing = false;
    bool ok = true;
    const QString required = QStringLiteral("This field is required");
    const auto check = [&](QWidget* input, const QString& text, const std::function<QString(const QString&)>& rule) {
        QString error;
        if (rule) error = rule(text);
        _setFieldError(input, error);
        if (!error.isEmpty()) ok = false;
        // requiredMissing is set only by the exact required-field message. An empty name with a
        // price of "0" reports a required field; a price of "0" alone only asks for the
        // highlighted fields to be corrected.
        if (error == required) *requiredMissing = true;
    };
    const auto needed = [&](const QString& text) { return text.trimmed().isEmpty() ? required : QString(); };
    check(nameController, nameController->text(), needed);
    check(descriptionController, descriptionController->toPlainText(), needed);
    check(priceController, priceController->text(), [&](const QString& text) {
        if (text.trimmed().isEmpty()) return required;
        const std::optional<qint64> cents = money::parseDecimal(text);
        // The amount must parse and be above 0, so "0", "-5" and text that does not parse all
        // fail.
        return cents && *cents > 0 ? QString() : QStringLiteral("Enter a price above 0");
    });
    // The original price is optional: blank passes, and any other value must parse and be above 0.
    check(originalPriceController, originalPriceController->text(), [](const QString& text) {
        if (text.trimmed().isEmpty()) return QString();
        const std::optional<qint64> cents = money::parseDecimal(text);
        return cents && *cents > 0 ? QString() : QStringLiteral("Enter a price above 0, or leave it empty");
    });
    check(stockController, stockController->text(), [&](const QString& text) {
        if (text.trimmed().isEmpty()) return required;
        // A blank stock is reported as required, while any other text must satisfy parseStock, so
        // "0" passes and "2.5" fails.
        return parseStock(text) ? QString() : QStringLiteral("Enter a whole number of 0 or more");
    });
    return ok;
}

// Takes the pictures by value, so the list stays owned by this coroutine across its awaits.
QCoro::Task<QStringList> AddProductScreen::_uploadImages(QStringList pictures) {
    QStringList urls;
    if (!supa::SupabaseClient::isInitialized())
        throw base::AppException(QStringLiteral("The backend client is not initialized"));
    // Every picture goes to the "product-images" bucket, and its public URL is read right after
    // its upload.
    const supa::StorageFileApi bucket = supa::SupabaseClient::instance().storage().from(QStringLiteral("product-images"));
    for (int i = 0; i < pictures.size(); ++i) {
        const QString file = pictures.at(i);
        // The time is read for each picture and the index is part of the name, so two pictures in
        // the same millisecond still get different names.
        const std::optional<QString> name = objectNameFor(file, QDateTime::currentMSecsSinceEpoch(), i);
        try {
            if (!name) throw base::AppException(QStringLiteral("not a JPG, PNG, WEBP or GIF picture"));
            const supa::FileOptions options;
            const QString objectName = *name;
            co_await bucket.upload(objectName, file, options);
            urls.append(bucket.getPublicUrl(objectName));
        } catch (const std::exception& e) {
            // The raw error is logged before it is rethrown with the file name. No later picture
            // is tried after a failure.
            consolePrint(QStringLiteral("Error uploading image: ") + base::errorText(e));
            throw base::AppException(QStringLiteral("Could not upload %1: %2")
                                         .arg(QFileInfo(file).fileName(), base::errorText(e)));
        }
    }
    co_return urls;
}

QCoro::Task<void> AddProductScreen::_submitProduct() {
    // Stops a second submit while one is running; the disabled button does the same from the UI
    // side.
    if (isUploading_) co_return;
    bool requiredMissing = false;
    if (!_validate(&requiredMissing)) {
        _showSnackBar(requiredMissing ? QStringLiteral("Please fill all required fields")
                                      : QStringLiteral("Please correct the highlighted fields"),
                      true);
        co_return;
    }
    // Pictures are checked after the fields, so a form with both problems reports the fields
    // first.
    if (m_images.isEmpty()) {
        _showSnackBar(QStringLiteral("Please add at least one product image"), true);
        co_return;
    }
    // Everything read now: what is typed or picked later does not change this submit.
    MakerSpaceProduct product;
    product.createdAt = QDateTime::currentDateTime();
    product.updatedAt = product.createdAt;
    product.name = nameController->text().trimmed();
    product.description = descriptionController->toPlainText().trimmed();
    product.category = selectedCategory;
    // These dereferences rely on _validate having passed just before with the same text. Nothing
    // is awaited in between, so the text cannot change.
    product.price = *money::parseDecimal(priceController->text());
    if (!originalPriceController->text().trimmed().isEmpty())
        product.originalPrice = money::parseDecimal(originalPriceController->text());
    product.stockQuantity = *parseStock(stockController->text());
    product.minOrderQuantity = 1;
    // The order limits are always 1 to 100, since the form has no fields for them.
    product.maxOrderQuantity = 100;
    // An empty feature list leaves the product's features unset instead of storing an empty list.
    if (!m_features.isEmpty()) product.features = m_features;
    product.manufacturer = trimmedOrNone(manufacturerController);
    product.model = trimmedOrNone(modelController);
    product.sku = trimmedOrNone(skuController);
    product.shippingInfo = trimmedOrNone(shippingInfoController);
    product.isAvailable = true;
    product.isFeatured = isFeatured;
    // The pictures are copied before the first await, so picks and removals during the upload
    // cannot reach this submit.
    const QStringList pictures = m_images;

    QPointer<AddProductScreen> self(this);
    // Sets the lock before the await, so the picture buttons, Submit and Cancel are disabled for
    // the whole upload and store.
    isUploading_ = true;
    _updateButtons();
    _showSnackBar(QStringLiteral("Uploading images..."), false);
    try {
        const QStringList urls = co_await _uploadImages(pictures);
        // If the page is gone by now, nothing is touched; otherwise the lock is released before
        // the message.
        if (urls.isEmpty()) {
            if (self) {
                isUploading_ = false;
                _updateButtons();
                _showSnackBar(QStringLiteral("Failed to upload images"), true);
            }
            co_return;
        }
        product.imageUrls = urls;
        // A local service object is created for this one store call.
        MakerSpaceService saver;
        const std::optional<MakerSpaceProduct> stored = co_await saver.createProduct(product);
        // If the page was closed while the product was being stored, no state is reset and no
        // message is shown.
        if (!self) co_return;
        isUploading_ = false;
        _updateButtons();
        if (!stored) {
            _showSnackBar(QStringLiteral("Failed to add product"), true);
            co_return;
        }
        // Closing with true tells the caller a product was stored.
        _close(true);
    } catch (const std::exception& e) {
        if (!self) co_return;
        isUploading_ = false;
        _updateButtons();
        _showSnackBar(QStringLiteral("Error: ") + base::errorText(e), true);
    }
}
