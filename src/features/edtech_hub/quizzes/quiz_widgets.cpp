/*
 * Supplies the small building blocks the quiz screens share: a letter for an option's position, a
 * round letter badge built on a catalogue text label, and style sheets for filled and outlined
 * push buttons.
 */
#include "features/edtech_hub/quizzes/quiz_widgets.h"

#include "features/edtech_hub/courses/catalogue_kit.h"

#include <QLabel>
#include <QLayout>
#include <QWidget>

namespace quiz_widgets {

// Adds the position to the code of 'A', so 0 gives "A" and 2 gives "C". Nothing bounds the
// position, so 26 and above give characters past 'Z'.
QString optionLetter(int position) { return QString(QChar(u'A' + position)); }

QLabel* letterBadge(const QString& letter, const QColor& background, const QColor& color, int size, QWidget* parent) {
    // The radius is half the size. With size 32 the radius is 16px, so the fixed square label
    // shows as a circle. Integer division rounds down for odd sizes, so 33 also gives 16.
    QLabel* badge = catalogue::textLabel(
        letter,
        QStringLiteral("background: %1; color: %2; border-radius: %3px; font-weight: 700; font-size: 14px; border: none;")
            .arg(background.name(), color.name())
            .arg(size / 2),
        parent);
    badge->setObjectName(QStringLiteral("letterBadge"));
    badge->setAlignment(Qt::AlignCenter);
    badge->setFixedSize(size, size);
    return badge;
}

// The disabled rule greys the button whatever colour is passed in.
QString filledButtonStyle(const QColor& color) {
    return QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 10px; padding: 12px 22px;"
                          " font-weight: 600; font-size: 15px; }"
                          " QPushButton:disabled { background: #BDBDBD; }")
        .arg(color.name());
}

// %1 appears twice in the sheet, so the single arg sets both the text colour and the border
// colour.
QString outlinedButtonStyle(const QColor& color) {
    return QStringLiteral("QPushButton { background: white; color: %1; border: 1.5px solid %1; border-radius: 10px;"
                          " padding: 12px 22px; font-weight: 600; font-size: 15px; }")
        .arg(color.name());
}

} // namespace quiz_widgets
