/*
 * Shows HTML, after sanitizing it, styled by a per-tag style sheet. render() is the only path to
 * the screen. It turns the sheet into CSS with cssFor, sets the sanitized HTML, then adjusts the
 * built document inside one edit block with applyBody, frameCodeBlocks, styleTables and
 * applyLineHeight, for what Qt's CSS cannot express. Changing the sheet or the content re-renders
 * from the stored raw HTML, so every adjustment is redone from scratch. paintEvent adds
 * block-quote bars, and fit mode sets the widget height to the document height.
 */
#include "platform/richtext/html_view.h"

#include "platform/richtext/html_sanitizer.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

#include <algorithm>

namespace richtext {

namespace {

// This is a user-range block property. It marks the empty blocks beside a code frame, is set in
// frameCodeBlocks, and is read by applyLineHeight.
constexpr int kFrameSpacer = QTextFormat::UserProperty + 10;

QString px(qreal v) { return QString::number(v) + QStringLiteral("px"); }
// HexArgb keeps the alpha, giving '#AARRGGBB'; for example, half-transparent red is '#80ff0000'.
QString colour(const QColor& c) { return c.name(QColor::HexArgb); }

// A tag missing from the sheet gives a default-constructed TagStyle.
TagStyle styleOf(const TagStyleSheet& sheet, const QString& tag) { return sheet.value(tag); }

bool isCell(const QString& tag) { return tag == QLatin1String("td") || tag == QLatin1String("th"); }

// Tags the style sheet handles after the document is built.
bool styledAfterBuild(const QString& tag) {
    // applyBody and styleTables apply these tags directly to the built document, so cssFor skips
    // them.
    return tag == QLatin1String("body") || tag == QLatin1String("table") || tag == QLatin1String("thead")
        || tag == QLatin1String("tbody") || tag == QLatin1String("tr");
}

// The search is depth-first with parents before children, and it recurses into every child frame,
// so tables nested inside cells are found too.
QList<QTextTable*> tablesIn(QTextFrame* frame) {
    QList<QTextTable*> out;
    for (QTextFrame* child : frame->childFrames()) {
        if (auto* table = qobject_cast<QTextTable*>(child)) out << table;
        out += tablesIn(child);
    }
    return out;
}

} // namespace

HtmlView::HtmlView(TagStyleSheet sheet, QWidget* parent)
    : QTextBrowser(parent), m_sheet(std::move(sheet)) {
    // The browser never navigates to a clicked link by itself, neither inside the view nor in an
    // external program.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setReadOnly(true);
    setFrameShape(QFrame::NoFrame);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse);
    render();
}

void HtmlView::setTagStyleSheet(const TagStyleSheet& sheet) {
    m_sheet = sheet;
    render();
}

void HtmlView::setContentHtml(const QString& html) {
    m_html = html;
    render();
}

void HtmlView::setFitToContent(bool fit) {
    m_fit = fit;
    // In fit mode the widget height follows the document, so there is no vertical scroll bar and
    // the vertical size is fixed.
    setVerticalScrollBarPolicy(fit ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    setSizePolicy(QSizePolicy::Expanding, fit ? QSizePolicy::Fixed : QSizePolicy::Expanding);
    updateFittedHeight();
}

QVariant HtmlView::loadResource(int, const QUrl&) {
    // Lesson HTML may come from anyone: nothing it names is ever loaded.
    return {};
}

QString HtmlView::cssFor(const TagStyleSheet& sheet) {
    QString css;
    for (auto it = sheet.cbegin(); it != sheet.cend(); ++it) {
        const QString& tag = it.key();
        const TagStyle& s = it.value();
        if (styledAfterBuild(tag)) continue;
        QStringList d;
        if (s.fontSize) d << QStringLiteral("font-size: ") + px(*s.fontSize);
        if (s.fontWeight) d << QStringLiteral("font-weight: %1").arg(*s.fontWeight);
        // An explicit false writes 'normal', so the sheet can switch italic off and not only on.
        if (s.italic) d << QStringLiteral("font-style: ") + (*s.italic ? QStringLiteral("italic") : QStringLiteral("normal"));
        if (s.underline) d << QStringLiteral("text-decoration: ") + (*s.underline ? QStringLiteral("underline") : QStringLiteral("none"));
        if (s.fontFamily) d << QStringLiteral("font-family: %1").arg(*s.fontFamily);
        if (s.color) d << QStringLiteral("color: ") + colour(*s.color);
        const bool pre = tag == QLatin1String("pre");
        // The background of pre goes to the code frame built in frameCodeBlocks instead.
        if (s.background && !pre) d << QStringLiteral("background-color: ") + colour(*s.background);
        if (isCell(tag)) {
            if (s.marginTop) d << QStringLiteral("margin-top: ") + px(*s.marginTop);
            if (s.marginBottom) d << QStringLiteral("margin-bottom: ") + px(*s.marginBottom);
            if (s.paddingTop) d << QStringLiteral("padding-top: ") + px(*s.paddingTop);
            if (s.paddingRight) d << QStringLiteral("padding-right: ") + px(*s.paddingRight);
            if (s.paddingBottom) d << QStringLiteral("padding-bottom: ") + px(*s.paddingBottom);
            if (s.paddingLeft) d << QStringLiteral("padding-left: ") + px(*s.paddingLeft);
            if (s.borderWidth)
                d << QStringLiteral("border: %1 solid %2").arg(px(*s.borderWidth), colour(s.borderColor.value_or(Qt::black)));
            if (s.alignment) {
                const Qt::Alignment h = *s.alignment & Qt::AlignHorizontal_Mask;
                const Qt::Alignment v = *s.alignment & Qt::AlignVertical_Mask;
                // The order of the tests means left wins over right, and right over center, when
                // several bits are set.
                if (h & Qt::AlignLeft) d << QStringLiteral("text-align: left");
                else if (h & Qt::AlignRight) d << QStringLiteral("text-align: right");
                else if (h & Qt::AlignHCenter) d << QStringLiteral("text-align: center");
                if (v & Qt::AlignVCenter) d << QStringLiteral("vertical-align: middle");
                else if (v & Qt::AlignTop) d << QStringLiteral("vertical-align: top");
                else if (v & Qt::AlignBottom) d << QStringLiteral("vertical-align: bottom");
            }
        } else if (!pre) {
            // Blocks have no padding or borders of their own in Qt's rich
            // text: the padding (and a left border) becomes margin, and the
            // view paints the left bar of a block quote itself.
            const qreal top = s.marginTop.value_or(0) + s.paddingTop.value_or(0);
            const qreal bottom = s.marginBottom.value_or(0) + s.paddingBottom.value_or(0);
            const bool listTag = tag == QLatin1String("ul") || tag == QLatin1String("ol");
            // The padding-left of a list is left out here, because applyBody uses the ul padding
            // as the document's indent width. For example, a p with padding-left 10 and
            // border-left 3 gets margin-left: 13px.
            const qreal left = s.marginLeft.value_or(0) + (listTag ? 0 : s.paddingLeft.value_or(0))
                + s.borderLeftWidth.value_or(0);
            if (s.marginTop || s.paddingTop) d << QStringLiteral("margin-top: ") + px(top);
            if (s.marginBottom || s.paddingBottom) d << QStringLiteral("margin-bottom: ") + px(bottom);
            if (s.marginLeft || (!listTag && s.paddingLeft) || s.borderLeftWidth) d << QStringLiteral("margin-left: ") + px(left);
            // A blockquote always gets an explicit margin-right, which is 0 when the sheet sets
            // none.
            if (s.marginRight || tag == QLatin1String("blockquote")) d << QStringLiteral("margin-right: ") + px(s.marginRight.value_or(0));
        }
        // For example, this writes 'h1 { font-size: 24px; font-weight: 700; }'.
        if (!d.isEmpty()) css += QStringLiteral("%1 { %2; }\n").arg(tag, d.join(QStringLiteral("; ")));
    }
    // Indented paragraphs and headings of the Delta converter.
    for (int n = 1; n <= 8; ++n)
        css += QStringLiteral(".ql-indent-%1 { margin-left: %2px; }\n").arg(n).arg(n * 24);
    return css;
}

void HtmlView::render() {
    QTextDocument* doc = document();
    // The default style sheet is set before setHtml so that it is applied while the HTML is
    // parsed.
    doc->setDefaultStyleSheet(cssFor(m_sheet));
    // The raw m_html is kept, and it is sanitized again on every render.
    setHtml(sanitizeHtml(m_html));
    {
        // One edit block: the document is laid out once, after all styling,
        // instead of after every cell and block format.
        QTextCursor batch(doc);
        batch.beginEditBlock();
        // applyLineHeight must run after frameCodeBlocks, because it reads the spacer property
        // that frameCodeBlocks sets.
        applyBody();
        frameCodeBlocks();
        styleTables();
        applyLineHeight();
        batch.endEditBlock();
    }
    updateFittedHeight();
    viewport()->update();
}

void HtmlView::applyBody() {
    QTextDocument* doc = document();
    const TagStyle body = styleOf(m_sheet, QStringLiteral("body"));
    QFont font = doc->defaultFont();
    // The size is rounded to whole pixels; 14.6 becomes 15.
    if (body.fontSize) font.setPixelSize(qRound(*body.fontSize));
    if (body.fontFamily) font.setFamily(*body.fontFamily);
    doc->setDefaultFont(font);
    // The document margin is a single value for all sides, taken from the body's top margin plus
    // top padding only.
    doc->setDocumentMargin(body.marginTop.value_or(0) + body.paddingTop.value_or(0));
    if (body.color) {
        QPalette pal = palette();
        pal.setColor(QPalette::Text, *body.color);
        setPalette(pal);
    }
    // The base colour is always set, to white when the sheet gives none, replacing any earlier
    // base colour.
    QPalette pal = palette();
    pal.setColor(QPalette::Base, body.background.value_or(Qt::white));
    setPalette(pal);

    const TagStyle list = styleOf(m_sheet, QStringLiteral("ul"));
    // Qt has one indent width for all lists. It is taken from the ul padding-left and applies to
    // ol as well.
    if (list.paddingLeft) doc->setIndentWidth(*list.paddingLeft);

    setFont(font);
}

void HtmlView::applyLineHeight() {
    QTextDocument* doc = document();
    const TagStyle body = styleOf(m_sheet, QStringLiteral("body"));
    QTextCursor cursor(doc);
    cursor.beginEditBlock();
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        QTextBlockFormat f;
        if (b.blockFormat().boolProperty(kFrameSpacer)) {
            // The empty line Qt keeps beside a code box takes no room.
            f.setLineHeight(0, QTextBlockFormat::FixedHeight);
        } else if (body.lineHeight) {
            // As in CSS: a multiple of the block's font size, not of Qt's line spacing.
            int size = doc->defaultFont().pixelSize();
            if (b.begin() != b.end()) {
                const QTextCharFormat first = b.begin().fragment().charFormat();
                if (first.hasProperty(QTextFormat::FontPixelSize)) size = first.intProperty(QTextFormat::FontPixelSize);
            }
            // A default font set in points has no pixel size, so its blocks are left alone.
            if (size <= 0) continue;
            // MinimumHeight lets lines with larger content still grow.
            f.setLineHeight(*body.lineHeight * size, QTextBlockFormat::MinimumHeight);
        } else {
            continue;
        }
        cursor.setPosition(b.position());
        // Merging keeps the block's other properties, such as alignment and margins.
        cursor.mergeBlockFormat(f);
    }
    cursor.endEditBlock();
}

void HtmlView::frameCodeBlocks() {
    const TagStyle pre = styleOf(m_sheet, QStringLiteral("pre"));
    QTextDocument* doc = document();
    // Runs of preformatted blocks (Qt marks <pre> lines as non-breakable),
    // outside tables.
    QList<QPair<int, int>> runs;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        if (!b.blockFormat().nonBreakableLines()) continue;
        // Preformatted blocks inside table cells are not framed.
        if (qobject_cast<QTextTable*>(QTextCursor(b).currentFrame())) continue;
        const int start = b.position();
        // end stops before the block separator.
        const int end = b.position() + b.length() - 1;
        QTextBlock prev = b.previous();
        // A block extends the last run only when the block before it is also preformatted and ends
        // exactly where that run ends.
        if (!runs.isEmpty() && prev.isValid() && prev.blockFormat().nonBreakableLines()
            && runs.last().second == prev.position() + prev.length() - 1)
            runs.last().second = end;
        else
            runs.append({start, end});
    }
    QTextCursor cursor(doc);
    cursor.beginEditBlock();
    // Runs are framed from last to first, so inserting a frame never shifts the stored positions
    // of the runs still to be framed.
    for (auto it = runs.crbegin(); it != runs.crend(); ++it) {
        QTextFrameFormat frame;
        frame.setBackground(pre.background.value_or(QColor(0xF5, 0xF5, 0xF5)));
        frame.setBorder(pre.borderWidth.value_or(0));
        frame.setBorderBrush(pre.borderColor.value_or(Qt::transparent));
        frame.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
        frame.setTopMargin(pre.marginTop.value_or(0));
        frame.setBottomMargin(pre.marginBottom.value_or(0));
        // A frame has one padding for all sides: the largest asked for.
        frame.setPadding(std::max({pre.paddingLeft.value_or(0), pre.paddingRight.value_or(0),
                                   pre.paddingTop.value_or(0), pre.paddingBottom.value_or(0)}));
        frame.setWidth(QTextLength(QTextLength::PercentageLength, 100));
        cursor.setPosition(it->first);
        cursor.setPosition(it->second, QTextCursor::KeepAnchor);
        QTextBlockFormat plain;
        plain.setTopMargin(0);
        plain.setBottomMargin(0);
        plain.setBackground(Qt::transparent);
        // The frame now supplies the margins and background, so the blocks inside it lose their
        // own.
        cursor.mergeBlockFormat(plain);
        QTextFrame* inserted = cursor.insertFrame(frame);
        // Qt keeps an empty line before and after a frame; make them spacers.
        for (const QTextBlock& beside : {doc->findBlock(inserted->firstPosition() - 1),
                                         doc->findBlock(inserted->lastPosition() + 1)}) {
            // Only empty neighbours become spacers, so adjacent blocks that hold text keep their
            // height.
            if (!beside.isValid() || !beside.text().isEmpty()) continue;
            QTextCursor c(beside);
            QTextBlockFormat spacer;
            spacer.setProperty(kFrameSpacer, true);
            spacer.setTopMargin(0);
            spacer.setBottomMargin(0);
            c.mergeBlockFormat(spacer);
        }
    }
    cursor.endEditBlock();
}

void HtmlView::styleTables() {
    const TagStyle table = styleOf(m_sheet, QStringLiteral("table"));
    const TagStyle thead = styleOf(m_sheet, QStringLiteral("thead"));
    const TagStyle tbody = styleOf(m_sheet, QStringLiteral("tbody"));
    const TagStyle tr = styleOf(m_sheet, QStringLiteral("tr"));
    for (QTextTable* t : tablesIn(document()->rootFrame())) {
        QTextTableFormat f = t->format();
        if (table.background) f.setBackground(*table.background);
        if (table.borderWidth) {
            f.setBorder(*table.borderWidth);
            f.setBorderBrush(table.borderColor.value_or(Qt::black));
            f.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
        }
        if (table.marginTop) f.setTopMargin(*table.marginTop);
        if (table.marginBottom) f.setBottomMargin(*table.marginBottom);
        // Every table gets collapsed borders and zero cell spacing, whatever the sheet says.
        f.setBorderCollapse(true);
        f.setCellSpacing(0);
        t->setFormat(f);
        for (int r = 0; r < t->rows(); ++r) {
            // Rows below the table's header row count take the thead style; all other rows take
            // the tbody style.
            const bool headerRow = r < f.headerRowCount();
            for (int c = 0; c < t->columns(); ++c) {
                QTextTableCell cell = t->cellAt(r, c);
                // cellAt returns the spanning cell for every position it covers, so each cell is
                // styled once, at its top-left position.
                if (cell.row() != r || cell.column() != c) continue;  // spanned
                QTextTableCellFormat cf = cell.format().toTableCellFormat();
                const TagStyle& section = headerRow ? thead : tbody;
                // A background that the content already gave the cell wins over the section style.
                if (section.background && !cf.hasProperty(QTextFormat::BackgroundBrush))
                    cf.setBackground(*section.background);
                if (tr.borderWidth || tr.paddingBottom) {
                    const qreal w = tr.borderWidth.value_or(0);
                    // This only ever thickens a cell's bottom border; it never thins one that the
                    // content set.
                    if (cf.bottomBorder() < w) {
                        cf.setBottomBorder(w);
                        cf.setBottomBorderBrush(tr.borderColor.value_or(Qt::black));
                        cf.setBottomBorderStyle(QTextFrameFormat::BorderStyle_Solid);
                    }
                }
                cell.setFormat(cf);
            }
        }
    }
}

void HtmlView::paintEvent(QPaintEvent* event) {
    QTextBrowser::paintEvent(event);
    const TagStyle quote = styleOf(m_sheet, QStringLiteral("blockquote"));
    // Without a left border width, no bars are drawn.
    if (!quote.borderLeftWidth) return;
    QPainter painter(viewport());
    // This offset converts document coordinates to viewport coordinates for the current scroll
    // position.
    const QPoint offset(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
    for (QTextBlock b = document()->begin(); b.isValid(); b = b.next()) {
        if (b.blockFormat().intProperty(QTextFormat::BlockQuoteLevel) <= 0 || !b.layout()) continue;
        // The bar runs along the block's lines, left of its padding.
        const QRectF lines = b.layout()->boundingRect().translated(b.layout()->position()).translated(offset);
        // The first line's x already includes the block's margin, which cssFor built from margin,
        // padding and border. Subtracting the padding and border width puts the bar in the margin.
        // For example, with margin 0, padding 12 and border 4, the bar spans layout x 0 to 4.
        const qreal textLeft = b.layout()->lineCount() > 0 ? b.layout()->lineAt(0).x() : 0;
        const qreal x = b.layout()->position().x() + textLeft + offset.x() - quote.paddingLeft.value_or(0)
            - *quote.borderLeftWidth;
        painter.fillRect(QRectF(x, lines.top(), *quote.borderLeftWidth, lines.height()),
                         quote.borderColor.value_or(Qt::gray));
    }
}

void HtmlView::resizeEvent(QResizeEvent* event) {
    QTextBrowser::resizeEvent(event);
    // A width change rewraps the text, so the fitted height is computed again.
    updateFittedHeight();
}

void HtmlView::updateFittedHeight() {
    if (!m_fit) return;
    // Setting the text width to the viewport width makes the measured height match the current
    // wrapping.
    document()->setTextWidth(viewport()->width());
    // The frame width is added for the top and the bottom; the height is rounded up, so 120.3
    // becomes 121.
    const int h = qCeil(document()->size().height()) + frameWidth() * 2;
    if (h != height()) setFixedHeight(h);
}

} // namespace richtext
