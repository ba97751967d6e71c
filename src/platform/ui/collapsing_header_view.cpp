/*
 * Lays out one page as a scroll area over the whole view, with a header widget and an optional
 * pinned bar floating above the scrolled content. The content column holds two blank spacers: one
 * as high as the expanded header and one as high as the bar. Blocks are inserted between the
 * spacers and the body is added last, so the floating header and bar sit over the room the spacers
 * reserve. relayout() alone positions the floating widgets. It runs on scroll value and range
 * changes, on resizes, after each setter, and on layout, resize and move events that the event
 * filter catches from the content, blocks and bar.
 */
#include "platform/ui/collapsing_header_view.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace ui {

// m_content is created without a parent; setWidget below hands it to the scroll area.
CollapsingHeaderView::CollapsingHeaderView(QWidget* parent)
    : QWidget(parent), m_scroll(new QScrollArea(this)), m_content(new QWidget), m_contentLayout(new QVBoxLayout(m_content)),
      m_headerSpace(new QWidget(m_content)), m_barSpace(new QWidget(m_content)), m_header(new QWidget(this)),
      m_shade(new QWidget(m_header)), m_toolbar(new QWidget(m_header)), m_toolbarLayout(new QHBoxLayout(m_toolbar)) {
    setObjectName(QStringLiteral("collapsingHeaderView"));
    m_scroll->setObjectName(QStringLiteral("collapsingScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_content->setObjectName(QStringLiteral("collapsingContent"));
    m_contentLayout->setContentsMargins(0, 0, 0, 0);
    m_contentLayout->setSpacing(0);
    m_contentLayout->addWidget(m_headerSpace);
    m_contentLayout->addWidget(m_barSpace);
    // The bar spacer takes no room until a pinned bar is set.
    m_barSpace->setFixedHeight(0);
    m_scroll->setWidget(m_content);
    // Layout changes in the column move the bar spacer, so they must re-run relayout.
    m_content->installEventFilter(this);

    m_header->setObjectName(QStringLiteral("collapsingHeader"));
    m_shade->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_toolbar->setObjectName(QStringLiteral("collapsingToolbar"));
    m_toolbarLayout->setContentsMargins(4, 0, 4, 0);
    m_toolbarLayout->setSpacing(4);

    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { relayout(); });
    // Content that grows or shrinks can move the bar spacer without changing the scroll value.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { relayout(); });
    // Applies the default heights, 250 and 56, through the same path later calls take.
    setHeaderHeights(m_expanded, m_collapsed);
}

void CollapsingHeaderView::setHeaderHeights(int expanded, int collapsed) {
    m_expanded = std::max(expanded, collapsed);
    m_collapsed = collapsed;
    m_headerSpace->setFixedHeight(m_expanded);
    m_toolbar->setFixedHeight(m_collapsed);
    relayout();
}

void CollapsingHeaderView::setHeaderBackground(QWidget* background) {
    // The old background is deleted later; the QPointer reads null if it is already gone.
    if (m_background) m_background->deleteLater();
    m_background = background;
    background->setParent(m_header);
    // The background goes to the bottom; the raises below then put the shade over it and the
    // toolbar on top.
    background->lower();
    background->show();
    m_shade->raise();
    m_toolbar->raise();
    relayout();
}

void CollapsingHeaderView::setCollapsedColor(const QColor& color) {
    m_collapsedColor = color;
    relayout();
}

void CollapsingHeaderView::addBlock(QWidget* block) {
    // Index 1 + m_blocks lies after the header spacer and earlier blocks but before the bar
    // spacer, so blocks keep their order: the first goes to 1, the second to 2.
    m_contentLayout->insertWidget(1 + m_blocks, block);
    ++m_blocks;
    // A block's resize shifts the bar spacer, so it must trigger relayout.
    block->installEventFilter(this);
}

void CollapsingHeaderView::setPinnedBar(QWidget* bar) {
    if (m_bar) m_bar->deleteLater();
    m_bar = bar;
    // The bar is a child of the view, not of the content, so it does not scroll; relayout alone
    // sets its position.
    bar->setParent(this);
    bar->show();
    bar->installEventFilter(this);
    // The spacer reserves the bar's hinted height in the content.
    m_barSpace->setFixedHeight(bar->sizeHint().height());
    relayout();
}

void CollapsingHeaderView::setBody(QWidget* body) {
    if (m_body) m_body->deleteLater();
    m_body = body;
    // Stretch 1 gives the body any leftover height in the column.
    m_contentLayout->addWidget(body, 1);
    relayout();
}

int CollapsingHeaderView::scrollOffset() const { return m_scroll->verticalScrollBar()->value(); }

void CollapsingHeaderView::setScrollOffset(int offset) { m_scroll->verticalScrollBar()->setValue(offset); }

// With 250/56: offset 100 gives 150, and offset 300 gives 56.
int CollapsingHeaderView::headerHeight() const { return std::max(m_collapsed, m_expanded - scrollOffset()); }

// The spacer's y in the content minus the offset. With a 250 header and 100 px of blocks the
// spacer is at 350; offset 294 puts it at 56.
int CollapsingHeaderView::barTop() const { return m_barSpace->y() - scrollOffset(); }

bool CollapsingHeaderView::isBarPinned() const { return m_bar && barTop() <= m_collapsed; }

void CollapsingHeaderView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The scroll area fills the view; the header and bar are its siblings stacked above it.
    m_scroll->setGeometry(rect());
    relayout();
}

bool CollapsingHeaderView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize || event->type() == QEvent::Move) {
        // The bar's hint can change, so the spacer takes the new height before relayout reads it.
        if (watched == m_bar) m_barSpace->setFixedHeight(m_bar->sizeHint().height());
        relayout();
    }
    return QWidget::eventFilter(watched, event);
}

void CollapsingHeaderView::relayout() {
    const int viewportWidth = m_scroll->viewport()->width();
    // The viewport can be 0 wide before the first layout, so the view's own width stands in.
    const int width = viewportWidth > 0 ? viewportWidth : this->width();
    // The body fills at least the view below the pinned bar.
    if (m_body) {
        // A 600 viewport, 56 header and 48 bar give 496. The check avoids a new minimum, and so a
        // new layout request, when nothing changed.
        const int least = std::max(0, m_scroll->viewport()->height() - m_collapsed - m_barSpace->height());
        if (m_body->minimumHeight() != least) m_body->setMinimumHeight(least);
    }
    const int height = headerHeight();
    m_header->setGeometry(0, 0, width, height);
    if (m_background) m_background->setGeometry(0, 0, width, height);
    m_shade->setGeometry(0, 0, width, height);
    m_toolbar->setGeometry(0, 0, width, m_collapsed);
    if (m_collapsedColor.isValid()) {
        // At least 1, so equal heights never divide by zero.
        const int range = std::max(1, m_expanded - m_collapsed);
        // Fades in over the last third of the collapse.
        const qreal progress = std::clamp(qreal(m_expanded - height) / range * 3.0 - 2.0, 0.0, 1.0);
        QColor shade = m_collapsedColor;
        shade.setAlphaF(shade.alphaF() * progress);
        // HexArgb keeps the faded alpha in the style sheet.
        m_shade->setStyleSheet(QStringLiteral("background: %1;").arg(shade.name(QColor::HexArgb)));
        m_shade->setVisible(progress > 0);
    }
    // The header stays above the bar, so the bar never covers it.
    m_header->raise();
    if (m_bar) {
        // The bar follows its spacer until it reaches the collapsed header's bottom edge, then
        // stays there.
        m_bar->setGeometry(0, std::max(m_collapsed, barTop()), width, m_barSpace->height());
        m_bar->raise();
        m_header->raise();
    }
    // m_lastHeight starts at -1, so the first relayout always emits.
    if (height != m_lastHeight) {
        m_lastHeight = height;
        emit headerHeightChanged(height);
    }
}

} // namespace ui
