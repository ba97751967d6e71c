// Small pieces of the kit as a user sees them: the spinner a busy button
// shows, the app bar that collapses over a scrolling page, and outlined icons.
#include "platform/ui/collapsing_app_bar.h"
#include "platform/ui/fonts.h"
#include "platform/ui/progress_indicator.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Renders the icon at 18x18 in the given mode, so two icons can be compared pixel by pixel.
QImage iconImage(const QIcon& icon, QIcon::Mode mode = QIcon::Normal) { return icon.pixmap(QSize(18, 18), mode).toImage(); }

TEST(ButtonSpinner, SpinsInTheIconPlaceAndGivesTheIconBack) {
    QPushButton button(QStringLiteral("Saving..."));
    const QIcon own = ui::materialIcon(QStringLiteral("check"), Qt::white, 18);
    button.setIcon(own);
    button.setIconSize(QSize(24, 24));
    button.show();
    // Passing a colour and size creates the spinner; calling of() again with only the button must
    // return that same spinner.
    ui::ButtonSpinner* spinner = ui::ButtonSpinner::of(&button, Qt::red, 18);
    EXPECT_EQ(ui::ButtonSpinner::of(&button), spinner) << "one spinner per button";

    spinner->setSpinning(true);
    // The button is disabled while busy, so the frames below are read in Disabled mode.
    button.setEnabled(false);
    EXPECT_EQ(button.text(), QStringLiteral("Saving...")) << "the text stays beside the spinner";
    const QImage first = iconImage(button.icon(), QIcon::Disabled);
    // 120 ms lets the arc advance, so the two frames differ.
    QTest::qWait(120);
    const QImage later = iconImage(button.icon(), QIcon::Disabled);
    EXPECT_NE(first, later) << "the arc turns";
    // Drawn in its own colour even on the disabled (busy) button.
    bool red = false;
    // Looks for any pixel with red and alpha above 200, showing the arc keeps its red colour
    // instead of the disabled mode's greying.
    for (int y = 0; y < later.height() && !red; ++y)
        for (int x = 0; x < later.width() && !red; ++x) red = later.pixelColor(x, y).red() > 200 && later.pixelColor(x, y).alpha() > 200;
    EXPECT_TRUE(red);

    // Stopping gives back the original icon and the 24x24 icon size, although the spinner was made
    // at 18.
    spinner->setSpinning(false);
    EXPECT_EQ(iconImage(button.icon()), iconImage(own));
    EXPECT_EQ(button.iconSize(), QSize(24, 24));
}

// make() builds a scroll area whose page starts with the bar's spacer followed by 151 labels, tall
// enough to scroll to 800.
class CollapsingAppBarTest : public ::testing::Test {
protected:
    void make(bool floating) {
        window = std::make_unique<QWidget>();
        window->resize(480, 600);
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        scroll = new QScrollArea(window.get());
        scroll->setWidgetResizable(true);
        layout->addWidget(scroll);
        // Expanded height 100, collapsed height 56; floating selects the behaviour of the second
        // test.
        bar = new ui::CollapsingAppBar(scroll, 100, 56, floating);
        auto* page = new QWidget;
        auto* column = new QVBoxLayout(page);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        // The spacer comes first in the column, so the first row starts below the expanded bar's
        // 100 pixels.
        column->addWidget(bar->spacer());
        first = new QLabel(QStringLiteral("First row"), page);
        column->addWidget(first);
        for (int i = 0; i < 150; ++i) column->addWidget(new QLabel(QStringLiteral("Row %1").arg(i), page));
        scroll->setWidget(page);
        window->show();
        QApplication::processEvents();
    }
    void scrollTo(int y) {
        scroll->verticalScrollBar()->setValue(y);
        // Processing events lets the bar react to the new scroll position before its height is
        // read.
        QApplication::processEvents();
    }
    // Where the first row is drawn, in the viewport.
    int firstRowTop() const { return first->mapTo(scroll->viewport(), QPoint(0, 0)).y(); }

    std::unique_ptr<QWidget> window;
    QScrollArea* scroll = nullptr;
    ui::CollapsingAppBar* bar = nullptr;
    QLabel* first = nullptr;
};

TEST_F(CollapsingAppBarTest, CollapsesWithThePageAndStaysPinned) {
    make(false);
    EXPECT_EQ(bar->height(), 100);
    EXPECT_EQ(bar->width(), scroll->viewport()->width());
    EXPECT_EQ(firstRowTop(), 100) << "nothing lies under the expanded bar";
    // Scrolling 30 pixels takes 30 from the bar's height, 100 to 70, and the first row moves up by
    // the same amount; at 400 the bar is at its 56 minimum.
    scrollTo(30);
    EXPECT_EQ(bar->height(), 70);
    EXPECT_EQ(firstRowTop(), 70) << "the page moves with the bar's edge";
    scrollTo(400);
    EXPECT_EQ(bar->height(), 56);
    EXPECT_DOUBLE_EQ(bar->collapse(), 1.0);
    // Scrolled back up by 30 from 400, a pinned bar stays at 56; only at 0 is it 100 again.
    scrollTo(370);
    EXPECT_EQ(bar->height(), 56) << "a pinned bar only grows back at the top of the page";
    scrollTo(0);
    EXPECT_EQ(bar->height(), 100);
    // After the window widens, the bar follows the viewport's new width.
    window->resize(900, 600);
    QApplication::processEvents();
    EXPECT_EQ(bar->width(), scroll->viewport()->width());
}

TEST_F(CollapsingAppBarTest, AFloatingBarComesBackWhenScrolledUpAnywhere) {
    make(true);
    scrollTo(800);
    EXPECT_EQ(bar->height(), 56);
    // A floating bar grows with any upward scroll: 800 to 770 gives 56 + 30 = 86, up to 700 it
    // stops at 100, and down to 720 takes 20 off, 80.
    scrollTo(770);
    EXPECT_EQ(bar->height(), 86);
    scrollTo(700);
    EXPECT_EQ(bar->height(), 100);
    scrollTo(720);
    EXPECT_EQ(bar->height(), 80) << "and shrinks again as the page goes down";
}

TEST(MaterialIcon, OutlinedIsTheRimOfTheFilledGlyph) {
    // Skipped when no icon font is loaded, since both glyphs would then be empty.
    if (ui::iconFontFamily().isEmpty()) GTEST_SKIP() << "no icon font";
    const QImage filled = ui::materialIcon(QStringLiteral("shopping_cart"), Qt::black, 48).pixmap(48, 48).toImage();
    const QImage outlined =
        ui::materialIcon(QStringLiteral("shopping_cart"), Qt::black, 48, ui::IconStyle::outlined).pixmap(48, 48).toImage();
    auto ink = [](const QImage& image) {
        qint64 sum = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) sum += image.pixelColor(x, y).alpha();
        return sum;
    };
    EXPECT_GT(ink(outlined), 0);
    // The outlined glyph must carry less than three quarters of the filled glyph's total alpha.
    EXPECT_LT(ink(outlined), ink(filled) * 3 / 4) << "the inside of the shapes is left empty";
    // No ink outside the filled glyph.
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 48; ++x)
            if (filled.pixelColor(x, y).alpha() == 0) ASSERT_LE(outlined.pixelColor(x, y).alpha(), 40) << x << "," << y;
}

} // namespace
