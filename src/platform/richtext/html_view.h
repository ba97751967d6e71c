#pragma once
// A read-only view of untrusted HTML with per-tag styles.
//
// The HTML is first cleaned by sanitizeHtml (allow-list), so scripts,
// styles, frames, objects, forms and images never reach the document. The
// view fetches nothing: loadResource answers every request with nothing,
// and links are shown but do not navigate (anchorClicked is still emitted,
// for a caller that wants to do something on purpose).
//
// Styles come from a TagStyleSheet: one TagStyle per tag name. What Qt's
// rich-text CSS can express is given to the document as its default style
// sheet; the rest is applied to the built document: the body's font, colour
// and line height, list indentation (ul/ol left padding), code blocks as
// framed boxes (pre background, border, padding), table frames, header-row
// backgrounds and row borders, and the left bar of block quotes.

#include <QColor>
#include <QMap>
#include <QString>
#include <QTextBrowser>

#include <optional>

namespace richtext {

struct TagStyle {
    std::optional<qreal> fontSize{};        // logical pixels
    std::optional<int> fontWeight{};        // 400 normal, 700 bold
    std::optional<bool> italic{};
    std::optional<bool> underline{};
    std::optional<QString> fontFamily{};
    std::optional<QColor> color{};
    std::optional<QColor> background{};
    std::optional<qreal> lineHeight{};      // a factor: 1.6 is 160 % of the line
    std::optional<qreal> marginTop{}, marginRight{}, marginBottom{}, marginLeft{};
    std::optional<qreal> paddingTop{}, paddingRight{}, paddingBottom{}, paddingLeft{};
    std::optional<qreal> borderWidth{};     // all sides
    std::optional<qreal> borderLeftWidth{}; // the left side only (block quotes)
    std::optional<QColor> borderColor{};
    std::optional<Qt::Alignment> alignment{};
};

// Tag name (lower case: "body", "p", "h1", "code", "table", ...) to style.
using TagStyleSheet = QMap<QString, TagStyle>;

class HtmlView : public QTextBrowser {
    Q_OBJECT
public:
    explicit HtmlView(TagStyleSheet sheet = {}, QWidget* parent = nullptr);

    void setTagStyleSheet(const TagStyleSheet& sheet);
    const TagStyleSheet& tagStyleSheet() const { return m_sheet; }

    // Cleans and shows `html`.
    void setContentHtml(const QString& html);
    // The HTML last given to setContentHtml, as given.
    QString contentHtml() const { return m_html; }

    // When on, the view is exactly as high as its document and never
    // scrolls itself, for use inside a scrolling page.
    void setFitToContent(bool fit);

    // The part of the sheet handed to Qt as CSS.
    static QString cssFor(const TagStyleSheet& sheet);

protected:
    QVariant loadResource(int type, const QUrl& name) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void render();
    void applyBody();
    void frameCodeBlocks();
    void styleTables();
    void applyLineHeight();
    void updateFittedHeight();

    TagStyleSheet m_sheet;
    QString m_html;
    bool m_fit = false;
};

} // namespace richtext
