// Untrusted HTML in the renderer: only the allow-list survives, nothing is fetched.
#include "platform/richtext/html_sanitizer.h"
#include "platform/richtext/html_view.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <QAbstractTextDocumentLayout>
#include <QElapsedTimer>

// Wraps the printer in Qt's namespace so that googletest finds it through argument-dependent
// lookup and prints a failing QString as text rather than as raw bytes.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << s.toStdString(); }
QT_END_NAMESPACE

namespace {

// Records every resource the document asks for.
class RecordingView : public richtext::HtmlView {
public:
    using HtmlView::HtmlView;
    // URLs in the order the document asked for them. The tests expect this list to stay empty.
    QList<QUrl> requested;

protected:
    // Records the URL before delegating to the base class, so a request shows up here even if the
    // base class refuses to load it.
    QVariant loadResource(int type, const QUrl& name) override {
        requested << name;
        return HtmlView::loadResource(type, name);
    }
};

// Sets styles for body, blockquote, pre and table. The blockquote border colour and the pre
// background are read back by the pixel and frame checks below, so changing them here means
// changing those checks too.
richtext::TagStyleSheet sheetWithEverything() {
    richtext::TagStyleSheet s;
    s["body"] = {.fontSize = 16, .color = QColor(Qt::black), .lineHeight = 1.5};
    s["blockquote"] = {.italic = true, .paddingLeft = 12, .borderLeftWidth = 4, .borderColor = QColor(0x64, 0xB5, 0xF6)};
    s["pre"] = {.background = QColor(0xF5, 0xF5, 0xF5), .paddingTop = 12, .borderWidth = 1, .borderColor = QColor(0xE0, 0xE0, 0xE0)};
    s["table"] = {.borderWidth = 1, .borderColor = QColor(0xE0, 0xE0, 0xE0)};
    return s;
}

// Walks every block and every fragment in it and collects each non-empty anchor href. A link whose
// text spans several formats yields one entry per fragment, so the equality check below also shows
// that a link arrives as a single fragment.
QStringList anchorsIn(const QTextDocument* doc) {
    QStringList hrefs;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (!it.fragment().charFormat().anchorHref().isEmpty()) hrefs << it.fragment().charFormat().anchorHref();
    return hrefs;
}

} // namespace

// Table-driven test: each case gives input and the exact expected output, so a change in attribute
// order or entity handling fails as well as a change in what is kept.
TEST(HtmlSanitizer, KeepsTheAllowListAndNothingElse) {
    struct Case {
        const char* name;
        const char* in;
        const char* out;
    };
    // Each expected string is compared whole. The first case shows that known markup comes back
    // byte for byte, except for the class the sanitizer derives from data-checked.
    const Case cases[] = {
        {"converter output passes unchanged",
         R"~(<h2 class="ql-indent-1">T</h2><p>a<br/>b</p><ol><li>x<ul><li data-checked="true">y</li></ul></li></ol><pre>c &lt; d</pre><p><sub><strong><em><s><u><code>z</code></u></s></em></strong></sub> <sup>2</sup> <a href="https://example.org/x?a=1&amp;b=2">l</a></p><blockquote>q</blockquote>)~",
         R"~(<h2 class="ql-indent-1">T</h2><p>a<br/>b</p><ol><li>x<ul><li data-checked="true" class="checked">y</li></ul></li></ol><pre>c &lt; d</pre><p><sub><strong><em><s><u><code>z</code></u></s></em></strong></sub> <sup>2</sup> <a href="https://example.org/x?a=1&amp;b=2">l</a></p><blockquote>q</blockquote>)~"},
        {"tables, div and span keep their table styles only",
         R"~(<div id="d" style="color:red"><span class="x">s</span><table style="border-collapse: collapse; width: 100%; position: fixed; background-image: url(http://evil/x.png)"><thead><tr><th style="padding: 10px; font-weight: bold" colspan="2" onclick="x()">h</th></tr></thead><tbody><tr><td rowspan="x" style="border: 1px solid #ccc">d</td></tr></tbody></table></div>)~",
         R"~(<div><span>s</span><table style="border-collapse: collapse; width: 100%" width="100%"><thead><tr><th style="padding: 10px; font-weight: bold" colspan="2">h</th></tr></thead><tbody><tr><td style="border: 1px solid #ccc">d</td></tr></tbody></table></div>)~"},
        {"scripts, styles and their content vanish",
         R"~(a<script>alert(1)</script>b<style>p{background:url(http://evil/)}</style>c<SCRIPT type="x">document.cookie</SCRIPT >d)~", "abcd"},
        {"frames, objects, forms, media and images vanish",
         R"~(<iframe src="http://evil/"><p>in</p></iframe><object data="x.swf"><param name="a"></object><embed src="y"><form action="http://evil/"><input name="q"><button>Go</button></form><img src="http://evil/x.png" onerror="alert(1)"><video src="v.mp4"></video><svg onload="alert(1)"><circle/></svg>ok)~",
         "ok"},
        {"event attributes and dangerous links are dropped",
         R"~(<p onclick="alert(1)" style="color:red" class="ql-indent-2 evil">x</p><a href="javascript:alert(1)" onmouseover="alert(2)">j</a><a href="java&#115;cript:alert(1)">k</a><a href=" JAVASCRIPT:alert(1)">l</a><a href="data:text/html,x">m</a><a href="mailto:a@b.c">n</a>)~",
         R"~(<p class="ql-indent-2">x</p><a>j</a><a>k</a><a>l</a><a>m</a><a href="mailto:a@b.c">n</a>)~"},
        {"page frame, comments and unknown tags are unwrapped",
         R"~(<!doctype html><html><head><title>t</title><meta http-equiv="refresh" content="0;url=http://evil/"><link rel="stylesheet" href="http://evil/s.css"><base href="http://evil/"></head><body><!-- <script>x</script> --><b>bold</b> <font color="red">f</font></body></html>)~",
         "bold f"},
        {"stray and unclosed tags are balanced; bare brackets and ampersands are text",
         R"~(</p><ul><li>a < b && c > d &copy; &#169;</ul><p>open)~", R"~(<ul><li>a &lt; b &amp;&amp; c &gt; d &copy; &#169;</li></ul><p>open</p>)~"},
        {"an unterminated script swallows the rest", R"~(safe<script>alert(1))~", "safe"},
    };
    // Each failure is labelled with the case name, so the failing row can be found without
    // counting.
    for (const Case& c : cases)
        EXPECT_EQ(richtext::sanitizeHtml(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.name;
}

// Feeds hostile markup through the view and checks that no load was attempted, which covers
// script, image, frame, style, link and background URLs.
TEST(HtmlView, HostileHtmlRendersInertAndFetchesNothing) {
    RecordingView view(sheetWithEverything());
    view.resize(500, 400);
    view.show();
    view.setContentHtml(QStringLiteral(
        R"~(<p>Lesson</p>)~"
        R"~(<script>document.write('<img src="http://evil.example/s.png">')</script>)~"
        R"~(<img src="http://evil.example/a.png"><img src="file:///etc/passwd"><img src="data:image/png;base64,AAAA">)~"
        R"~(<iframe src="http://evil.example/frame"></iframe>)~"
        R"~(<p style="background-image: url(http://evil.example/bg.png)" onclick="alert(1)">styled</p>)~"
        R"~(<table style="background-image: url(http://evil.example/t.png)" background="http://evil.example/t2.png"><tr><td background="http://evil.example/c.png">cell</td></tr></table>)~"
        R"~(<link rel="stylesheet" href="http://evil.example/s.css"><style>@import url(http://evil.example/i.css);</style>)~"
        R"~(<a href="javascript:alert(1)">js link</a> <a href="https://example.org/">web link</a>)~"));
    // Lets queued events run before painting, so any deferred load would already have happened.
    QTest::qWait(20);
    view.grab();  // lay out and paint everything

    // googletest only builds the streamed message when the check fails, so first() is called only
    // when the list is non-empty.
    EXPECT_TRUE(view.requested.isEmpty()) << view.requested.first().toString().toStdString();
    const QString text = view.toPlainText();
    EXPECT_TRUE(text.contains("Lesson"));
    EXPECT_TRUE(text.contains("cell"));
    EXPECT_FALSE(text.contains("document.write"));
    // The text of the @import rule in the style element must not leak into the visible text.
    EXPECT_FALSE(text.contains("import"));
    // Only the https link stays an anchor. The javascript link keeps its text ("js link") but
    // loses its href.
    EXPECT_EQ(anchorsIn(view.document()), QStringList{"https://example.org/"});
    // Nothing the document holds refers to an image.
    EXPECT_FALSE(view.document()->toHtml().contains("<img"));
}

// Uses no style sheet, since only link handling is checked here.
TEST(HtmlView, LinksAreShownButDoNotNavigate) {
    RecordingView view;
    view.resize(400, 200);
    view.show();
    view.setContentHtml(QStringLiteral(R"~(<p><a href="https://example.org/page">Open page</a></p>)~"));
    // The view must be exposed before a synthetic click, otherwise the viewport may not get the
    // event.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QSignalSpy clicked(&view, &QTextBrowser::anchorClicked);

    const QTextBlock block = view.document()->begin();
    QTextCursor cursor(block);
    // Two characters into the first block puts the cursor inside "Open page", which is the anchor
    // text.
    cursor.setPosition(block.position() + 2);
    // cursorRect is in viewport coordinates, which is what mouseClick on the viewport expects.
    const QPoint at = view.cursorRect(cursor).center();
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, at);

    // The click is reported once through anchorClicked, but the empty source() and the empty
    // request list show the view did not navigate or load.
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_TRUE(view.source().isEmpty());
    EXPECT_TRUE(view.requested.isEmpty());
    EXPECT_TRUE(view.toPlainText().contains("Open page"));
}

// The view is never shown; grab() still lays out and renders it into an image.
TEST(HtmlView, BlockQuoteBarAndCodeBoxAreDrawn) {
    richtext::HtmlView view(sheetWithEverything());
    view.resize(400, 300);
    view.setContentHtml(QStringLiteral("<blockquote>Quoted words here</blockquote><pre>code</pre>"));
    const QImage image = view.grab().toImage();
    const QTextBlock quote = view.document()->begin();
    // 4 px bar, then 12 px padding, then the text.
    const QPointF text = quote.layout()->position() + QPointF(quote.layout()->lineAt(0).x(), 0);
    // Samples at half the block's height, so the bar is hit whatever the font's line height is.
    const int y = int(text.y() + quote.layout()->boundingRect().height() / 2);
    // The bar spans from 16 to 12 px left of the text (4 px bar, then 12 px padding), so text.x −
    // 14 lands 2 px inside the bar. Logical points are scaled by the device pixel ratio to index
    // the image.
    EXPECT_EQ(image.pixelColor(QPoint(int(text.x()) - 14, y) * image.devicePixelRatio()), QColor(0x64, 0xB5, 0xF6));
    // text.x − 6 falls in the padding, which must not carry the bar colour. This shows the bar is
    // not just filling the whole margin.
    EXPECT_NE(image.pixelColor(QPoint(int(text.x()) - 6, y) * image.devicePixelRatio()), QColor(0x64, 0xB5, 0xF6));
    // The code block sits in its own box with the pre background.
    QTextFrame* frame = QTextCursor(view.document()->lastBlock().previous().isValid()
                                        ? view.document()->findBlock(view.toPlainText().indexOf("code"))
                                        : view.document()->lastBlock()).currentFrame();
    // A frame other than the root frame shows the pre block was put into a frame of its own.
    ASSERT_NE(frame, view.document()->rootFrame());
    EXPECT_EQ(frame->frameFormat().background().color(), QColor(0xF5, 0xF5, 0xF5));
}

namespace {
// Each level emits a table whose first cell holds cN and whose second cell holds the next level.
// For example, depth 2 gives
// <table><tr><td>c0</td><td><table><tr><td>c1</td><td>deepest</td></tr></table></td></tr></table>.
QString nestedTables(int depth) {
    QString html;
    for (int i = 0; i < depth; ++i) html += QStringLiteral("<table><tr><td>c%1</td><td>").arg(i);
    html += QStringLiteral("deepest");
    for (int i = 0; i < depth; ++i) html += QStringLiteral("</td></tr></table>");
    return html;
}

// Counts nesting by scanning every '<'. "<tag>" or "<tag " opens a level (the space covers
// attributes), and "</tag>" closes one; the running maximum is returned. Other tags are ignored,
// so "<table" does not match when tag is "td".
int maxDepthOf(const QString& html, const QString& tag) {
    int depth = 0, deepest = 0;
    for (qsizetype i = 0; (i = html.indexOf(QLatin1Char('<'), i)) >= 0; ++i) {
        if (html.mid(i + 1, tag.size() + 1) == tag + QLatin1Char('>') || html.mid(i + 1, tag.size() + 1) == tag + QLatin1Char(' '))
            deepest = std::max(deepest, ++depth);
        else if (html.mid(i + 1, tag.size() + 2) == QLatin1Char('/') + tag + QLatin1Char('>'))
            --depth;
    }
    return deepest;
}
} // namespace

TEST(HtmlSanitizer, NestingIsCappedAndTheTextKept) {
    // Tables deeper than three are flattened into their text.
    const QString tables = richtext::sanitizeHtml(nestedTables(20));
    // Exactly 3, not at most 3: the cap keeps the first three levels rather than dropping tables
    // altogether.
    EXPECT_EQ(maxDepthOf(tables, "table"), 3);
    QTextDocument doc;
    doc.setHtml(tables);
    const QString text = doc.toPlainText();
    // Every cell label c0..c19 must survive, so flattening keeps the text of the levels it
    // removes.
    for (int i = 0; i < 20; ++i) EXPECT_TRUE(text.contains(QStringLiteral("c%1").arg(i))) << i;
    EXPECT_TRUE(text.contains("deepest"));
    // The flattened cells close in order: the markup stays balanced.
    EXPECT_EQ(tables.count("<table"), tables.count("</table>"));
    EXPECT_EQ(tables.count("<td"), tables.count("</td>"));

    // Any element deeper than 32 is unwrapped; what follows it is unharmed.
    QString lists;
    for (int i = 0; i < 100; ++i) lists += QStringLiteral("<ul><li>");
    lists += QStringLiteral("x");
    for (int i = 0; i < 100; ++i) lists += QStringLiteral("</li></ul>");
    lists += QStringLiteral("<p>after</p>");
    const QString cleaned = richtext::sanitizeHtml(lists);
    // ul and li alternate, so their two maxima add up to the element depth, which must not exceed
    // 32.
    EXPECT_LE(maxDepthOf(cleaned, "ul") + maxDepthOf(cleaned, "li"), 32);
    // The text at the bottom of the removed depth is kept. Exactly 16 ul/li closing pairs follow
    // it, which is the 32 kept elements, and the following paragraph is untouched.
    EXPECT_TRUE(cleaned.endsWith("x" + QString("</li></ul>").repeated(16) + "<p>after</p>")) << cleaned.right(200).toStdString();
}

// Times showing 20 nested tables, to make sure the nesting cap keeps layout cost bounded.
TEST(HtmlView, ADeeplyNestedLessonRendersWithinAFrameBudget) {
    richtext::HtmlView view(sheetWithEverything());
    view.resize(600, 400);
    view.show();
    // A small warm-up render keeps one-off font and cache setup out of the timed part.
    view.setContentHtml(nestedTables(2));  // first paint: fonts and caches
    view.grab();
    QElapsedTimer timer;
    timer.start();
    view.setContentHtml(nestedTables(20));
    view.grab();  // lay out and paint
    // Unbounded, each level of nesting multiplies the layout time (fifteen
    // levels took 15 s, twenty over a minute); capped, it takes a few ms.
    EXPECT_LT(timer.elapsed(), 200) << "ms to show 20 nested tables";
    // The deepest text must still be shown, so the speed does not come from dropping content.
    EXPECT_TRUE(view.toPlainText().contains("deepest"));
}
