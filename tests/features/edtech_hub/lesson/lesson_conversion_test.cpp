// Lesson documents to stored HTML and back.
#include "features/edtech_hub/lesson/lesson_rich_text.h"
#include "platform/base/console.h"
#include "platform/richtext/html_view.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QLabel>
#include <QTextBlock>
#include <QTextDocument>

#include <memory>

// Declared inside the Qt namespace so gtest finds it through argument-dependent lookup and prints
// a failing QString as text.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << s.toStdString(); }
QT_END_NAMESPACE

namespace {

// Parses one JSON array of delta ops. A parse error is reported, and the empty array that comes
// back is then converted as it stands.
QJsonArray ops(const char* json) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(json), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << json;
    return doc.array();
}

// One case: its name, the delta as JSON text, and the exact HTML expected.
struct Golden {
    const char* name;
    const char* delta;
    const char* html;
};

// The inline styles the converter puts on th, td and table tags. They are used to build the
// expected styled table below.
const char* const kTh = R"(<th style="border: 1px solid #ccc; padding: 10px; text-align: left; font-weight: bold; background-color: #f5f5f5;">)";
const char* const kTd = R"(<td style="border: 1px solid #ccc; padding: 10px; text-align: left;">)";
const char* const kTable = R"(<table style="border-collapse: collapse; width: 100%; margin: 16px 0; border: 1px solid #ddd;">)";

// Worked cases. A header line followed by a bare newline gives a header, then "<p><br/></p>". In a
// link, slashes become &#47; and & becomes &amp;. "&amp;" is decoded to "&" and then escaped once,
// "&#169;" stays a plain character, and "&unknown;" is not a reference, so its "&" is escaped. The
// two indented ops also show that an indented run needs an earlier shallower run to nest under.
const Golden kGolden[] = {
    // Empty documents.
    {"no operations", R"([])", ""},
    {"only the final newline", R"([{"insert":"\n"}])", ""},

    // Paragraph runs.
    {"two plain lines form one paragraph", R"([{"insert":"Hello\nWorld\n"}])", "<p>Hello<br/>World</p>"},
    {"empty line inside a run adds a break", R"([{"insert":"A\n\nB\n"}])", "<p>A<br/><br/>B</p>"},
    {"run of one empty line", R"([{"insert":"Title"},{"insert":"\n","attributes":{"header":1}},{"insert":"\n"}])",
     "<h1>Title</h1><p><br/></p>"},
    {"text without a final newline", R"([{"insert":"Loose"}])", "<p>Loose</p>"},

    // Headings.
    {"heading then paragraph is not wrapped again",
     R"([{"insert":"Intro"},{"insert":"\n","attributes":{"header":2}},{"insert":"Body\n"}])",
     "<h2>Intro</h2><p>Body</p>"},
    {"same-level headings merge, other levels do not",
     R"([{"insert":"A"},{"insert":"\n","attributes":{"header":2}},{"insert":"B"},{"insert":"\n","attributes":{"header":2}},
         {"insert":"C"},{"insert":"\n","attributes":{"header":3}},{"insert":"\n","attributes":{"header":3}}])",
     "<h2>A<br/>B</h2><h3>C<br/></h3>"},
    {"empty heading holds a break", R"([{"insert":"\n","attributes":{"header":1}},{"insert":"x\n"}])",
     "<h1><br/></h1><p>x</p>"},
    {"headings of another indent stay apart",
     R"([{"insert":"A"},{"insert":"\n","attributes":{"header":1}},{"insert":"B"},{"insert":"\n","attributes":{"header":1,"indent":1}}])",
     R"(<h1>A</h1><h1 class="ql-indent-1">B</h1>)"},

    // Indented paragraphs.
    {"indented lines are paragraphs of their own",
     R"([{"insert":"A\nB"},{"insert":"\n","attributes":{"indent":2}},{"insert":"C"},{"insert":"\n","attributes":{"indent":2}},{"insert":"D\n"}])",
     R"(<p>A</p><p class="ql-indent-2">B</p><p class="ql-indent-2">C</p><p>D</p>)"},
    {"only indented lines: no plain <p> in the output, so wrapped",
     R"([{"insert":"X"},{"insert":"\n","attributes":{"indent":1}}])", R"(<p><p class="ql-indent-1">X</p></p>)"},

    // Code blocks.
    {"code-block lines form one pre, raw text escaped, no inline tags",
     R"([{"insert":"Intro\nlet a = 1;"},{"insert":"\n","attributes":{"code-block":true}},
         {"insert":"if (a < 2) ","attributes":{"bold":true}},{"insert":"{}"},{"insert":"\n","attributes":{"code-block":true}}])",
     "<p>Intro</p><pre>let a = 1;\nif (a &lt; 2) {}</pre>"},

    // Lists.
    {"a document of one bullet list is wrapped in a paragraph",
     R"([{"insert":"One"},{"insert":"\n","attributes":{"list":"bullet"}},{"insert":"Two"},{"insert":"\n","attributes":{"list":"bullet"}}])",
     "<p><ul><li>One</li><li>Two</li></ul></p>"},
    {"deeper run nests in the last item of the shallower run",
     R"([{"insert":"Head"},{"insert":"\n","attributes":{"header":1}},
         {"insert":"One"},{"insert":"\n","attributes":{"list":"ordered"}},
         {"insert":"a"},{"insert":"\n","attributes":{"list":"bullet","indent":1}},
         {"insert":"b"},{"insert":"\n","attributes":{"list":"bullet","indent":1}},
         {"insert":"Two"},{"insert":"\n","attributes":{"list":"ordered"}}])",
     "<h1>Head</h1><ol><li>One<ul><li>a</li><li>b</li></ul></li><li>Two</li></ol>"},
    {"three levels deep",
     R"([{"insert":"T\nA"},{"insert":"\n","attributes":{"list":"bullet"}},{"insert":"B"},{"insert":"\n","attributes":{"list":"bullet","indent":1}},
         {"insert":"C"},{"insert":"\n","attributes":{"list":"bullet","indent":2}}])",
     "<p>T</p><ul><li>A<ul><li>B<ul><li>C</li></ul></li></ul></li></ul>"},
    {"a later run for the same item joins its inner list",
     R"([{"insert":"T\nA"},{"insert":"\n","attributes":{"list":"bullet"}},{"insert":"x"},{"insert":"\n","attributes":{"list":"bullet","indent":1}},
         {"insert":"y"},{"insert":"\n","attributes":{"list":"ordered","indent":1}}])",
     "<p>T</p><ul><li>A<ul><li>x</li><li>y</li></ul></li></ul>"},
    {"same-kind runs left side by side at the top merge",
     R"([{"insert":"T\nA"},{"insert":"\n","attributes":{"list":"bullet"}},{"insert":"B"},{"insert":"\n","attributes":{"list":"ordered","indent":1}},
         {"insert":"C"},{"insert":"\n","attributes":{"list":"bullet"}}])",
     "<p>T</p><ul><li>A<ol><li>B</li></ol></li><li>C</li></ul>"},
    {"an indented run with no shallower run before it stays at the top",
     R"([{"insert":"T\nB"},{"insert":"\n","attributes":{"list":"bullet","indent":1}},{"insert":"C"},{"insert":"\n","attributes":{"list":"bullet"}}])",
     "<p>T</p><ul><li>B</li><li>C</li></ul>"},
    {"check list items carry data-checked; other kinds start new lists",
     R"([{"insert":"T\nDone"},{"insert":"\n","attributes":{"list":"checked"}},{"insert":"Todo"},{"insert":"\n","attributes":{"list":"unchecked"}},
         {"insert":"Bullet"},{"insert":"\n","attributes":{"list":"bullet"}},{"insert":"First"},{"insert":"\n","attributes":{"list":"ordered"}}])",
     R"(<p>T</p><ul><li data-checked="true">Done</li><li data-checked="false">Todo</li></ul><ul><li>Bullet</li></ul><ol><li>First</li></ol>)"},
    {"a paragraph between lists ends the list",
     R"([{"insert":"A"},{"insert":"\n","attributes":{"list":"bullet"}},{"insert":"mid\nB"},{"insert":"\n","attributes":{"list":"bullet"}}])",
     "<ul><li>A</li></ul><p>mid</p><ul><li>B</li></ul>"},

    // Inline attributes.
    {"inline tags nest in a fixed order",
     R"([{"insert":"x","attributes":{"code":true,"underline":true,"italic":true,"bold":true,"script":"sub"}},{"insert":"\n"}])",
     "<p><sub><strong><em><u><code>x</code></u></em></strong></sub></p>"},
    {"script other than sub is sup; runs follow each other",
     R"([{"insert":"E=mc"},{"insert":"2","attributes":{"script":"super"}},{"insert":" H"},{"insert":"2","attributes":{"script":"sub"}},{"insert":"O "},
         {"insert":"it","attributes":{"italic":true}},{"insert":"\n"}])",
     "<p>E=mc<sup>2</sup> H<sub>2</sub>O <em>it</em></p>"},

    // Attributes the toolbar cannot set.
    {"safe links wrap outermost; other schemes keep only their text",
     R"j([{"insert":"site","attributes":{"link":"https://example.org/a?b=1&c=2","bold":true}},{"insert":" "},
         {"insert":"bad","attributes":{"link":"javascript:alert(1)"}},{"insert":" "},{"insert":"old","attributes":{"strike":true}},{"insert":"\n"}])j",
     R"(<p><a href="https:&#47;&#47;example.org&#47;a?b=1&amp;c=2"><strong>site</strong></a> bad <s>old</s></p>)"},
    {"quote lines merge; embeds give nothing",
     R"([{"insert":"A"},{"insert":"\n","attributes":{"blockquote":true}},{"insert":{"image":"http://example.invalid/x.png"}},
         {"insert":"B"},{"insert":"\n","attributes":{"blockquote":true}}])",
     "<p><blockquote>A<br/>B</blockquote></p>"},

    // Escaping.
    {"special characters are escaped",
     R"([{"insert":"a < b & \"c\" 'd' /e\n"}])", "<p>a &lt; b &amp; &quot;c&quot; &#39;d&#39; &#47;e</p>"},
    {"existing references are decoded first, never escaped twice",
     R"([{"insert":"Tom &amp; Jerry &lt;3 &#169; &unknown;\n"}])", "<p>Tom &amp; Jerry &lt;3 \u00a9 &amp;unknown;</p>"},
    {"inline code holding only a less-than sign is not raw HTML",
     R"([{"insert":"a < b","attributes":{"code":true}},{"insert":"\n"}])", "<p><code>a &lt; b</code></p>"},
    {"angle brackets outside inline code are text",
     R"([{"insert":"<table><tr><td>x</td></tr></table>\n"}])",
     "<p>&lt;table&gt;&lt;tr&gt;&lt;td&gt;x&lt;&#47;td&gt;&lt;&#47;tr&gt;&lt;&#47;table&gt;</p>"},
};

} // namespace

TEST(LessonConversion, GoldenDocumentsToHtml) {
    for (const Golden& g : kGolden) {
        // A fresh capture per case keeps the converter's console lines out of the test output.
        base::ConsoleCapture quiet;
        // The whole HTML string must match; the case name identifies a failing case.
        EXPECT_EQ(LessonRichText::_convertQuillToHtml(ops(g.delta)), QString::fromUtf8(g.html)) << g.name;
    }
}

TEST(LessonConversion, RawHtmlPastedAsInlineCode) {
    const QString table = QStringLiteral("<table><tr><th>H</th></tr><tr><td>1</td></tr></table>");
    const QString styledTable = QString::fromUtf8(kTable) + QStringLiteral("<tr>") + QString::fromUtf8(kTh)
        + QStringLiteral("H</th></tr><tr>") + QString::fromUtf8(kTd) + QStringLiteral("1</td></tr></table>");
    struct Case {
        const char* name;
        QJsonArray delta;
        QString html;
    };
    // Wraps a text run as an inline-code op, which is how pasted raw HTML reaches the converter.
    auto codeOp = [](const QString& text) {
        return QJsonObject{{"insert", text}, {"attributes", QJsonObject{{"code", true}}}};
    };
    const QJsonObject nl{{"insert", "\n"}};
    // In the counting-runs case, the code runs "<p>", "<b>bold</b>" and "</p>" are joined
    // directly. The code run "no tags" and the plain run "dropped" are left out. In the case where
    // </body> comes before <body>, only the outer spaces are trimmed.
    const Case cases[] = {
        {"a table drops the text around it and gets the table styles",
         QJsonArray{QJsonObject{{"insert", "Intro "}}, codeOp(table), QJsonObject{{"insert", " outro\n"}}}, styledTable},
        {"a full page keeps only its trimmed body",
         QJsonArray{QJsonObject{{"insert", "before\n"}},
                    codeOp(QStringLiteral("  <!doctype html><html><head><title>t</title></head><body>\n <h1>Hi</h1>\n </body></html>  ")),
                    nl},
         QStringLiteral("<h1>Hi</h1>")},
        {"body extraction happens before table styling",
         QJsonArray{codeOp(QStringLiteral("<html><body>") + table + QStringLiteral("</body></html>")), nl}, styledTable},
        {"a page whose </body> comes before <body> stays whole",
         QJsonArray{codeOp(QStringLiteral(" <html></body>x<body></html> ")), nl},
         QStringLiteral("<html></body>x<body></html>")},
        {"a body outside a full page is kept as written",
         QJsonArray{codeOp(QStringLiteral("<body><p>x</p></body>")), nl}, QStringLiteral("<body><p>x</p></body>")},
        {"counting runs are joined without separators, others dropped",
         QJsonArray{codeOp(QStringLiteral("<p>")), QJsonObject{{"insert", "dropped"}}, codeOp(QStringLiteral("<b>bold</b>")),
                    codeOp(QStringLiteral("no tags")), codeOp(QStringLiteral("</p>")), nl},
         QStringLiteral("<p><b>bold</b></p>")},
        {"upper-case TABLE gets no styling",
         QJsonArray{codeOp(QStringLiteral("<TABLE><TR><TD>x</TD></TR></TABLE>")), nl},
         QStringLiteral("<TABLE><TR><TD>x</TD></TR></TABLE>")},
    };
    for (const Case& c : cases) {
        base::ConsoleCapture quiet;
        EXPECT_EQ(LessonRichText::_convertQuillToHtml(c.delta), c.html) << c.name;
    }
}

// Each case holds one op the normal conversion rejects: a numeric insert, attributes given as a
// string, or an unknown header or list value. The plain-text fallback is used instead.
TEST(LessonConversion, FallbackOnDocumentsTheConverterRejects) {
    struct Case {
        const char* name;
        const char* delta;
        const char* html;
    };
    // In the first case the text as a whole is trimmed before it is split, so the first line loses
    // its leading spaces while "  Line two" keeps them.
    const Case cases[] = {
        {"plain lines become paragraphs, blank ones dropped, no trimming or escaping inside",
         R"([{"insert":"  Line one & more\n\n   \n  Line two\n"},{"insert":42}])", "<p>Line one & more</p><p>  Line two</p>"},
        {"text with a body gives the body between the first <body> and the last </body>",
         R"([{"insert":"x <body> <p>a</p></body><p>b</p></body> y\n","attributes":"odd"}])", "<p>a</p></body><p>b</p>"},
        {"text with tags but no body is returned as it is",
         R"([{"insert":"<p>x</p>\n"},{"insert":"\n","attributes":{"header":"big"}}])", "<p>x</p>"},
        {"blank text gives nothing", R"([{"insert":"  \n"},{"insert":"\n","attributes":{"list":"stars"}}])", ""},
    };
    for (const Case& c : cases) {
        base::ConsoleCapture console;
        EXPECT_EQ(LessonRichText::_convertQuillToHtml(ops(c.delta)), QString::fromUtf8(c.html)) << c.name;
        // Each fallback also writes an error line and a stack trace line to the console.
        EXPECT_TRUE(console.contains(QStringLiteral("❌ Error converting Quill to HTML: "))) << c.name;
        EXPECT_TRUE(console.contains(QStringLiteral("Stack trace: "))) << c.name;
    }
}

TEST(LessonConversion, ConsoleLinesFollowTheConversion) {
    {
        base::ConsoleCapture console;
        // The extracted length of 34 is the length of the code run: <table> is 7, <tr> 4, <td> 4,
        // x 1, </td> 5, </tr> 5 and </table> 8.
        LessonRichText::_convertQuillToHtml(ops(R"([{"insert":"Hi "},{"insert":"<table><tr><td>x</td></tr></table>","attributes":{"code":true}},{"insert":"\n"}])"));
        const QStringList expected = {
            "Delta JSON length: 3",
            "Operation: Hi ", "Attributes: null", "Contains table: false",
            "Operation: <table><tr><td>x</td></tr></table>", R"(Attributes: {"code":true})", "Contains table: true",
            "✅ Added to extractedHtml, length now: 34",
            "Operation: \n", "Attributes: null", "Contains table: false",
            "Total extracted HTML length: 34", "Extracted HTML contains table: true",
            "\n=== RAW EXTRACTED HTML (first 1000 chars) ===", "<table><tr><td>x</td></tr></table>",
            "=== END RAW EXTRACTED HTML ===\n",
            "Found <table> at position: 0", "Context around table: <table><tr><td>x</td></tr></table>",
            "✅ DETECTED: HTML pasted in code block",
        };
        // Only the first lines are compared in order. Later lines, such as the table snippet, are
        // only checked for presence.
        EXPECT_EQ(console.lines().mid(0, expected.size()), expected);
        EXPECT_EQ(console.count("✅ Applied table styling AFTER body extraction"), 1);
        EXPECT_TRUE(console.contains(QStringLiteral("Table snippet: <table style=")));
        EXPECT_FALSE(console.contains(QStringLiteral("Converting normal Quill formatting to HTML")));
    }
    {
        base::ConsoleCapture console;
        // The tag is upper case, so no "<table>" is found. The variant check reports it, and with
        // no body tags both positions are -1.
        LessonRichText::_convertQuillToHtml(ops(R"([{"insert":"<html><TABLE></TABLE></html>","attributes":{"code":true}},{"insert":"\n"}])"));
        EXPECT_EQ(console.count("⚠️ WARNING: No <table> tag found in extracted HTML!"), 1);
        EXPECT_EQ(console.count("Found word \"table\" in HTML, checking variants..."), 1);
        EXPECT_EQ(console.count("Contains <TABLE>: true"), 1);
        EXPECT_EQ(console.count("Contains < table>: false"), 1);
        EXPECT_EQ(console.count("Body tag positions: start=-1, end=-1"), 1);
        EXPECT_EQ(console.count("⚠️ Could not find valid body tags, keeping full HTML"), 1);
    }
    {
        base::ConsoleCapture console;
        LessonRichText::_convertQuillToHtml(ops(R"([{"insert":"x","attributes":{"bold":true}},{"insert":"\n"}])"));
        EXPECT_EQ(console.count("Converting normal Quill formatting to HTML"), 1);
        EXPECT_EQ(console.count("Converted HTML length: 25"), 1);  // <p><strong>x</strong></p>
        EXPECT_FALSE(console.contains(QStringLiteral("RAW EXTRACTED")));
    }
    {
        base::ConsoleCapture console;
        // The numeric insert makes the conversion fall back, which is reported by its own console
        // line.
        LessonRichText::_convertQuillToHtml(ops(R"([{"insert":"<b>x</b>\n"},{"insert":7}])"));
        EXPECT_EQ(console.count("⚠️ Fallback: Returning plain text as HTML"), 1);
    }
}

// Stored HTML comes back as a single insert of plain text ending in a newline. Empty HTML gives
// only the newline.
TEST(LessonConversion, StoredHtmlReopensAsPlainText) {
    struct Case {
        const char* name;
        const char* html;
        const char* text;
    };
    const Case cases[] = {
        {"empty", "", ""},
        {"heading and bullet items", "<h1>Intro</h1><ul><li>One</li><li>Two</li></ul>", "Intro\n• One\n• Two"},
        {"paragraph runs and breaks", "<p>Hello<br/>World</p><p>Next<br>line<br />end</p>", "Hello\nWorld\nNext\nline\nend"},
        {"inline tags vanish", "<p><strong>B</strong> <em>i</em> <u>u</u> <sub>2</sub> <code>c</code></p>", "B i u 2 c"},
        {"character references reopen as the characters", "<p>Tom &amp; Jerry&nbsp;&lt;3 &#8364;5</p>", "Tom & Jerry <3 €5"},
        {"check items have no bullet", R"(<ul><li data-checked="true">Done</li><li data-checked="false">Todo</li></ul>)", "Done\nTodo"},
        {"indented paragraph is its plain line", R"(<p>A</p><p class="ql-indent-2">Indented</p>)", "A\nIndented"},
        {"upper-case tags give no line break", "<P>One</P><BR>Two<H1>Three</H1>", "OneTwoThree"},
        {"headings of any level end a line; surrounding blanks trimmed", "  <h6>Six</h6><pre>code</pre>\n ", "Six\ncode"},
    };
    for (const Case& c : cases) {
        const richtext::Delta doc = LessonRichText::_parseHtmlToQuill(QString::fromUtf8(c.html));
        const QString text = QString::fromUtf8(c.text);
        // The expected delta always ends in exactly one newline, whether the text is empty or not.
        const QJsonArray expected = text.isEmpty() ? QJsonArray{QJsonObject{{"insert", "\n"}}}
                                                   : QJsonArray{QJsonObject{{"insert", text + "\n"}}};
        EXPECT_EQ(doc.toJson(), expected) << c.name;
    }
}

// Reopening flattens the heading and the list item into the lines "Intro" and "• One & two <
// three". Saving them again gives one paragraph joined by <br/>, with each special character
// escaped exactly once.
TEST(LessonConversion, ReopenedLessonSavesAsReconvertedPlainText) {
    base::ConsoleCapture quiet;
    const QString stored = QStringLiteral("<h2>Intro</h2><ul><li>One &amp; two &lt; three</li></ul>");
    const richtext::Delta reopened = LessonRichText::_parseHtmlToQuill(stored);
    const QString saved = LessonRichText::_convertQuillToHtml(reopened);
    EXPECT_EQ(saved, QStringLiteral("<p>Intro<br/>• One &amp; two &lt; three</p>"));
    // Reopened and saved again, it stays the same (no "&amp;lt;").
    EXPECT_EQ(LessonRichText::_convertQuillToHtml(LessonRichText::_parseHtmlToQuill(saved)), saved);
}

TEST(LessonPreview, ShowsNoticeForAnEmptyLessonAndTheRenderedHtmlOtherwise) {
    base::ConsoleCapture quiet;
    // An empty lesson gives a notice widget with two labels and no HtmlView.
    std::unique_ptr<QWidget> empty(LessonRichText::_buildHtmlPreview(richtext::Delta().insert("\n")));
    QStringList texts;
    for (QLabel* label : empty->findChildren<QLabel*>()) texts << label->text();
    EXPECT_TRUE(texts.contains("No content yet"));
    EXPECT_TRUE(texts.contains("Start writing in the Edit tab"));
    EXPECT_EQ(empty->findChild<richtext::HtmlView*>(), nullptr);

    std::unique_ptr<QWidget> shown(LessonRichText::_buildHtmlPreview(
        richtext::Delta().insert("Intro").insert("\n", {{"header", 1}}).insert("Body text\n")));
    // For a lesson with content, the preview widget is itself the HtmlView.
    auto* view = qobject_cast<richtext::HtmlView*>(shown.get());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->contentHtml(), QStringLiteral("<h1>Intro</h1><p>Body text</p>"));
    EXPECT_EQ(view->toPlainText(), QStringLiteral("Intro\nBody text"));
    // Preview styles, not the learner's: h1 is 22 px here.
    const QTextBlock h1 = view->document()->begin();
    // Reads the pixel size from the first fragment of the first block, which is the h1.
    EXPECT_EQ(h1.begin().fragment().charFormat().property(QTextFormat::FontPixelSize).toInt(), 22);
}
