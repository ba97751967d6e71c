/*
 * Draws a list of text runs through a private QTextDocument. setRuns, and any font or palette
 * change, rebuild the document from the runs. heightForWidth, sizeHint and paintEvent all measure
 * through layoutHeight, which cuts the height to the first m_maxLines lines. Each of these calls
 * sets the document's text width again, so the layout follows whichever width was asked for last.
 */
#include "platform/ui/text_runs_label.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

namespace ui {

TextRunsLabel::TextRunsLabel(QWidget* parent) : QWidget(parent), m_document(new QTextDocument(this)) {
    // With no margin, the measured height is the height of the lines alone.
    m_document->setDocumentMargin(0);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Lets layouts ask heightForWidth, since wrapped text grows taller as the widget narrows.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void TextRunsLabel::setRuns(const QList<TextRun>& runs) {
    m_runs = runs;
    rebuild();
}

QString TextRunsLabel::plainText() const {
    QString text;
    for (const TextRun& run : m_runs) text += run.text;
    return text;
}

void TextRunsLabel::setMaximumLines(int lines) {
    m_maxLines = lines;
    updateGeometry();
    update();
}

void TextRunsLabel::rebuild() {
    m_document->clear();
    m_document->setDefaultFont(font());
    QTextCursor cursor(m_document);
    for (const TextRun& run : m_runs) {
        QTextCharFormat format;
        format.setFontWeight(run.weight);
        // An invalid colour takes the palette's text colour at build time, which is why a palette
        // change has to rebuild.
        format.setForeground(run.color.isValid() ? run.color : palette().color(QPalette::WindowText));
        cursor.insertText(run.text, format);   // plain text: nothing is parsed
    }
    // Kept at 1 or more, because the widget may still have width 0 before it is laid out.
    m_document->setTextWidth(std::max(1, width()));
    updateGeometry();
    update();
}

int TextRunsLabel::layoutHeight(int width) const {
    m_document->setTextWidth(std::max(1, width));
    const int full = int(std::ceil(m_document->size().height()));
    // 0 or less means no limit, so the whole document's height is returned.
    if (m_maxLines <= 0) return full;
    int lines = 0;
    int height = 0;
    for (QTextBlock block = m_document->begin(); block.isValid(); block = block.next()) {
        QTextLayout* layout = block.layout();
        for (int i = 0; i < layout->lineCount() && lines < m_maxLines; ++i, ++lines)
            height = int(std::ceil(layout->position().y() + layout->lineAt(i).y() + layout->lineAt(i).height()));
    }
    return std::min(full, height);
}

int TextRunsLabel::heightForWidth(int width) const { return layoutHeight(width); }

QSize TextRunsLabel::sizeHint() const {
    // Before layout the width can be 0 or 1, so 300 is used for the measurement instead.
    const int w = width() > 1 ? width() : 300;
    // A width of -1 turns off wrapping, so idealWidth is the width of the text on one line. The
    // hint is that width, capped at w.
    m_document->setTextWidth(-1);
    const int ideal = int(std::ceil(m_document->idealWidth()));
    return {std::min(ideal, std::max(w, 1)), layoutHeight(w)};
}

QSize TextRunsLabel::minimumSizeHint() const { return {20, fontMetrics().height()}; }

void TextRunsLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    m_document->setTextWidth(width());
    // The document still lays out every line, so this clip is what hides the lines past
    // m_maxLines.
    painter.setClipRect(QRect(0, 0, width(), layoutHeight(width())));
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = palette();
    m_document->documentLayout()->draw(&painter, context);
}

void TextRunsLabel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_document->setTextWidth(width());
}

void TextRunsLabel::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The default font and the fallback colour are copied into the document, so either change
    // needs a rebuild.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange) rebuild();
}

} // namespace ui
