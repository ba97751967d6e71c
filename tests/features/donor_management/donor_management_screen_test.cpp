// The donor management page as the user sees it: a search field that only
// holds text, and always the same five donors.
#include "core/widgets/widget_test_helpers.h"
#include "features/donor_management/donor_management_screen.h"
#include "platform/base/console.h"
#include "platform/ui/message_bar.h"

#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>

using namespace testing_support;

namespace {

// The five rows' texts, top to bottom.
QStringList donorRows(const QWidget* page) {
    QList<QWidget*> rows;
    for (QWidget* w : page->findChildren<QWidget*>())
        if (w->property("donorNumber").isValid()) rows.append(w);
    std::sort(rows.begin(), rows.end(), [](QWidget* a, QWidget* b) { return a->y() < b->y(); });
    QStringList out;
    for (QWidget* row : rows) out.append(visibleTexts(row).join(" | "));
    return out;
}

} // namespace

TEST(DonorManagementScreen, ShowsFiveFixedDonorsWhateverIsTypedAndDoesNothing) {
    QScrollArea area;  // the dashboard's scrolling area, too short for the page
    area.setWidgetResizable(true);
    auto* inner = new QWidget;
    auto* layout = new QVBoxLayout(inner);
    layout->setContentsMargins(24, 24, 24, 24);
    auto* page = new DonorManagementScreen;
    layout->addWidget(page);
    area.setWidget(inner);
    area.resize(700, 300);
    area.show();
    settle();

    const QStringList expected{
        "D1 | Donor Name 1 | Last Donation: 2 weeks ago | $5,000 | Total",
        "D2 | Donor Name 2 | Last Donation: 2 weeks ago | $5,000 | Total",
        "D3 | Donor Name 3 | Last Donation: 2 weeks ago | $5,000 | Total",
        "D4 | Donor Name 4 | Last Donation: 2 weeks ago | $5,000 | Total",
        "D5 | Donor Name 5 | Last Donation: 2 weeks ago | $5,000 | Total",
    };
    EXPECT_EQ(donorRows(page), expected);

    // The list has no scrolling of its own: the page is as tall as its
    // content and the outer area scrolls search card and list together.
    EXPECT_TRUE(page->findChildren<QScrollArea*>().isEmpty());
    EXPECT_GT(inner->height(), area.viewport()->height());
    EXPECT_GT(area.verticalScrollBar()->maximum(), 0);

    base::ConsoleCapture console;
    auto* search = page->findChild<QLineEdit*>("donorSearch");
    ASSERT_NE(search, nullptr);
    EXPECT_EQ(search->placeholderText(), "Search donors...");
    QTest::keyClicks(search, "Donor Name 3");
    QTest::keyClick(search, Qt::Key_Return);
    auto* filter = page->findChild<QToolButton*>("donorFilter");
    ASSERT_NE(filter, nullptr);
    EXPECT_TRUE(filter->isEnabled());
    click(filter);
    for (QWidget* w : page->findChildren<QWidget*>())
        if (w->property("donorNumber").isValid()) click(w);
    settle();
    EXPECT_EQ(search->text(), "Donor Name 3");
    EXPECT_EQ(donorRows(page), expected);
    EXPECT_TRUE(console.lines().isEmpty());
    EXPECT_TRUE(ui::MessageBarHost::of(page)->currentText().isEmpty());
}
