// The label that wraps over a limited number of lines and cuts the rest.
#include "platform/ui/elided_label.h"

#include <QFontMetrics>

#include <gtest/gtest.h>

TEST(ElidedLabel, WrapsUpToItsLineLimitAndCutsTheRest) {
    const QString text = QStringLiteral("Arduino compatible board with sixteen inputs and a very long description");
    ui::ElidedLabel label(text, 2);
    const int line = QFontMetrics(label.font()).lineSpacing();
    const int narrow = QFontMetrics(label.font()).horizontalAdvance(QStringLiteral("Arduino compatible"));

    label.resize(narrow, 200);
    EXPECT_TRUE(label.isElided());
    EXPECT_EQ(label.heightForWidth(narrow), 2 * line);
    EXPECT_EQ(label.text(), text) << "the whole text stays readable";

    label.resize(4000, 200);
    EXPECT_FALSE(label.isElided());
    EXPECT_EQ(label.heightForWidth(4000), line);

    label.setMaxLines(50);
    label.resize(narrow, 2000);
    EXPECT_FALSE(label.isElided());
    EXPECT_GT(label.heightForWidth(narrow), 2 * line);
}

TEST(ElidedLabel, AShortTextWithPaddingIsShownWhole) {
    // A chip: the padding of its style sheet is part of the room it asks for.
    ui::ElidedLabel chip(QStringLiteral("Robotics"), 1);
    chip.setStyleSheet(QStringLiteral("padding: 3px 8px;"));
    chip.ensurePolished();
    chip.resize(chip.sizeHint());
    EXPECT_FALSE(chip.isElided()) << chip.sizeHint().width();
}
