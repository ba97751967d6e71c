/*
 * Builds the order history page as a stack of three pages: a spinner, an empty state, and a
 * pull-to-refresh list of order cards filled from CartService's order query. The constructor shows
 * the spinner and starts _loadOrders detached. _loadOrders stores the result. On the first load
 * only, it has _recheckPendingOrders ask the backend about pending paid orders and fetches again
 * if any were asked about. It then clears isLoading_ and calls _redraw, which picks the page from
 * isLoading_ and orders_. A QPointer is checked after each await so a closed screen is never
 * touched.
 */
#include "core/widgets/cart/order_history_screen.h"

#include "core/models/money.h"
#include "core/widgets/cart/cart_service.h"
#include "core/widgets/style/widget_style.h"
#include "platform/base/app_exception.h"
#include "platform/base/async.h"
#include "platform/base/console.h"
#include "platform/supabase/functions_client.h"
#include "platform/supabase/supabase_client.h"
#include "platform/ui/colors.h"
#include "platform/ui/page_app_bar.h"
#include "platform/ui/progress_indicator.h"
#include "platform/ui/pull_to_refresh.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>

OrderHistoryScreen::OrderHistoryScreen(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("orderHistoryScreen"));
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("QWidget#orderHistoryScreen { background: #F5F6FA; }"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* bar = new ui::PageAppBar(QStringLiteral("Order History"), this);
    bar->showBackButton();
    column->addWidget(bar);

    // Page indices follow insertion order: 0 is the spinner, 1 is the empty state, 2 is the list.
    // _redraw switches by these numbers.
    m_content = new QStackedWidget(this);
    m_content->addWidget(ui::centeredProgress());

    auto* empty = new QWidget;
    auto* emptyColumn = new QVBoxLayout(empty);
    emptyColumn->addStretch();
    emptyColumn->addWidget(wstyle::iconLabel(QStringLiteral("receipt_long"), QColor(0xBD, 0xBD, 0xBD), 80), 0, Qt::AlignHCenter);
    emptyColumn->addSpacing(12);
    auto* title = wstyle::text(QStringLiteral("No orders yet"), 20, QFont::DemiBold, ui::Colors::black54());
    title->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(title);
    auto* hint = wstyle::text(QStringLiteral("Your order history will appear here"), 14, QFont::Normal, ui::Colors::grey());
    hint->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(hint);
    emptyColumn->addStretch();
    m_content->addWidget(empty);

    m_listArea = new ui::PullToRefresh(this);
    m_listArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* listPage = new QWidget;
    listPage->setObjectName(QStringLiteral("orderList"));
    listPage->setStyleSheet(QStringLiteral("QWidget#orderList { background: #F5F6FA; }"));
    auto* outer = new QHBoxLayout(listPage);
    outer->setContentsMargins(16, 16, 16, 16);
    auto* holder = new QWidget(listPage);
    holder->setMaximumWidth(760);
    m_list = new QVBoxLayout(holder);
    m_list->setContentsMargins(0, 0, 0, 0);
    m_list->setSpacing(12);
    outer->addWidget(holder);
    m_listArea->setWidget(listPage);
    // The refresh callback holds a QPointer, so a pull that completes after the screen is
    // destroyed does nothing.
    QPointer<OrderHistoryScreen> self(this);
    // A pull reloads without the loading state: the list stays until the new one replaces it.
    m_listArea->setOnRefresh([self]() -> QCoro::Task<void> {
        if (self) co_await self->_loadOrders();
    });
    m_content->addWidget(m_listArea);
    column->addWidget(m_content, 1);

    // isLoading_ starts true, so this shows the spinner. The load then runs detached and the
    // constructor returns at once.
    _redraw();
    base::startDetached(_loadOrders());
}

// Any status other than the five named ones, including an empty string, gets grey.
QColor OrderHistoryScreen::statusColor(const QString& status) {
    const QString s = status.toLower();
    if (s == QLatin1String("paid") || s == QLatin1String("completed")) return ui::Colors::green();
    if (s == QLatin1String("pending")) return ui::Colors::orange();
    if (s == QLatin1String("failed") || s == QLatin1String("cancelled")) return ui::Colors::red();
    return ui::Colors::grey();
}

QCoro::Task<void> OrderHistoryScreen::_loadOrders() {
    QPointer<OrderHistoryScreen> self(this);
    QList<Order> loaded = co_await CartService::instance().getUserOrders();
    if (!self) co_return;
    orders_ = std::move(loaded);
    // The flag is set before the recheck is awaited, so only the first load that reaches this
    // point rechecks. Later pulls just refetch.
    const bool recheck = !pendingRechecked_;
    pendingRechecked_ = true;
    // When at least one order was asked about, statuses may have changed on the backend, so the
    // list is fetched again. Otherwise the first result stands.
    if (recheck && co_await _recheckPendingOrders(orders_)) {
        if (!self) co_return;
        loaded = co_await CartService::instance().getUserOrders();
        if (!self) co_return;
        orders_ = std::move(loaded);
    }
    if (!self) co_return;
    // isLoading_ only ever goes from true to false. A later pull therefore keeps the current list
    // visible until _redraw replaces it.
    isLoading_ = false;
    _redraw();
}

// The list is taken by value. The loop walks its own copy even if a concurrent refresh reassigns
// orders_ while a call is awaited.
QCoro::Task<bool> OrderHistoryScreen::_recheckPendingOrders(QList<Order> orders) {
    // A payment made or failed after its page was left: the backend asks the
    // gateway and settles the order. The client never writes a status.
    bool asked = false;
    // With no initialized client, nothing is asked and false is returned, so no refetch follows.
    if (!supa::SupabaseClient::isInitialized()) co_return false;
    const supa::FunctionsClient functions = supa::SupabaseClient::instance().functions();
    for (const Order& order : orders) {
        // An order qualifies only if it is "pending" and its pesapal_data holds a non-empty
        // order_tracking_id string. Orders without pesapal_data are skipped.
        const QString tracking = order.pesapalData ? order.pesapalData->value(QStringLiteral("order_tracking_id")).toString()
                                                   : QString();
        if (order.status != QLatin1String("pending") || tracking.isEmpty()) continue;
        // asked is set before the call, so a call that throws still counts and still causes the
        // refetch.
        asked = true;
        QJsonObject body;
        body.insert(QStringLiteral("order_id"), order.id);
        body.insert(QStringLiteral("order_tracking_id"), tracking);
        const QString name = QStringLiteral("confirm-order-payment");
        try {
            // Calls run one after another and their results are ignored; the refetch in
            // _loadOrders reads whatever status the backend settled.
            co_await functions.invoke(name, body);
        } catch (const std::exception& e) {
            // Still pending, or the gateway cannot say now: shown as it is.
            base::consolePrint(QStringLiteral("Order ") + order.shortNumber() + QStringLiteral(" not settled: ") +
                               base::errorText(e));
        }
    }
    co_return asked;
}

QWidget* OrderHistoryScreen::_buildOrderCard(const Order& order) {
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("orderCard"));
    card->setStyleSheet(QStringLiteral("QFrame#orderCard { background: white; border-radius: 12px; border: 1px solid rgba(0,0,0,18); }"));
    wstyle::softShadow(card, 12, 2, 18);
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(16, 14, 16, 14);
    col->setSpacing(10);
    auto* top = new QHBoxLayout;
    auto* ids = new QVBoxLayout;
    ids->setSpacing(2);
    ids->addWidget(wstyle::text(QStringLiteral("Order #") + order.shortNumber(), 16, QFont::Bold));
    ids->addWidget(wstyle::text(orderHistoryDate(order.createdAt), 13, QFont::Normal, ui::Colors::black54()));
    top->addLayout(ids, 1);
    const QColor colour = statusColor(order.status);
    // The chip shows the upper-cased status in its colour, over the same colour at 14% opacity.
    QLabel* chip = wstyle::chip(order.status.toUpper(), colour, wstyle::withOpacity(colour, 0.14), 12);
    chip->setObjectName(QStringLiteral("statusChip"));
    top->addWidget(chip, 0, Qt::AlignTop);
    col->addLayout(top);
    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(QStringLiteral("color: rgba(0,0,0,25);"));
    col->addWidget(divider);
    // This counts lines, not units: one line with quantity 3 shows "1 item".
    const qsizetype lines = order.items.size();
    col->addWidget(wstyle::text(QStringLiteral("%1 %2").arg(lines).arg(lines == 1 ? QStringLiteral("item") : QStringLiteral("items")),
                                14, QFont::Normal, ui::Colors::black54()));
    auto* totalRow = new QHBoxLayout;
    totalRow->addWidget(wstyle::text(QStringLiteral("Total"), 15, QFont::DemiBold));
    totalRow->addStretch();
    totalRow->addWidget(wstyle::text(money::tzs(order.total), 16, QFont::Bold, QColor(0x2E, 0x7D, 0x32)));
    col->addLayout(totalRow);
    return card;
}

void OrderHistoryScreen::_redraw() {
    if (isLoading_) {
        m_content->setCurrentIndex(0);
        return;
    }
    // An empty list shows the empty-state page and leaves any old cards in the hidden list
    // untouched.
    if (orders_.isEmpty()) {
        m_content->setCurrentIndex(1);
        return;
    }
    // Every layout item is taken, including the trailing stretch from the previous redraw. Widgets
    // are deleted later rather than at once.
    while (QLayoutItem* item = m_list->takeAt(0)) {
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    for (const Order& order : std::as_const(orders_)) m_list->addWidget(_buildOrderCard(order));
    // The stretch keeps the cards packed at the top when they do not fill the page.
    m_list->addStretch();
    m_content->setCurrentIndex(2);
}
