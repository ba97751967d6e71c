/*
 * Turns a lesson's Quill delta into HTML for display, and HTML back into a plain delta for
 * editing. _convertQuillToHtml takes one of three paths. If any op marked as code holds text with
 * markup, that pasted HTML becomes the lesson; otherwise richtext::deltaToHtml converts the whole
 * delta; if an exception is thrown, the plain text is rebuilt as paragraphs. _parseHtmlToQuill
 * strips all markup, so formatting does not survive the way back. previewStyleSheet (which has no
 * table rules) styles the preview; lessonStyleSheet styles the lesson view. Most steps print to
 * the console.
 */
#include "features/edtech_hub/lesson/lesson_rich_text.h"

#include "platform/base/console.h"
#include "platform/base/type_name.h"
#include "platform/richtext/delta_html.h"
#include "platform/richtext/rich_text_editor.h"

#include <QFontDatabase>
#include <QJsonDocument>
#include <QLabel>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <exception>
#include <memory>

using base::consolePrint;

namespace {

// Spells out a bool for the console lines.
QString yesNo(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

// A string insert is returned as it is, an embedded object as compact JSON, and anything else as
// an empty string.
QString insertText(const QJsonValue& insert) {
    if (insert.isString()) return insert.toString();
    if (insert.isObject()) return QString::fromUtf8(QJsonDocument(insert.toObject()).toJson(QJsonDocument::Compact));
    return QString();
}

// Ops without attributes print as "null".
QString attributesText(const QJsonValue& attributes) {
    if (attributes.isObject())
        return QString::fromUtf8(QJsonDocument(attributes.toObject()).toJson(QJsonDocument::Compact));
    return QStringLiteral("null");
}

// Counts "<table" without the closing bracket, so tables with attributes are counted too, unlike
// the exact "<table>" checks elsewhere.
QString tableCount(const QString& html) { return QString::number(html.count(QStringLiteral("<table"))); }

// Pasted HTML marked as inline code, stored as it is (minus a full page's
// frame), with table styling added.
QString rawHtmlLesson(const QString& extracted) {
    consolePrint(QStringLiteral("✅ DETECTED: HTML pasted in code block"));
    QString html = extracted.trimmed();
    consolePrint(QStringLiteral("HTML length before processing: %1").arg(html.size()));
    consolePrint(QStringLiteral("Tables before processing: ") + tableCount(html));

    // Only a lowercase "<!doctype html>" or an "<html" tag marks a full page; anything else is
    // kept as a fragment.
    if (html.contains(QLatin1String("<!doctype html>")) || html.contains(QLatin1String("<html"))) {
        // Looks for the bare "<body>" tag. A body tag with attributes is not found, and then the
        // whole page is kept.
        const qsizetype start = html.indexOf(QLatin1String("<body>"));
        const qsizetype end = html.indexOf(QLatin1String("</body>"));
        consolePrint(QStringLiteral("Body tag positions: start=%1, end=%2").arg(start).arg(end));
        if (start != -1 && end != -1 && start < end) {
            // Adding 6 skips the six characters of "<body>". For "<html><body>Hi</body></html>",
            // start is 6 and end is 14, so mid(12, 2) gives "Hi".
            html = html.mid(start + 6, end - start - 6).trimmed();
            consolePrint(QStringLiteral("✅ Extracted body content from full HTML document"));
        } else {
            consolePrint(QStringLiteral("⚠️ Could not find valid body tags, keeping full HTML"));
        }
        consolePrint(QStringLiteral("HTML length after body extraction: %1").arg(html.size()));
        consolePrint(QStringLiteral("Tables after body extraction: ") + tableCount(html));
    }

    // Styling is added only when a bare "<table>" is present. Only bare "<table>", "<td>" and
    // "<th>" tags are restyled; tags that already carry attributes stay as they are.
    if (html.contains(QLatin1String("<table>"))) {
        html.replace(QStringLiteral("<table>"),
                     QStringLiteral("<table style=\"border-collapse: collapse; width: 100%; margin: 16px 0; border: 1px solid #ddd;\">"));
        html.replace(QStringLiteral("<td>"),
                     QStringLiteral("<td style=\"border: 1px solid #ccc; padding: 10px; text-align: left;\">"));
        html.replace(QStringLiteral("<th>"),
                     QStringLiteral("<th style=\"border: 1px solid #ccc; padding: 10px; text-align: left; font-weight: bold; background-color: #f5f5f5;\">"));
        consolePrint(QStringLiteral("✅ Applied table styling AFTER body extraction"));
        consolePrint(QStringLiteral("HTML length after table styling: %1").arg(html.size()));
        consolePrint(QStringLiteral("Tables after table styling: ") + tableCount(html));
    }

    // Logs at most 300 characters from the first table.
    const qsizetype table = html.indexOf(QLatin1String("<table"));
    if (table >= 0) consolePrint(QStringLiteral("Table snippet: ") + html.mid(table, 300));
    return html;
}

QString convertedLesson(const QJsonArray& ops) {
    consolePrint(QStringLiteral("Converting normal Quill formatting to HTML"));
    QString html = richtext::deltaToHtml(ops);
    // Same bare-tag replacement as the pasted-HTML path, with lighter cell padding and no outer
    // border.
    if (html.contains(QLatin1String("<table>"))) {
        html.replace(QStringLiteral("<table>"),
                     QStringLiteral("<table style=\"border-collapse: collapse; width: 100%; margin: 16px 0;\">"));
        html.replace(QStringLiteral("<td>"), QStringLiteral("<td style=\"border: 1px solid #ccc; padding: 8px;\">"));
        html.replace(QStringLiteral("<th>"),
                     QStringLiteral("<th style=\"border: 1px solid #ccc; padding: 8px; font-weight: bold; background-color: #f2f2f2;\">"));
    }
    // Output with no "<p>" and no tag starting "<h" is wrapped in one paragraph: "plain" becomes
    // "<p>plain</p>". Blank output stays as it is.
    if (!html.contains(QLatin1String("<p>")) && !html.contains(QLatin1String("<h")) && !html.trimmed().isEmpty())
        html = QStringLiteral("<p>") + html + QStringLiteral("</p>");
    consolePrint(QStringLiteral("Converted HTML length: %1").arg(html.size()));
    return html;
}

// The document's plain text, as HTML, when conversion failed.
QString fallbackLesson(const QJsonArray& ops) {
    const QString text = richtext::plainTextOf(ops).trimmed();
    // No text gives an empty string, which the preview shows as its empty state.
    if (text.isEmpty()) return QString();
    // Text holding both '<' and '>' is taken as HTML. Here the body ends at the last "</body>",
    // while rawHtmlLesson uses the first.
    if (text.contains(QLatin1Char('<')) && text.contains(QLatin1Char('>'))) {
        consolePrint(QStringLiteral("⚠️ Fallback: Returning plain text as HTML"));
        const qsizetype start = text.indexOf(QLatin1String("<body>"));
        const qsizetype end = text.lastIndexOf(QLatin1String("</body>"));
        if (start != -1 && end > start) return text.mid(start + 6, end - start - 6).trimmed();
        return text;
    }
    QString html;
    // Each non-blank line becomes one paragraph; blank lines are dropped.
    for (const QString& line : text.split(QLatin1Char('\n')))
        if (!line.trimmed().isEmpty()) html += QStringLiteral("<p>") + line + QStringLiteral("</p>");
    return html;
}

QWidget* emptyPreview(QWidget* parent) {
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("lessonPreviewEmpty"));
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(16, 32, 16, 32);
    layout->setSpacing(8);

    // The icon font is looked up once and kept in a static. If the file cannot be added or reports
    // no family, the family name "Material Icons" is used instead.
    static const QString iconFamily = [] {
        const int id = QFontDatabase::addApplicationFont(
            QStringLiteral("/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf"));
        const QStringList families = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
        return families.isEmpty() ? QStringLiteral("Material Icons") : families.first();
    }();
    auto* icon = new QLabel(QString(QChar(0xef42)), box);  // article
    QFont iconFont(iconFamily);
    iconFont.setPixelSize(64);
    icon->setFont(iconFont);
    icon->setStyleSheet(QStringLiteral("color: #BDBDBD;"));
    auto* title = new QLabel(QStringLiteral("No content yet"), box);
    title->setStyleSheet(QStringLiteral("color: #757575; font-size: 18px; font-weight: 600;"));
    auto* hint = new QLabel(QStringLiteral("Start writing in the Edit tab"), box);
    hint->setStyleSheet(QStringLiteral("color: #9E9E9E; font-size: 14px;"));
    for (QLabel* label : {icon, title, hint}) {
        label->setAlignment(Qt::AlignCenter);
        layout->addWidget(label, 0, Qt::AlignHCenter);
    }
    return box;
}

} // namespace

QString LessonRichText::_convertQuillToHtml(const QJsonArray& deltaJson) {
    try {
        consolePrint(QStringLiteral("Delta JSON length: %1").arg(deltaJson.size()));
        // An empty delta, or one holding only the editor's single newline, counts as no content
        // and gives an empty string.
        if (deltaJson.isEmpty()
            || (deltaJson.size() == 1
                && deltaJson.first().toObject().value(QStringLiteral("insert")) == QJsonValue(QStringLiteral("\n"))))
            return QString();

        QString extracted;
        bool counted = false;
        // Gathers the text of every op whose attributes set code to true and whose string insert
        // contains both '<' and '>'; the pieces are joined in document order.
        for (const QJsonValue& item : deltaJson) {
            const QJsonObject op = item.toObject();
            const QJsonValue insert = op.value(QStringLiteral("insert"));
            const QJsonValue attributes = op.value(QStringLiteral("attributes"));
            const QString text = insertText(insert);
            consolePrint(QStringLiteral("Operation: ") + text);
            consolePrint(QStringLiteral("Attributes: ") + attributesText(attributes));
            consolePrint(QStringLiteral("Contains table: ") + yesNo(text.contains(QLatin1String("<table>"))));
            if (attributes.isObject() && attributes.toObject().value(QStringLiteral("code")) == QJsonValue(true)
                && insert.isString() && text.contains(QLatin1Char('<')) && text.contains(QLatin1Char('>'))) {
                extracted += text;
                counted = true;
                consolePrint(QStringLiteral("✅ Added to extractedHtml, length now: %1").arg(extracted.size()));
            }
        }
        consolePrint(QStringLiteral("Total extracted HTML length: %1").arg(extracted.size()));
        consolePrint(QStringLiteral("Extracted HTML contains table: ") + yesNo(extracted.contains(QLatin1String("<table>"))));
        if (!extracted.isEmpty()) {
            consolePrint(QStringLiteral("\n=== RAW EXTRACTED HTML (first 1000 chars) ==="));
            consolePrint(extracted.left(1000));
            consolePrint(QStringLiteral("=== END RAW EXTRACTED HTML ===\n"));
            const qsizetype table = extracted.indexOf(QLatin1String("<table>"));
            if (table >= 0) {
                consolePrint(QStringLiteral("Found <table> at position: %1").arg(table));
                consolePrint(QStringLiteral("Context around table: ") + extracted.mid(table, 200));
            } else {
                consolePrint(QStringLiteral("⚠️ WARNING: No <table> tag found in extracted HTML!"));
                if (extracted.toLower().contains(QLatin1String("table"))) {
                    consolePrint(QStringLiteral("Found word \"table\" in HTML, checking variants..."));
                    consolePrint(QStringLiteral("Contains <TABLE>: ") + yesNo(extracted.contains(QLatin1String("<TABLE>"))));
                    consolePrint(QStringLiteral("Contains < table>: ") + yesNo(extracted.contains(QLatin1String("< table>"))));
                }
            }
        }
        // With pasted HTML found, it alone becomes the lesson, and ops not marked as code are left
        // out.
        if (counted && !extracted.isEmpty()) return rawHtmlLesson(extracted);
        return convertedLesson(deltaJson);
    } catch (const std::exception& e) {
        consolePrint(QStringLiteral("❌ Error converting Quill to HTML: ") + QString::fromUtf8(e.what()));
        // No call stack is kept for C++ exceptions; the error's type says where it came from.
        consolePrint(QStringLiteral("Stack trace: ") + base::typeName(e));
        return fallbackLesson(deltaJson);
    }
}

QString LessonRichText::_convertQuillToHtml(const richtext::Delta& document) {
    // Both overloads end in the JSON version, so the empty check and path choice apply to each.
    return _convertQuillToHtml(document.toJson());
}

QString LessonRichText::_convertQuillToHtml(const richtext::RichTextEditor& editor) {
    return _convertQuillToHtml(editor.document());
}

richtext::Delta LessonRichText::_parseHtmlToQuill(const QString& html) {
    // Empty HTML gives a delta holding a single newline, which _convertQuillToHtml turns back into
    // an empty string.
    if (html.isEmpty()) return richtext::Delta().insert(QStringLiteral("\n"));
    // The patterns are compiled once and reused on later calls.
    static const QRegularExpression lineBreak(QStringLiteral("<br\\s*/?>"));
    static const QRegularExpression headingStart(QStringLiteral("<h[1-6]>"));
    static const QRegularExpression headingEnd(QStringLiteral("</h[1-6]>"));
    static const QRegularExpression anyTag(QStringLiteral("<[^>]*>"));
    QString text = html;
    // Line breaks and closing block tags become newlines before anyTag strips the rest.
    // "<p>a<br>b</p><ul><li>x</li></ul>" becomes "a\nb\n• x" after trimming, and then the final
    // newline is added.
    text.replace(lineBreak, QStringLiteral("\n"));
    text.replace(QStringLiteral("<p>"), QString()).replace(QStringLiteral("</p>"), QStringLiteral("\n"));
    for (const char* tag : {"<strong>", "</strong>", "<em>", "</em>", "<u>", "</u>"})
        text.replace(QLatin1String(tag), QString());
    text.replace(headingStart, QString()).replace(headingEnd, QStringLiteral("\n"));
    text.replace(QStringLiteral("<li>"), QStringLiteral("• ")).replace(QStringLiteral("</li>"), QStringLiteral("\n"));
    text.replace(anyTag, QString());
    // A non-breaking space entity turns into an ordinary space.
    text.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "));
    // The editor shows text, not markup: "&lt;" reopens as "<" (saving
    // escapes it again, so a stored lesson keeps its form).
    text = richtext::decodeHtmlEntities(text).trimmed();

    richtext::Delta document;
    // When nothing is left, the delta holds only the trailing newline.
    if (!text.isEmpty()) document.insert(text);
    document.insert(QStringLiteral("\n"));
    return document;
}

QWidget* LessonRichText::_buildHtmlPreview(const richtext::Delta& document, QWidget* parent) {
    const QString html = _convertQuillToHtml(document);
    // Blank HTML shows the empty-state widget instead of a view.
    if (html.trimmed().isEmpty()) return emptyPreview(parent);
    auto* view = new richtext::HtmlView(previewStyleSheet(), parent);
    view->setObjectName(QStringLiteral("lessonPreview"));
    view->setContentHtml(html);
    // The view is sized to its content.
    view->setFitToContent(true);
    return view;
}

QWidget* LessonRichText::_buildHtmlPreview(const richtext::RichTextEditor& editor, QWidget* parent) {
    return _buildHtmlPreview(editor.document(), parent);
}

// Has no rules for table, thead, tbody or blockquote, unlike lessonStyleSheet.
richtext::TagStyleSheet LessonRichText::previewStyleSheet() {
    const QColor text(0, 0, 0, 222);  // black at 87 %
    richtext::TagStyleSheet s;
    s[QStringLiteral("body")] = {.fontSize = 16, .color = text, .lineHeight = 1.6,
                                 .marginTop = 0, .marginRight = 0, .marginBottom = 0, .marginLeft = 0,
                                 .paddingTop = 0, .paddingRight = 0, .paddingBottom = 0, .paddingLeft = 0};
    s[QStringLiteral("p")] = {.marginTop = 0, .marginBottom = 12};
    s[QStringLiteral("h1")] = {.fontSize = 22, .fontWeight = 700, .color = text, .marginTop = 16, .marginBottom = 8};
    s[QStringLiteral("h2")] = {.fontSize = 20, .fontWeight = 700, .color = text, .marginTop = 12, .marginBottom = 6};
    s[QStringLiteral("h3")] = {.fontSize = 18, .fontWeight = 700, .color = text, .marginTop = 10, .marginBottom = 4};
    s[QStringLiteral("li")] = {.marginBottom = 8, .paddingLeft = 8};
    s[QStringLiteral("ul")] = {.marginTop = 8, .marginBottom = 8};
    // Copies the ul rule set on the line above, so ul must be set first.
    s[QStringLiteral("ol")] = s[QStringLiteral("ul")];
    s[QStringLiteral("code")] = {.fontSize = 14, .fontFamily = QStringLiteral("monospace"),
                                 .background = QColor(0xEE, 0xEE, 0xEE),
                                 .paddingTop = 2, .paddingRight = 4, .paddingBottom = 2, .paddingLeft = 4};
    s[QStringLiteral("pre")] = {.background = QColor(0xF5, 0xF5, 0xF5), .marginTop = 12, .marginBottom = 12,
                                .paddingTop = 12, .paddingRight = 12, .paddingBottom = 12, .paddingLeft = 12,
                                .borderWidth = 1, .borderColor = QColor(0xE0, 0xE0, 0xE0)};
    s[QStringLiteral("strong")] = {.fontWeight = 700};
    s[QStringLiteral("em")] = {.italic = true};
    s[QStringLiteral("u")] = {.underline = true};
    return s;
}

// Adds rules for tables, their rows, heads and bodies, and blockquotes, none of which the preview
// sheet has.
richtext::TagStyleSheet LessonRichText::lessonStyleSheet() {
    const QColor text = QColor::fromRgba(0xDD000000);
    const QColor rule = QColor::fromRgba(0xFFE0E0E0);
    const Qt::Alignment cell = Qt::AlignLeft | Qt::AlignVCenter;
    richtext::TagStyleSheet s;
    s[QStringLiteral("body")] = {.fontSize = 16, .color = text, .lineHeight = 1.6,
                                 .marginTop = 0, .marginRight = 0, .marginBottom = 0, .marginLeft = 0,
                                 .paddingTop = 0, .paddingRight = 0, .paddingBottom = 0, .paddingLeft = 0};
    s[QStringLiteral("p")] = {.marginTop = 0, .marginRight = 0, .marginBottom = 12, .marginLeft = 0};
    s[QStringLiteral("h1")] = {.fontSize = 24, .fontWeight = 700, .color = text, .marginTop = 16, .marginBottom = 8};
    s[QStringLiteral("h2")] = {.fontSize = 20, .fontWeight = 700, .color = text, .marginTop = 14, .marginBottom = 6};
    s[QStringLiteral("h3")] = {.fontSize = 18, .fontWeight = 700, .color = text, .marginTop = 12, .marginBottom = 4};
    s[QStringLiteral("table")] = {.background = QColor(Qt::white), .marginTop = 12, .marginBottom = 12,
                                  .borderWidth = 1, .borderColor = rule};
    s[QStringLiteral("tr")] = {.borderWidth = 1, .borderColor = rule};
    s[QStringLiteral("th")] = {.fontWeight = 700, .background = QColor::fromRgba(0xFFF5F5F5),
                               .paddingTop = 10, .paddingRight = 10, .paddingBottom = 10, .paddingLeft = 10,
                               .borderWidth = 1, .borderColor = rule, .alignment = cell};
    s[QStringLiteral("td")] = {.paddingTop = 10, .paddingRight = 10, .paddingBottom = 10, .paddingLeft = 10,
                               .borderWidth = 1, .borderColor = rule, .alignment = cell};
    s[QStringLiteral("thead")] = {.background = QColor::fromRgba(0xFFEEEEEE)};
    s[QStringLiteral("tbody")] = {.background = QColor(Qt::white)};
    s[QStringLiteral("ul")] = {.marginTop = 8, .marginBottom = 8, .paddingLeft = 20};
    // Copies the ul rule above, so the order of these two lines matters.
    s[QStringLiteral("ol")] = s[QStringLiteral("ul")];
    s[QStringLiteral("li")] = {.marginBottom = 8, .paddingBottom = 6};
    s[QStringLiteral("blockquote")] = {.italic = true, .color = QColor::fromRgba(0xFF616161),
                                       .marginTop = 12, .marginBottom = 12, .paddingLeft = 12,
                                       .borderLeftWidth = 4, .borderColor = QColor::fromRgba(0xFF64B5F6)};
    s[QStringLiteral("code")] = {.fontSize = 14, .fontFamily = QStringLiteral("monospace"),
                                 .background = QColor::fromRgba(0xFFEEEEEE),
                                 .paddingTop = 2, .paddingRight = 4, .paddingBottom = 2, .paddingLeft = 4};
    s[QStringLiteral("pre")] = {.fontFamily = QStringLiteral("monospace"), .background = QColor::fromRgba(0xFFF5F5F5),
                                .marginTop = 12, .marginBottom = 12,
                                .paddingTop = 12, .paddingRight = 12, .paddingBottom = 12, .paddingLeft = 12,
                                .borderWidth = 1, .borderColor = rule};
    s[QStringLiteral("strong")] = {.fontWeight = 700};
    s[QStringLiteral("em")] = {.italic = true};
    s[QStringLiteral("u")] = {.underline = true};
    return s;
}

// The HTML is shown as given; no conversion runs here.
richtext::HtmlView* LessonRichText::buildLessonView(const QString& html, QWidget* parent) {
    auto* view = new richtext::HtmlView(lessonStyleSheet(), parent);
    view->setObjectName(QStringLiteral("lessonNotes"));
    view->setContentHtml(html);
    view->setFitToContent(true);
    return view;
}
