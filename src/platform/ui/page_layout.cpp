/*
 * Page scaffolding: a styled ground with a bare column, a column of capped width centred in a
 * scroll area, and the recursive emptying of a layout before it is rebuilt.
 */
#include "platform/ui/page_layout.h"

#include <QHBoxLayout>
#include <QLayout>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>

namespace ui {

QVBoxLayout* plainPage(QWidget* page, const QString& objectName, const QColor& ground) {
    page->setObjectName(objectName);
    page->setAttribute(Qt::WA_StyledBackground, true);
    // The selector names the object so the ground does not cascade to children; name() gives
    // #RRGGBB, so any alpha is dropped.
    page->setStyleSheet(QStringLiteral("QWidget#%1 { background: %2; }").arg(objectName, ground.name()));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    return column;
}

QVBoxLayout* centredColumn(QScrollArea* scroll, const QString& pageName, QWidget* column, int maxWidth,
                           const QMargins& margins) {
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Created without a parent; setWidget hands ownership to the scroll area.
    auto* page = new QWidget;
    page->setObjectName(pageName);
    auto* pageLayout = new QHBoxLayout(page);
    pageLayout->setContentsMargins(margins);
    // With no alignment set, the box layout centres a widget whose maximum width is below its
    // cell's width, and that is what centres the column.
    column->setMaximumWidth(maxWidth);
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(0);
    pageLayout->addWidget(column, 1);
    scroll->setWidget(page);
    return columnLayout;
}

void clearLayout(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        } else if (QLayout* inner = item->layout()) {
            // The delete below then removes this inner layout, since a layout is its own item.
            clearLayout(inner);
        }
        delete item;
    }
}

} // namespace ui
