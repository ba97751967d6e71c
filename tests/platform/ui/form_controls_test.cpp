// The application-wide form rules: the wheel over an unfocused drop-down or
// number box scrolls the page and changes nothing; drop-down entries are
// drawn once, cut with an ellipsis, and never widen the drop-down.
#include "platform/ui/form_controls.h"
#include "support/screenshot.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {

// One notch of wheel down (angle delta -120) at the widget's centre, sent straight to it so focus
// does not change.
void wheelDown(QWidget* target) {
    const QPointF at = target->rect().center();
    QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                      false);
    QApplication::sendEvent(target, &event);
}

// The 200-pixel gap puts the controls below the line edit that starts with focus, and the
// 1200-pixel tail makes the page taller than the 300-pixel scroll area so it can scroll.
struct Form {
    Form() {
        scroll.resize(360, 300);
        auto* page = new QWidget;
        auto* column = new QVBoxLayout(page);
        name = new QLineEdit(page);  // where the focus starts
        column->addWidget(name);
        column->addSpacing(200);
        combo = new QComboBox(page);
        combo->addItems({"Students", "Teachers", "Parents"});
        column->addWidget(combo);
        number = new QSpinBox(page);
        number->setValue(5);
        column->addWidget(number);
        column->addSpacing(1200);
        scroll.setWidget(page);
        scroll.setWidgetResizable(true);
        scroll.show();
        QApplication::processEvents();
    }
    QScrollArea scroll;
    QLineEdit* name;
    QComboBox* combo;
    QSpinBox* number;
};

} // namespace

TEST(FormControls, TheWheelScrollsThePageUnlessTheControlHasFocus) {
    Form form;
    // StrongFocus takes focus from tab and click but not from the wheel.
    EXPECT_EQ(form.combo->focusPolicy(), Qt::StrongFocus) << "the wheel gives no focus";
    EXPECT_EQ(form.number->focusPolicy(), Qt::StrongFocus);
    QScrollBar* bar = form.scroll.verticalScrollBar();
    // Both controls go through the same steps; SCOPED_TRACE names the control's class in any
    // failure.
    for (QWidget* control : {static_cast<QWidget*>(form.combo), static_cast<QWidget*>(form.number)}) {
        SCOPED_TRACE(control->metaObject()->className());
        const int before = bar->value();
        wheelDown(control);
        EXPECT_GT(bar->value(), before) << "the page scrolls";
        // Each pass checks both controls, so neither one changes from a wheel over the other
        // either.
        EXPECT_EQ(form.combo->currentIndex(), 0);
        EXPECT_EQ(form.number->value(), 5);
    }

    // Focused by the member: the wheel is the control's.
    form.scroll.activateWindow();
    // The window must be active for setFocus to give real focus; otherwise hasFocus would stay
    // false.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form.scroll));
    form.combo->setFocus();
    ASSERT_TRUE(form.combo->hasFocus());
    const int before = bar->value();
    wheelDown(form.combo);
    // A focused combo moves to its next entry and the page stays put; a focused spin box steps
    // down by one, 5 to 4.
    EXPECT_EQ(form.combo->currentIndex(), 1);
    EXPECT_EQ(bar->value(), before);
    form.number->setFocus();
    wheelDown(form.number);
    EXPECT_EQ(form.number->value(), 4);
}

TEST(FormControls, DropDownEntriesAreCutWithAnEllipsisAndKeepTheirWidth) {
    QWidget window;
    window.resize(480, 400);
    auto* column = new QVBoxLayout(&window);
    auto* combo = new QComboBox(&window);
    // 300 x characters make an entry far wider than the 480-pixel window.
    const QString longTitle = QStringLiteral("Sensors & Motors ") + QString(300, QLatin1Char('x'));
    combo->addItem(QStringLiteral("No course"));
    combo->addItem(longTitle);
    combo->addItem(QStringLiteral("Ages 8-12"));
    // A subtitle under subtitleRole on row 2 makes the delegate draw a second line for that entry.
    combo->setItemData(2, QStringLiteral("Junior robotics with a long description ") + QString(100, QLatin1Char('y')),
                       ui::DropDownDelegate::subtitleRole);
    column->addWidget(combo);
    column->addStretch(1);
    window.show();
    QApplication::processEvents();

    EXPECT_LE(combo->width(), window.width()) << "a long entry does not widen the form";
    // The size hint stays under 300, so the long entry does not set the combo's width.
    EXPECT_LT(combo->sizeHint().width(), 300);
    auto* delegate = qobject_cast<ui::DropDownDelegate*>(combo->itemDelegate());
    ASSERT_NE(delegate, nullptr);

    // Built like the view's own option, with its font and metrics, since shownLines measures text
    // against them.
    QStyleOptionViewItem option;
    option.initFrom(combo->view());
    option.font = combo->view()->font();
    option.fontMetrics = QFontMetrics(option.font);
    const int width = combo->width();
    // The text lines the delegate would draw for a row at the combo's width.
    auto lines = [&](int row) { return ui::DropDownDelegate::shownLines(option, combo->model()->index(row, 0), width); };
    EXPECT_EQ(lines(0), QStringList{"No course"});
    const QStringList cut = lines(1);
    ASSERT_EQ(cut.size(), 1);
    // U+2026 is the ellipsis character; the cut line must still fit within the width.
    EXPECT_TRUE(cut.first().endsWith(QChar(0x2026))) << cut.first().toStdString();
    EXPECT_TRUE(cut.first().startsWith("Sensors & Motors"));
    EXPECT_LE(option.fontMetrics.horizontalAdvance(cut.first()), width);
    // Row 2 gives its title whole plus a cut subtitle, and its size hint is taller than a one-line
    // row's.
    const QStringList two = lines(2);
    ASSERT_EQ(two.size(), 2);
    EXPECT_EQ(two.first(), "Ages 8-12");
    EXPECT_TRUE(two.last().endsWith(QChar(0x2026)));
    EXPECT_GT(delegate->sizeHint(option, combo->model()->index(2, 0)).height(),
              delegate->sizeHint(option, combo->model()->index(0, 0)).height());

    // What a member sees with the list open.
    combo->showPopup();
    QApplication::processEvents();
    QWidget* popup = combo->view()->window();
    ASSERT_TRUE(popup->isVisible());
    EXPECT_LE(popup->width(), window.width());
    // The open popup is saved to an image file under the given name.
    testing_support::saveScreenshot(popup, QStringLiteral("form_dropdown_open.png"));
    combo->hidePopup();
}

namespace {

// Where `image` has dark pixels (the chevron, text), in its own pixels.
QRect darkPixels(const QImage& image, int fromX) {
    // Grows found into the bounding box of every pixel with grey value below 170, from column
    // fromX on; an empty rect means none was found.
    QRect found;
    for (int y = 0; y < image.height(); ++y)
        for (int x = fromX; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 170) found |= QRect(x, y, 1, 1);
    return found;
}

} // namespace

TEST(FormControls, TheDropDownArrowLiesInsideTheRoundedBorder) {
    // A form's drop-down: its border, corners and padding from a style sheet.
    QWidget window;
    // The 1px border, 10px corner radius and 9px 12px padding are what the arrow must stay clear
    // of.
    window.setStyleSheet(QStringLiteral("QWidget { background: white; }"
                                        "QComboBox { background: #FAFAFA; border: 1px solid #D0D0D0; border-radius: 10px;"
                                        " padding: 9px 12px; color: #212121; }"));
    window.resize(220, 80);
    auto* column = new QVBoxLayout(&window);
    auto* combo = new QComboBox(&window);
    combo->addItems({"Ages", "Teens"});
    column->addWidget(combo);
    window.show();
    QApplication::processEvents();
    // A screen that sets the drop-down's own style sheet after it was shown
    // keeps the arrow's room.
    combo->setStyleSheet(QStringLiteral("QComboBox { border-radius: 12px; }"));
    // Lets the later style sheet take effect before the combo is rendered.
    QApplication::processEvents();

    // Rendered at device pixel ratios 1 and 2; in the second pass the image has twice the pixels
    // each way, so every limit below is scaled by the ratio.
    for (const qreal ratio : {1.0, 2.0}) {
        SCOPED_TRACE(ratio);
        QImage image(combo->size() * ratio, QImage::Format_ARGB32);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::white);
        combo->render(&image);
        const int w = image.width();
        const int h = image.height();
        // Searching only the right half finds the arrow and not the text on the left.
        const QRect arrow = darkPixels(image, w / 2);
        ASSERT_FALSE(arrow.isEmpty()) << "an arrow is drawn";
        // Clear of the border and the rounded corner on the right, whole and
        // centred in height.
        EXPECT_LE(arrow.right(), w - 1 - int(10 * ratio)) << arrow.right() << " of " << w;
        EXPECT_GE(arrow.width(), int(8 * ratio));
        EXPECT_GE(arrow.height(), int(4 * ratio));
        // The arrow's centre lies within 2 pixels times the ratio of half the height.
        EXPECT_NEAR(arrow.center().y(), h / 2.0, 2 * ratio);
        // The rightmost 8 pixels times the ratio must hold no dark pixel; the border colour
        // #D0D0D0 has grey value 208, above the 170 threshold, so it is not counted.
        EXPECT_TRUE(darkPixels(image.copy(w - int(8 * ratio), 0, int(8 * ratio), h), 0).isEmpty())
            << "nothing dark at the right edge";
        if (ratio == 2.0) testing_support::saveScreenshot(combo, QStringLiteral("form_dropdown_closed.png"));
    }
}
