/*
 * Lays a widget over the top of a scroll area's viewport and makes its height follow the vertical
 * scroll bar. The constructor builds a column with a fixed-height toolbar row above a stretch, and
 * connects the scroll bar's valueChanged signal to follow(). follow() works out a new extent and
 * passes it to setExtent(), which stores it, resizes the bar through place() and emits
 * extentChanged. An event filter on the viewport re-places the bar when the viewport is resized
 * and raises it when children are added. m_lastScroll keeps the previous scroll value so the
 * floating mode can work from scroll deltas.
 */
#include "platform/ui/collapsing_app_bar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace ui {

// expanded is raised to at least collapsed, so expanded minus collapsed is never negative; the bar
// starts at its expanded extent.
CollapsingAppBar::CollapsingAppBar(QScrollArea* scroll, int expanded, int collapsed, bool floating)
    : QWidget(scroll->viewport()), m_scroll(scroll), m_expanded(std::max(expanded, collapsed)), m_collapsed(collapsed),
      m_floating(floating), m_extent(m_expanded) {
    setObjectName(QStringLiteral("collapsingAppBar"));
    setAttribute(Qt::WA_StyledBackground, true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* toolbar = new QWidget(this);
    toolbar->setObjectName(QStringLiteral("collapsingAppBarToolbar"));
    toolbar->setFixedHeight(m_collapsed);
    m_toolbar = new QHBoxLayout(toolbar);
    m_toolbar->setContentsMargins(16, 0, 8, 0);
    column->addWidget(toolbar);
    column->addStretch(1);

    QScrollBar* bar = scroll->verticalScrollBar();
    m_lastScroll = bar->value();
    connect(bar, &QScrollBar::valueChanged, this, &CollapsingAppBar::follow);
    scroll->viewport()->installEventFilter(this);
    // Here m_lastScroll equals the value, so delta is 0: a floating bar keeps its expanded extent,
    // and a pinned one takes its extent from the scroll position.
    follow(bar->value());
    // Needed even when follow() changed nothing, because setExtent returns early for an unchanged
    // extent and would not place the bar.
    place();
    raise();
    show();
}

QWidget* CollapsingAppBar::spacer() {
    auto* room = new QWidget;
    room->setObjectName(QStringLiteral("collapsingAppBarRoom"));
    room->setFixedHeight(m_expanded);
    return room;
}

double CollapsingAppBar::collapse() const {
    // Equal heights would divide by zero; such a bar counts as fully collapsed.
    if (m_expanded == m_collapsed) return 1.0;
    // With expanded 200, collapsed 56 and extent 128: (200 - 128) / 144 = 0.5.
    return double(m_expanded - m_extent) / double(m_expanded - m_collapsed);
}

bool CollapsingAppBar::eventFilter(QObject* watched, QEvent* event) {
    if (m_scroll && watched == m_scroll->viewport() && event->type() == QEvent::Resize) place();
    // The page's widget is set (or replaced) after the bar: keep the bar on top.
    if (m_scroll && watched == m_scroll->viewport() && event->type() == QEvent::ChildAdded) raise();
    return false;
}

void CollapsingAppBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    emit resized();
}

void CollapsingAppBar::follow(int scrollValue) {
    const int delta = scrollValue - m_lastScroll;
    m_lastScroll = scrollValue;
    // Pinned: at the top of the page the bar always has its full height.
    const int pinnedExtent = std::clamp(m_expanded - scrollValue, m_collapsed, m_expanded);
    if (!m_floating) {
        setExtent(pinnedExtent);
        return;
    }
    // A floating bar moves against the scroll delta but never below the pinned extent. At extent
    // 56, scrolling up by 30 (delta -30) gives 86 wherever the page is.
    setExtent(std::clamp(std::max(m_extent - delta, pinnedExtent), m_collapsed, m_expanded));
}

void CollapsingAppBar::setExtent(int extent) {
    // An unchanged extent skips re-placing and the signal, so repeated scroll values at either
    // limit emit nothing.
    if (extent == m_extent) return;
    m_extent = extent;
    place();
    emit extentChanged(extent);
}

void CollapsingAppBar::place() {
    // m_scroll is a QPointer and reads null once the scroll area is destroyed.
    if (!m_scroll) return;
    // The coordinates are the viewport's, since the viewport is the parent.
    setGeometry(0, 0, m_scroll->viewport()->width(), m_extent);
    raise();
}

} // namespace ui
