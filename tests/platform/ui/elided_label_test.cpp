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

TEST(ElidedLabel, ANewTextFontOrLineLimitIsLaidOutAgainAtTheSameWidth) {
    // Measured and painted at one width, the lines are laid out once; any
    // change of what they depend on lays them out again.
    ui::ElidedLabel label(QStringLiteral("Servo"), 3);
    const int width = QFontMetrics(label.font()).horizontalAdvance(QStringLiteral("Servo motor kit")) + 2;
    const int line = QFontMetrics(label.font()).lineSpacing();
    label.resize(width, 400);
    EXPECT_EQ(label.heightForWidth(width), line);
    EXPECT_FALSE(label.isElided());

    label.setText(QStringLiteral("Servo motor kit with gears, horns and a long cable for the arm"));
    EXPECT_EQ(label.heightForWidth(width), 3 * line);
    EXPECT_TRUE(label.isElided());

    label.setMaxLines(1);
    EXPECT_EQ(label.heightForWidth(width), line);

    QFont larger = label.font();
    larger.setPixelSize(QFontInfo(label.font()).pixelSize() * 2);
    label.setFont(larger);
    label.setMaxLines(3);
    EXPECT_EQ(label.heightForWidth(width), 3 * QFontMetrics(larger).lineSpacing());
}
