/*
 * A QLabel that draws its own plain text, wrapped to at most m_maxLines lines with the last line
 * elided. layoutLines is the entry point for painting, sizing and isElided. It keeps two cached
 * layouts keyed by width, line limit, text and font, and on a miss calls wrapLines, which breaks
 * the text with QTextLayout. heightForWidth turns the line count into a height, and sizeHint
 * estimates a width from the widest source line.
 */
#include "platform/ui/elided_label.h"

#include <QPainter>
#include <QTextLayout>

namespace ui {

// The line limit is never below 1.
ElidedLabel::ElidedLabel(const QString& text, int maxLines, QWidget* parent)
    : QLabel(text, parent), m_maxLines(std::max(1, maxLines)) {
    // Drawn line by line as plain text: markup in the text is never rendered.
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setWordWrap(true);
}

void ElidedLabel::setMaxLines(int lines) {
    m_maxLines = std::max(1, lines);
    // A new limit changes the height for a width, so the layout must ask again.
    updateGeometry();
    update();
}

QStringList ElidedLabel::layoutLines(int width, bool* elided) const {
    QStringList lines;
    if (elided) *elided = false;
    // A non-positive width yields no lines and is never cached.
    if (width <= 0) return lines;
    // A hit marks the other slot as older, so a miss replaces the least recently used one;
    // alternating between two widths keeps both cached.
    for (int i = 0; i < 2; ++i) {
        const Laid& laid = m_laid[i];
        if (laid.width == width && laid.maxLines == m_maxLines && laid.text == text() && laid.font == font()) {
            if (elided) *elided = laid.elided;
            m_older = 1 - i;
            return laid.lines;
        }
    }
    bool cut = false;
    lines = wrapLines(width, &cut);
    // The new layout goes into the older slot, and the other slot becomes the older.
    m_laid[m_older] = Laid{width, m_maxLines, text(), font(), lines, cut};
    m_older = 1 - m_older;
    if (elided) *elided = cut;
    return lines;
}

QStringList ElidedLabel::wrapLines(int width, bool* elided) const {
    QStringList lines;
    *elided = false;
    const QFontMetrics metrics(font());
    // Line breaks in the text start new lines.
    QString content = text();
    content.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // QTextLayout breaks the line at each LineSeparator.
    content.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(content, font());
    QTextOption option;
    // Breaks at word boundaries, or inside a word wider than the line.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        // With maxLines 2, the first line is appended normally and the second takes all the rest;
        // with 1, the first line takes everything.
        if (lines.size() == m_maxLines - 1) {
            // The last allowed line takes the rest of the text, elided.
            const QString rest = content.mid(line.textStart()).simplified();
            const QString cut = metrics.elidedText(rest, Qt::ElideRight, width);
            // Counts as elided only when elidedText actually cut something.
            if (cut != rest) *elided = true;
            lines.append(cut);
            break;
        }
        lines.append(content.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

bool ElidedLabel::isElided() const {
    bool elided = false;
    layoutLines(contentsRect().width(), &elided);
    return elided;
}

int ElidedLabel::heightForWidth(int width) const {
    const QMargins m = contentsMargins();
    // At least one line, so an empty label is still one line high.
    const int lines = std::max<qsizetype>(1, layoutLines(width - m.left() - m.right()).size());
    return lines * QFontMetrics(font()).lineSpacing() + m.top() + m.bottom();
}

QSize ElidedLabel::sizeHint() const {
    const QFontMetrics metrics(font());
    int widest = 0;
    for (const QString& line : text().split(QLatin1Char('\n'))) widest = std::max(widest, metrics.horizontalAdvance(line));
    // The text's width plus the label's margins (a style sheet's padding).
    const QMargins m = contentsMargins();
    // Adds 2 px of slack and caps the text width at 400 px before the margins.
    const int width = std::min(widest + 2, 400) + m.left() + m.right();
    return {width, heightForWidth(width)};
}

QSize ElidedLabel::minimumSizeHint() const {
    // Four average characters wide and one line high.
    return {QFontMetrics(font()).averageCharWidth() * 4, QFontMetrics(font()).lineSpacing()};
}

void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setPen(palette().color(foregroundRole()));
    p.setFont(font());
    const QRect area = contentsRect();
    const QFontMetrics metrics(font());
    int y = area.top();
    // Vertical alignment is ignored; each line is drawn at the top of its own row.
    const Qt::Alignment horizontal = alignment() & Qt::AlignHorizontal_Mask;
    for (const QString& line : layoutLines(area.width())) {
        // Stops before a line whose glyphs would reach more than the descent below the area, so a
        // partly fitting line is not drawn.
        if (y + metrics.height() > area.bottom() + 1 + metrics.descent()) break;
        p.drawText(QRect(area.left(), y, area.width(), metrics.lineSpacing()), int(horizontal | Qt::AlignTop), line);
        y += metrics.lineSpacing();
    }
}

} // namespace ui
