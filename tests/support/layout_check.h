#pragma once
// What a user would call cut off, found from the widgets themselves: a text
// that needs more room than its label got, or a widget that reaches out of
// an ancestor that clips it (sideways except inside a row that scrolls only
// sideways; up and down except inside a scrolling area). Labels that shorten their text on purpose (with an
// ellipsis) say so with the property "clampsText".

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QStringList>
#include <QTextEdit>
#include <QWidget>

namespace testing_support {

inline QString describe(const QWidget* w) {
    const auto* label = qobject_cast<const QLabel*>(w);
    const QString text = label ? label->text().left(40) : QString();
    return QStringLiteral("%1 \"%2\" (%3)").arg(QString::fromLatin1(w->metaObject()->className()), text, w->objectName());
}

inline bool isScrollViewport(const QWidget* w) {
    auto* area = qobject_cast<const QAbstractScrollArea*>(w->parentWidget());
    return area && area->viewport() == w;
}

// A row that scrolls sideways only (a strip of chips): what lies beyond its
// ends is reached by scrolling it.
inline bool isSidewaysScrollViewport(const QWidget* w) {
    auto* area = qobject_cast<const QAbstractScrollArea*>(w->parentWidget());
    return area && area->viewport() == w && area->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff &&
           area->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff;
}

inline QStringList cutOffTexts(const QWidget* root) {
    QStringList problems;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(root) || w->width() <= 0 || w->height() <= 0) continue;
        if (auto* label = qobject_cast<QLabel*>(w); label && !label->text().isEmpty() && !label->property("clampsText").toBool()) {
            const QRect room = label->contentsRect();
            if (label->wordWrap()) {
                if (label->heightForWidth(label->width()) > label->height() + 1)
                    problems << describe(label) + QStringLiteral(": wrapped text needs %1 px of height, has %2")
                                                      .arg(label->heightForWidth(label->width()))
                                                      .arg(label->height());
            } else {
                int needed = 0;
                for (const QString& line : label->text().split(QLatin1Char('\n')))
                    needed = std::max(needed, label->fontMetrics().horizontalAdvance(line));
                if (needed > room.width() + 1)
                    problems << describe(label) + QStringLiteral(": text needs %1 px, has %2").arg(needed).arg(room.width());
                const int lines = int(label->text().count(QLatin1Char('\n'))) + 1;
                if (label->fontMetrics().height() * lines > room.height() + 2)
                    problems << describe(label) + QStringLiteral(": text needs %1 px of height, has %2")
                                                      .arg(label->fontMetrics().height() * lines)
                                                      .arg(room.height());
            }
        }
        // What a user reads or uses lies inside every ancestor up to the root.
        if (!qobject_cast<QLabel*>(w) && !qobject_cast<QAbstractButton*>(w) && !qobject_cast<QLineEdit*>(w) &&
            !qobject_cast<QComboBox*>(w) && !qobject_cast<QTextEdit*>(w))
            continue;
        const QRect own(w->mapTo(root, QPoint(0, 0)), w->size());
        bool scrolled = false;  // beyond a scrolling viewport, up and down is the scroll's business
        bool inRow = false;     // beyond a sideways-only viewport, so is sideways
        for (const QWidget* a = w->parentWidget(); a && a != root->parentWidget(); a = a->parentWidget()) {
            scrolled = scrolled || isScrollViewport(a);
            inRow = inRow || isSidewaysScrollViewport(a);
            const QRect box(a->mapTo(root, QPoint(0, 0)), a->size());
            const bool sideways = !inRow && (own.left() < box.left() - 1 || own.right() > box.right() + 1);
            const bool upDown = !scrolled && (own.top() < box.top() - 1 || own.bottom() > box.bottom() + 1);
            if (sideways || upDown) {
                problems << describe(w) + QStringLiteral(": reaches out of ") + describe(a);
                break;
            }
        }
    }
    return problems;
}

} // namespace testing_support
