// Lesson notes as learners see them: every allowed tag with its style.
#include "features/edtech_hub/lesson/lesson_rich_text.h"

#include <gtest/gtest.h>

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>

#include <memory>

namespace {

// Walks the blocks in document order and returns the first whose whole text matches exactly. With
// no match it records a non-fatal failure and returns an invalid block, so the remaining checks
// still run.
QTextBlock blockWithText(const QTextDocument* doc, const QString& text) {
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        if (b.text() == text) return b;
    ADD_FAILURE() << "no block " << text.toStdString();
    return {};
}

// Matches by substring at fragment level, so it returns the character format of the first run
// containing the text. Every text searched for must therefore not occur inside an earlier run.
QTextCharFormat formatOf(const QTextDocument* doc, const QString& text) {
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().text().contains(text)) return it.fragment().charFormat();
    ADD_FAILURE() << "no fragment " << text.toStdString();
    return {};
}

// Reads the raw pixel-size property, so a format that sets none gives 0 rather than an inherited
// size.
int pixelSize(const QTextCharFormat& f) { return f.property(QTextFormat::FontPixelSize).toInt(); }
// The "#AARRGGBB" form makes comparisons include alpha, so an opaque light grey reads "#ffeeeeee".
QString argb(const QBrush& b) { return b.color().name(QColor::HexArgb); }

// Only the root frame's direct children are searched. Non-table frames, such as the box around
// pre, fail the cast and are skipped.
QTextTable* firstTable(QTextDocument* doc) {
    for (QTextFrame* f : doc->rootFrame()->childFrames())
        if (auto* t = qobject_cast<QTextTable*>(f)) return t;
    return nullptr;
}

// Each tag appears once, with text found nowhere else, so the lookups by text are unambiguous. The
// thead row holds a td beside the th, so header-row cells and body cells can be compared.
const char* const kLesson =
    "<h1>Head one</h1><h2>Head two</h2><h3>Head three</h3>"
    "<p>Para <strong>Strong</strong> <em>Emph</em> <u>Under</u> <code>Code</code></p>"
    "<ul><li>Bullet</li></ul><ol><li>Numbered</li></ol>"
    "<blockquote>Quoted</blockquote>"
    "<pre>pre line</pre>"
    "<table><thead><tr><th>Head cell</th><td>Head td</td></tr></thead><tbody><tr><td>Body cell</td><td>x</td></tr></tbody></table>"
    "<p>After</p>";

} // namespace

TEST(LessonRender, LearnerStylesForEveryTag) {
    std::unique_ptr<richtext::HtmlView> view(LessonRichText::buildLessonView(QString::fromUtf8(kLesson)));
    view->resize(600, 400);
    QTextDocument* doc = view->document();
    // Black with alpha 0xDD, which is 222 of 255; every heading run is expected to carry the same
    // colour.
    const QColor text = QColor::fromRgba(0xDD000000);

    // body
    EXPECT_EQ(doc->defaultFont().pixelSize(), 16);
    EXPECT_EQ(view->palette().color(QPalette::Text), text);
    EXPECT_EQ(doc->documentMargin(), 0);
    // Line height 1.6 as CSS means it: 1.6 times each block's font size.
    struct Line { const char* text; qreal height; };
    // Each expected height is the block's own font size times 1.6. That is 25.6 for the 16 px
    // paragraph and list item and 38.4 for the 24 px h1, so one document-wide value would fail a
    // case.
    for (const Line& l : {Line{"After", 16 * 1.6}, Line{"Head one", 24 * 1.6}, Line{"Bullet", 16 * 1.6}}) {
        const QTextBlockFormat f = blockWithText(doc, l.text).blockFormat();
        EXPECT_EQ(f.lineHeightType(), QTextBlockFormat::MinimumHeight) << l.text;
        EXPECT_DOUBLE_EQ(f.lineHeight(), l.height) << l.text;
    }
    // p
    EXPECT_EQ(blockWithText(doc, "After").blockFormat().topMargin(), 0);
    EXPECT_EQ(blockWithText(doc, "After").blockFormat().bottomMargin(), 12);
    // headings
    struct Heading { const char* text; int size; int top; int bottom; };
    // Heading sizes shrink from h1 to h3: 24 px with margins 16 above and 8 below, then 20 with
    // 14/6, then 18 with 12/4.
    for (const Heading& h : {Heading{"Head one", 24, 16, 8}, Heading{"Head two", 20, 14, 6}, Heading{"Head three", 18, 12, 4}}) {
        const QTextBlock b = blockWithText(doc, h.text);
        EXPECT_EQ(b.blockFormat().topMargin(), h.top) << h.text;
        EXPECT_EQ(b.blockFormat().bottomMargin(), h.bottom) << h.text;
        const QTextCharFormat f = formatOf(doc, h.text);
        EXPECT_EQ(pixelSize(f), h.size) << h.text;
        EXPECT_EQ(f.fontWeight(), 700) << h.text;
        EXPECT_EQ(f.foreground().color(), text) << h.text;
    }
    // inline tags
    EXPECT_EQ(formatOf(doc, "Strong").fontWeight(), 700);
    EXPECT_TRUE(formatOf(doc, "Emph").fontItalic());
    EXPECT_TRUE(formatOf(doc, "Under").fontUnderline());
    // Inline code is 14 px, 2 below the body, on a light grey fill, and its family list must be
    // exactly monospace.
    const QTextCharFormat code = formatOf(doc, "Code");
    EXPECT_EQ(argb(code.background()), "#ffeeeeee");
    EXPECT_EQ(code.fontFamilies().toStringList(), QStringList{"monospace"});
    EXPECT_EQ(pixelSize(code), 14);
    // lists: ul/ol margins and 20 px indentation, li padding folded into its margin
    const QTextBlock bullet = blockWithText(doc, "Bullet");
    ASSERT_NE(bullet.textList(), nullptr);
    EXPECT_EQ(doc->indentWidth(), 20);
    EXPECT_EQ(bullet.blockFormat().topMargin(), 8);
    // 14 is the list's 8 px bottom margin plus the li's 6 px padding added into the same margin.
    EXPECT_EQ(bullet.blockFormat().bottomMargin(), 8 + 6);
    EXPECT_EQ(blockWithText(doc, "Numbered").textList()->format().style(), QTextListFormat::ListDecimal);
    // blockquote: italic grey text, room for a 4 px bar and 12 px padding
    const QTextBlock quote = blockWithText(doc, "Quoted");
    // 16 leaves room for the 4 px bar plus 12 px padding before the quoted text.
    EXPECT_EQ(quote.blockFormat().leftMargin(), 4 + 12);
    EXPECT_EQ(quote.blockFormat().topMargin(), 12);
    EXPECT_EQ(quote.blockFormat().bottomMargin(), 12);
    EXPECT_TRUE(formatOf(doc, "Quoted").fontItalic());
    EXPECT_EQ(formatOf(doc, "Quoted").foreground().color(), QColor::fromRgba(0xFF616161));
    // pre: a framed box
    const QTextBlock pre = blockWithText(doc, "pre line");
    // currentFrame() is the innermost frame holding the block. Had pre not got its own frame this
    // would be the root frame, hence the assert.
    QTextFrame* box = QTextCursor(pre).currentFrame();
    ASSERT_NE(box, doc->rootFrame());
    const QTextFrameFormat ff = box->frameFormat();
    EXPECT_EQ(argb(ff.background()), "#fff5f5f5");
    EXPECT_EQ(ff.border(), 1);
    EXPECT_EQ(argb(ff.borderBrush()), "#ffe0e0e0");
    EXPECT_EQ(ff.padding(), 12);
    EXPECT_EQ(ff.topMargin(), 12);
    EXPECT_EQ(ff.bottomMargin(), 12);
    // Contains rather than equality: unlike inline code, the pre run may list other families
    // besides monospace.
    EXPECT_TRUE(formatOf(doc, "pre line").fontFamilies().toStringList().contains("monospace"));
    // table, thead, tbody, tr, th, td
    QTextTable* table = firstTable(doc);
    ASSERT_NE(table, nullptr);
    const QTextTableFormat tf = table->format();
    EXPECT_EQ(argb(tf.background()), "#ffffffff");
    EXPECT_EQ(tf.border(), 1);
    EXPECT_EQ(argb(tf.borderBrush()), "#ffe0e0e0");
    EXPECT_EQ(tf.topMargin(), 12);
    EXPECT_EQ(tf.bottomMargin(), 12);
    // Row 0 is the thead row, so (0, 0) is the th and (0, 1) a td in thead, while (1, 0) is a td
    // in tbody.
    const QTextTableCellFormat th = table->cellAt(0, 0).format().toTableCellFormat();
    const QTextTableCellFormat headTd = table->cellAt(0, 1).format().toTableCellFormat();
    const QTextTableCellFormat td = table->cellAt(1, 0).format().toTableCellFormat();
    for (const QTextTableCellFormat& cell : {th, headTd, td}) {
        EXPECT_EQ(cell.leftPadding(), 10);
        EXPECT_EQ(cell.topPadding(), 10);
        EXPECT_EQ(cell.rightPadding(), 10);
        EXPECT_EQ(cell.bottomPadding(), 10);
        EXPECT_EQ(cell.leftBorder(), 1);
        EXPECT_EQ(cell.bottomBorder(), 1);
        EXPECT_EQ(argb(cell.bottomBorderBrush()), "#ffe0e0e0");
        EXPECT_EQ(cell.verticalAlignment(), QTextCharFormat::AlignMiddle);
    }
    EXPECT_EQ(argb(th.background()), "#fff5f5f5");
    EXPECT_EQ(formatOf(doc, "Head cell").fontWeight(), 700);
    EXPECT_EQ(blockWithText(doc, "Head cell").blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
    // Fills follow the section, not the tag: a td in thead gets light grey, one in tbody stays
    // white.
    EXPECT_EQ(argb(headTd.background()), "#ffeeeeee");  // thead
    EXPECT_EQ(argb(td.background()), "#ffffffff");      // tbody
}

TEST(LessonRender, RawHtmlTableKeepsItsInlineCellStyles) {
    // The stored raw-HTML lesson carries its own table styles; they win over the sheet.
    std::unique_ptr<richtext::HtmlView> view(LessonRichText::buildLessonView(QStringLiteral(
        R"(<table style="border-collapse: collapse; width: 100%; margin: 16px 0; border: 1px solid #ddd;"><tr>)"
        R"(<th style="border: 1px solid #ccc; padding: 10px; text-align: left; font-weight: bold; background-color: #f5f5f5;">H</th></tr>)"
        R"(<tr><td style="border: 1px solid #ccc; padding: 8px;">D</td></tr></table>)")));
    QTextTable* table = firstTable(view->document());
    ASSERT_NE(table, nullptr);
    const QTextTableCellFormat td = table->cellAt(1, 0).format().toTableCellFormat();
    EXPECT_EQ(td.leftPadding(), 8);
    EXPECT_EQ(argb(td.leftBorderBrush()), "#ffcccccc");
    // The 100% width stays a percentage length, so rawValue() is 100, not a pixel width.
    EXPECT_EQ(table->format().width().rawValue(), 100);
}

TEST(LessonRender, PreviewUsesItsOwnSizes) {
    richtext::HtmlView view(LessonRichText::previewStyleSheet());
    view.setContentHtml(QStringLiteral("<h1>A</h1><h2>B</h2><h3>C</h3><ul><li>I</li></ul>"));
    const QTextDocument* doc = view.document();
    // The preview sheet has its own figures: h1 is 22 px instead of 24, and h2 and h3 get top
    // margins of 12 and 10 instead of 14 and 12. Its text colour is the same black at alpha 222.
    EXPECT_EQ(pixelSize(formatOf(doc, "A")), 22);
    EXPECT_EQ(blockWithText(doc, "B").blockFormat().topMargin(), 12);
    EXPECT_EQ(blockWithText(doc, "C").blockFormat().topMargin(), 10);
    EXPECT_EQ(view.palette().color(QPalette::Text), QColor(0, 0, 0, 222));
    EXPECT_EQ(blockWithText(doc, "I").blockFormat().leftMargin(), 8);  // li left padding
}
