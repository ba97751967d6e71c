/*
 * Shows the confirmation for one order, held by value: a check disc, a summary panel, and two
 * buttons that rewrite the navigator stack. The panel shows the short number, local date and time,
 * line count and total. Both buttons leave the navigator's first page in place. "View Order
 * History" replaces every page above the first with an OrderHistoryScreen. "Continue Shopping"
 * pops back down to the first page.
 */
#include "core/widgets/cart/order_success_screen.h"

#include "core/models/money.h"
#include "core/widgets/cart/order_history_screen.h"
#include "core/widgets/style/widget_style.h"
#include "platform/ui/colors.h"
#include "platform/ui/navigator.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// The large variant is used for the total. It raises the label to bold 17 pt and the value to bold
// 20 pt in green; other rows use 15 pt.
QWidget* summaryRow(const QString& label, const QString& value, bool large) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 10, 0, 10);
    layout->addWidget(wstyle::text(label, large ? 17 : 15, large ? QFont::Bold : QFont::Normal, ui::Colors::black54()));
    layout->addStretch();
    layout->addWidget(wstyle::text(value, large ? 20 : 15, large ? QFont::Bold : QFont::DemiBold,
                                   large ? QColor(0x2E, 0x7D, 0x32) : ui::Colors::black87()));
    return row;
}

// A horizontal rule drawn in 10% black, placed between summary rows.
QFrame* divider() {
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color: rgba(0,0,0,25);"));
    return line;
}

} // namespace

OrderSuccessScreen::OrderSuccessScreen(Order order, QWidget* parent) : QWidget(parent), m_order(std::move(order)) {
    setObjectName(QStringLiteral("orderSuccessScreen"));
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("QWidget#orderSuccessScreen { background: white; }"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("successPage"));
    page->setStyleSheet(QStringLiteral("QWidget#successPage { background: white; }"));
    auto* centre = new QHBoxLayout(page);
    centre->setContentsMargins(24, 24, 24, 24);
    auto* holder = new QWidget(page);
    holder->setMaximumWidth(520);
    auto* col = new QVBoxLayout(holder);
    col->setSpacing(12);
    col->addStretch();

    auto* disc = new QLabel(holder);
    disc->setFixedSize(120, 120);
    disc->setAlignment(Qt::AlignCenter);
    // A 60 px radius on the fixed 120 × 120 label makes the background a full circle behind the
    // icon.
    disc->setStyleSheet(QStringLiteral("background: #E8F5E9; border-radius: 60px;"));
    auto* check = wstyle::iconLabel(QStringLiteral("check_circle"), ui::Colors::green(), 72);
    auto* discLayout = new QVBoxLayout(disc);
    discLayout->addWidget(check, 0, Qt::AlignCenter);
    col->addWidget(disc, 0, Qt::AlignHCenter);
    col->addSpacing(8);
    auto* title = wstyle::text(QStringLiteral("Order Successful!"), 28, QFont::Bold);
    title->setAlignment(Qt::AlignCenter);
    col->addWidget(title);
    auto* thanks = wstyle::text(QStringLiteral("Thank you for your purchase"), 16, QFont::Normal, ui::Colors::black54());
    thanks->setAlignment(Qt::AlignCenter);
    col->addWidget(thanks);
    col->addSpacing(12);

    auto* panel = new QFrame(holder);
    panel->setObjectName(QStringLiteral("orderSummary"));
    panel->setStyleSheet(QStringLiteral("QFrame#orderSummary { background: #FAFAFA; border-radius: 14px; border: 1px solid rgba(0,0,0,18); }"));
    auto* rows = new QVBoxLayout(panel);
    rows->setContentsMargins(20, 8, 20, 8);
    rows->setSpacing(0);
    rows->addWidget(summaryRow(QStringLiteral("Order ID"), m_order.shortNumber(), false));
    rows->addWidget(divider());
    rows->addWidget(summaryRow(QStringLiteral("Date"), orderConfirmationDate(m_order.createdAt), false));
    rows->addWidget(divider());
    // This is the number of lines in the order, not the sum of their quantities.
    rows->addWidget(summaryRow(QStringLiteral("Items"), QString::number(m_order.items.size()), false));
    rows->addWidget(divider());
    rows->addWidget(summaryRow(QStringLiteral("Total"), money::tzs(m_order.total), true));
    col->addWidget(panel);
    col->addSpacing(16);

    // The primary colour is shared by both buttons: it fills the history button and outlines the
    // shopping one.
    const QString primary = wstyle::primary().name();
    auto* history = new QPushButton(QStringLiteral("View Order History"), holder);
    history->setFixedHeight(52);
    history->setCursor(Qt::PointingHandCursor);
    history->setFont(wstyle::inter(16, QFont::Bold));
    history->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 12px; }").arg(primary));
    connect(history, &QPushButton::clicked, this, [this] {
        // The history stands right above the first page, so its back arrow leads there.
        auto* nav = ui::Navigator::of(this);
        // Without a navigator the click does nothing.
        if (!nav) return;
        // The mutable counter makes the predicate return false for its first `above` calls and
        // true afterwards, regardless of the route name. For example, at depth 3 it starts at 2:
        // two calls remove a page, the third keeps one.
        int above = nav->depth() - 1;
        nav->pushAndRemoveUntil(new OrderHistoryScreen, QStringLiteral("/orders"),
                                [above](const QString&) mutable { return above-- <= 0; });
    });
    col->addWidget(history);
    auto* shopping = new QPushButton(QStringLiteral("Continue Shopping"), holder);
    shopping->setFixedHeight(52);
    shopping->setCursor(Qt::PointingHandCursor);
    shopping->setFont(wstyle::inter(16, QFont::DemiBold));
    shopping->setStyleSheet(QStringLiteral("QPushButton { background: white; color: %1; border: 1px solid %1; border-radius: 12px; }").arg(primary));
    connect(shopping, &QPushButton::clicked, this, [this] {
        // Pops one page at a time until only the first remains. Without a navigator the click does
        // nothing.
        if (auto* nav = ui::Navigator::of(this))
            while (nav->depth() > 1) nav->pop();
    });
    col->addWidget(shopping);
    col->addStretch();
    centre->addWidget(holder);
    scroll->setWidget(page);
    outer->addWidget(scroll);
}
