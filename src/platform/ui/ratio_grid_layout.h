#pragma once
// A grid whose column count follows its width and whose cells all have one
// width-to-height ratio. It takes the height of its rows (no scrolling of its
// own), so it sits inside a scrolling page. A cell is never made lower than
// the tallest item needs at the cell's width, so content is not cut off in
// narrow cells.

#include <QLayout>
#include <QList>

#include <functional>

namespace ui {

class RatioGridLayout : public QLayout {
public:
    // `columnsForWidth` gives the column count for the layout's width.
    RatioGridLayout(std::function<int(int width)> columnsForWidth, qreal cellRatio, int spacing,
                    QWidget* parent = nullptr);
    ~RatioGridLayout() override;

    int columnsFor(int width) const;
    int columns() const { return columnsFor(contentsRect().width()); }
    qreal cellRatio() const { return m_ratio; }

    void addItem(QLayoutItem* item) override;
    int count() const override { return int(m_items.size()); }
    QLayoutItem* itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

private:
    int cellHeight(qreal cellWidth) const;
    std::function<int(int)> m_columnsFor;
    qreal m_ratio;
    int m_gap;
    QList<QLayoutItem*> m_items;
};

} // namespace ui
