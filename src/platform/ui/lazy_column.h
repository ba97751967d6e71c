#pragma once
// A column of rows inside a scroll area that makes widgets only for the rows
// in view and about half a view above and below it; rows that scroll further
// away are destroyed, so a list of any length costs the same to show and to
// scroll. A row holds one item, or several side by side of equal width (a
// grid). Rows may differ in height: a row is measured (the tallest of its
// items' heights for their width) when its widgets are made and the height
// is kept until the width changes; a row not measured yet counts as the
// average measured row. When measuring rows above the view changes their
// height, the view moves with them, so what the user looks at stays put.
//
// The column is either the scroll area's own widget (pass the area as the
// parent) or sits anywhere inside the scrolled page (it then takes a fixed
// height and follows the area's scrolling).
//
//   auto* column = new ui::LazyColumn(area, area, [this](int item, QWidget* parent) {
//       return buildCard(m_items[item], parent);
//   });
//   column->reset(m_items.size());
//
// With a binder, the widget of an item that leaves the view is not destroyed
// but kept hidden and, filled by the binder, shown for the next item that
// comes into view; the builder then only makes widgets while there are not
// enough to reuse. Scrolling a long list then makes no widgets at all.

#include <QMargins>
#include <QWidget>

#include <functional>
#include <map>
#include <vector>

class QAbstractScrollArea;

namespace ui {

class LazyColumn : public QWidget {
    Q_OBJECT
public:
    using Builder = std::function<QWidget*(int item, QWidget* parent)>;
    using Binder = std::function<void(int item, QWidget* widget)>;

    // `area` scrolls the column; when `parent` is a QScrollArea the column
    // becomes its widget.
    LazyColumn(QAbstractScrollArea* area, QWidget* parent, Builder build);

    // Widgets are reused for other items, filled by `bind` (see above).
    void setBinder(Binder bind);
    void setRowMargins(const QMargins& margins);
    void setRowSpacing(int spacing);
    // Items side by side in a row, with `spacing` between them.
    void setItemsPerRow(int items, int spacing);
    // Drops every item widget and shows `itemCount` items from the top.
    void reset(int itemCount);
    int itemCount() const { return m_items; }
    // The widget of an item, when it is made now.
    QWidget* itemWidget(int item) const;
    // The items that have a widget now, in order.
    std::vector<int> madeItems() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    // Placed or shown anew inside a scrolled page, the column looks again at
    // which rows are in view.
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void relayout();
    int rowCount() const;
    int estimate() const;
    void updatePositions();
    int rowAt(int y) const;
    int viewTop() const;
    QRect itemRect(int item, int rowWidth) const;
    QWidget* widgetFor(int item);
    void release(QWidget* widget);

    QAbstractScrollArea* m_area;
    Builder m_build;
    Binder m_bind;
    std::vector<QWidget*> m_spare;   // hidden widgets waiting to be reused
    bool m_ownWidget;
    QMargins m_margins;
    int m_spacing = 0;
    int m_perRow = 1;
    int m_itemSpacing = 0;
    int m_items = 0;
    int m_width = -1;                // the row width the heights were measured at
    std::vector<int> m_heights;      // per row; -1: not measured
    std::vector<int> m_tops;         // row tops, one past the end: the bottom
    bool m_positionsDirty = true;
    qint64 m_measuredSum = 0;
    int m_measuredCount = 0;
    std::map<int, QWidget*> m_made;  // item -> widget
    bool m_laying = false;
};

} // namespace ui
