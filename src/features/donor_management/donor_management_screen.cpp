/*
 * Builds a static donor management page: a search card above a column of kDonorCount donor rows.
 * The constructor calls _buildSearchCard and then _buildDonorRow once per donor, and both builders
 * get their white rounded look and shadow from the shared card() helper. Every value on a row
 * except its number is a fixed sample.
 */
#include "features/donor_management/donor_management_screen.h"

#include "core/widgets/style/widget_style.h"
#include "platform/ui/colors.h"
#include "platform/ui/fonts.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QColor kLightBlue(0xBB, 0xDE, 0xFB);  // blue, shade 100
const QColor kBlue(0x21, 0x96, 0xF3);
const QColor kGreen(0x4C, 0xAF, 0x50);

// Every card carries the object name "donorCard", which its style sheet selector depends on;
// renaming the frame stops the white background and rounding from applying.
QFrame* card(QWidget* parent) {
    auto* frame = new QFrame(parent);
    frame->setObjectName(QStringLiteral("donorCard"));
    frame->setAttribute(Qt::WA_StyledBackground, true);
    // The selector is scoped to the frame's own name so that child labels and fields do not also
    // pick up the white background and 12px rounding.
    frame->setStyleSheet(QStringLiteral("QFrame#donorCard { background: white; border-radius: 12px; }"));
    // This is a light shadow: an 8px blur, dropped 1px, at alpha 40.
    wstyle::softShadow(frame, 8, 1, 40);
    return frame;
}

} // namespace

DonorManagementScreen::DonorManagementScreen(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("donorManagementScreen"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(_buildSearchCard());
    column->addSpacing(24);

    auto* list = new QWidget(this);
    list->setObjectName(QStringLiteral("donorList"));
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(16);
    // n runs from 1 to kDonorCount inclusive, so with kDonorCount at 5 the rows are numbered 1 to
    // 5.
    for (int n = 1; n <= kDonorCount; ++n) rows->addWidget(_buildDonorRow(n));
    column->addWidget(list);
    // The stretch keeps the rows packed at the top when the screen is taller than its content.
    column->addStretch(1);
}

QWidget* DonorManagementScreen::_buildSearchCard() {
    QFrame* search = card(this);
    search->setObjectName(QStringLiteral("donorCard"));
    auto* row = new QHBoxLayout(search);
    row->setContentsMargins(16, 6, 8, 6);
    row->setSpacing(8);
    row->addWidget(wstyle::iconLabel(QStringLiteral("search"), ui::Colors::black54(), 24, search));
    auto* field = new QLineEdit(search);
    field->setObjectName(QStringLiteral("donorSearch"));
    field->setPlaceholderText(QStringLiteral("Search donors..."));
    field->setFrame(false);
    field->setStyleSheet(QStringLiteral("QLineEdit { border: none; background: transparent; padding: 10px 0; }"));
    row->addWidget(field, 1);
    auto* filter = new QToolButton(search);
    filter->setObjectName(QStringLiteral("donorFilter"));
    filter->setAccessibleName(QStringLiteral("Filter donors"));
    filter->setIcon(ui::materialIcon(QStringLiteral("filter_list"), ui::Colors::black54(), 24));
    filter->setIconSize(QSize(24, 24));
    filter->setAutoRaise(true);
    filter->setCursor(Qt::PointingHandCursor);
    row->addWidget(filter);  // enabled, without an action
    return search;
}

QWidget* DonorManagementScreen::_buildDonorRow(int n) {
    // The row is created without a parent and is reparented to the list when the constructor adds
    // it to the rows layout.
    QFrame* row = card(nullptr);
    // The donor number is stored on the row as a property, so a row can be identified without
    // reading its labels.
    row->setProperty("donorNumber", n);
    auto* tile = new QHBoxLayout(row);
    tile->setContentsMargins(16, 12, 16, 12);
    tile->setSpacing(16);

    // The avatar shows "D" followed by the number; for example, n = 3 gives "D3".
    auto* avatar = new QLabel(QStringLiteral("D") + QString::number(n), row);
    avatar->setObjectName(QStringLiteral("donorAvatar"));
    avatar->setFixedSize(40, 40);
    avatar->setAlignment(Qt::AlignCenter);
    avatar->setFont(wstyle::inter(14, QFont::Bold));
    // A 20px radius on the fixed 40×40 label turns its background into a circle.
    avatar->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: 20px; }")
                              .arg(kLightBlue.name(), kBlue.name()));
    tile->addWidget(avatar);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(wstyle::text(QStringLiteral("Donor Name ") + QString::number(n), 16, QFont::DemiBold));
    texts->addWidget(wstyle::text(QStringLiteral("Last Donation: 2 weeks ago"), 14, QFont::Normal, ui::Colors::black54()));
    // The text column takes stretch factor 1, so it absorbs spare width and pushes the amount
    // column to the right edge.
    tile->addLayout(texts, 1);

    auto* amount = new QVBoxLayout;
    amount->setSpacing(2);
    // Matching stretches above and below centre the amount and its caption vertically against the
    // text column.
    amount->addStretch(1);
    QLabel* total = wstyle::text(QStringLiteral("$5,000"), 16, QFont::Bold, kGreen);
    total->setAlignment(Qt::AlignRight);
    amount->addWidget(total);
    QLabel* caption = wstyle::text(QStringLiteral("Total"), 12, QFont::Normal, ui::Colors::grey());
    caption->setAlignment(Qt::AlignRight);
    amount->addWidget(caption);
    amount->addStretch(1);
    tile->addLayout(amount);
    return row;
}
