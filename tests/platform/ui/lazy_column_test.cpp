// The column that makes widgets only for the rows near the view: rows of
// different heights, widgets filled again for other items, a jump to the
// end and a change of width.
#include "platform/ui/lazy_column.h"

#include <QCoreApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>

#include <gtest/gtest.h>

#include <numeric>

namespace {

constexpr int kWidth = 600;  // the row width the test heights are given for
constexpr int kSpacing = 6;
const QMargins kMargins(10, 8, 10, 20);

// An item whose height depends on its width: its base height at kWidth,
// twice that at half the width.
class Block : public QWidget {
public:
    Block(const std::vector<int>* heights, int item, QWidget* parent) : QWidget(parent), m_heights(heights) {
        fill(item);
    }
    void fill(int item) {
        m_item = item;
        updateGeometry();
    }
    int item() const { return m_item; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return (*m_heights)[std::size_t(m_item)] * kWidth / std::max(1, width); }
    QSize sizeHint() const override { return {kWidth, heightForWidth(kWidth)}; }

private:
    const std::vector<int>* m_heights;
    int m_item = 0;
};

struct Column {
    explicit Column(int items) {
        static const int cycle[] = {40, 90, 150, 60, 200, 75};
        for (int i = 0; i < items; ++i) heights.push_back(cycle[i % 6] + (i % 11));
        area.setWidgetResizable(true);
        area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        column = new ui::LazyColumn(&area, &area, [this](int item, QWidget* parent) {
            ++built;
            return new Block(&heights, item, parent);
        });
        column->setBinder([](int item, QWidget* widget) { static_cast<Block*>(widget)->fill(item); });
        column->setRowMargins(kMargins);
        column->setRowSpacing(kSpacing);
        // A viewport kWidth wide inside the frame and beside the scroll bar.
        area.resize(kWidth + kMargins.left() + kMargins.right() + area.verticalScrollBar()->sizeHint().width() +
                        2 * area.frameWidth(),
                    500);
        area.show();
        column->reset(items);
        settle();
    }

    static void settle() {
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Where item `item` starts when every row above it is measured.
    int expectedTop(int item, int scale = 1) const {
        return kMargins.top() + scale * std::accumulate(heights.begin(), heights.begin() + item, 0) + item * kSpacing;
    }
    QScrollBar* bar() { return area.verticalScrollBar(); }

    std::vector<int> heights;
    QScrollArea area;
    ui::LazyColumn* column = nullptr;
    int built = 0;
};

} // namespace

TEST(LazyColumn, RowsOfDifferentHeightsStackInOrderAsWidgetsAreFilledAgainPageByPage) {
    constexpr int kItems = 2000;
    Column c(kItems);
    ASSERT_EQ(c.column->width() - kMargins.left() - kMargins.right(), kWidth);
    QSet<int> seen;
    for (int step = 0; step < kItems; ++step) {
        const std::vector<int> made = c.column->madeItems();
        ASSERT_FALSE(made.empty());
        EXPECT_LT(made.size(), 40u) << "widgets for the rows near the view only";
        for (int item : made) {
            auto* block = static_cast<Block*>(c.column->itemWidget(item));
            ASSERT_EQ(block->item(), item) << "a reused widget shows the item it stands for";
            // Measured again when filled for another item: no overlap, no gap.
            EXPECT_EQ(block->geometry(), QRect(kMargins.left(), c.expectedTop(item), kWidth, c.heights[std::size_t(item)]))
                << "item " << item << " at step " << step;
            seen.insert(item);
        }
        if (c.bar()->value() >= c.bar()->maximum()) break;
        c.bar()->setValue(c.bar()->value() + c.bar()->pageStep());
        Column::settle();
    }
    EXPECT_EQ(seen.size(), kItems) << "every item passed by";
    EXPECT_LT(c.built, 40) << "widgets are filled again, not made anew";
    // At the end the last item sits above the bottom margin, in view.
    QWidget* last = c.column->itemWidget(kItems - 1);
    ASSERT_TRUE(last);
    EXPECT_EQ(c.column->height(), c.expectedTop(kItems) - kSpacing + kMargins.bottom());
    EXPECT_EQ(last->geometry().bottom() + 1 + kMargins.bottom(), c.column->height());
    EXPECT_TRUE(last->isVisible());
    EXPECT_LE(last->mapTo(c.area.viewport(), QPoint(0, last->height())).y(), c.area.viewport()->height())
        << "the last item is whole in view";
}

TEST(LazyColumn, AJumpToTheEndShowsTheLastItemsAndScrollingBackUpKeepsEveryRowInPlace) {
    constexpr int kItems = 1500;
    Column c(kItems);
    // Rows not measured yet count as the average: jumping to the end until
    // the bar rests there reaches the last item.
    for (int i = 0; i < 10 && c.bar()->value() < c.bar()->maximum(); ++i) {
        c.bar()->setValue(c.bar()->maximum());
        Column::settle();
    }
    c.bar()->setValue(c.bar()->maximum());
    Column::settle();
    QWidget* last = c.column->itemWidget(kItems - 1);
    ASSERT_TRUE(last);
    EXPECT_TRUE(last->isVisible());
    EXPECT_EQ(last->height(), c.heights.back());

    // Back up page by page: what is in view never overlaps, and at the top
    // every row sits exactly where its measured neighbours put it.
    for (int step = 0; step < kItems && c.bar()->value() > 0; ++step) {
        const std::vector<int> made = c.column->madeItems();
        for (std::size_t i = 1; i < made.size(); ++i)
            EXPECT_EQ(c.column->itemWidget(made[i])->y(),
                      c.column->itemWidget(made[i - 1])->geometry().bottom() + 1 + kSpacing)
                << made[i];
        c.bar()->setValue(c.bar()->value() - c.bar()->pageStep());
        Column::settle();
    }
    ASSERT_EQ(c.bar()->value(), 0);
    for (int item : c.column->madeItems())
        EXPECT_EQ(c.column->itemWidget(item)->y(), c.expectedTop(item)) << item;
    EXPECT_EQ(c.column->itemWidget(0)->y(), kMargins.top());
}

TEST(LazyColumn, ANewWidthMeasuresTheRowsAgain) {
    Column c(300);
    c.bar()->setValue(3000);
    Column::settle();
    const std::vector<int> before = c.column->madeItems();
    ASSERT_FALSE(before.empty());
    const int tallBefore = c.column->height();

    // Half the row width: every row twice as tall.
    c.area.resize(c.area.width() - kWidth / 2, c.area.height());
    Column::settle();
    c.bar()->setValue(0);
    Column::settle();
    for (int item : c.column->madeItems()) {
        QWidget* widget = c.column->itemWidget(item);
        EXPECT_EQ(widget->width(), kWidth / 2);
        EXPECT_EQ(widget->y(), c.expectedTop(item, 2)) << item;
        EXPECT_EQ(widget->height(), 2 * c.heights[std::size_t(item)]) << item;
    }
    EXPECT_GT(c.column->height(), tallBefore + tallBefore / 2);
}
