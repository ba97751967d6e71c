/*
 * Builds a rich-text editor on a QTextEdit that converts between its QTextDocument and a Delta,
 * which is a run of text inserts with inline attributes where every line is closed by a "\n"
 * insert carrying the line attributes. Toolbar actions go through trigger to helpers that rewrite
 * block formats with setLine or setListItem, and after each structural edit normaliseLists
 * regroups list blocks into QTextLists by indent and family. The document keeps only semantic
 * formats: heading level, the code-block property, list markers and inline properties. BlockLook
 * adds heading sizes and monospace only at display time, so document() never sees them. An event
 * filter on the edit and its viewport reworks Backspace and Enter on formatted lines and toggles
 * check boxes on click, while the search bar keeps match ranges and a current index that
 * stepSearch walks.
 */
#include "platform/richtext/rich_text_editor.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QSyntaxHighlighter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextList>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace richtext {

namespace {

// Custom format properties that mark inline-code spans (char formats) and code-block lines (block
// formats); document() reads these flags rather than the font to emit "code" and "code-block".
constexpr int kInlineCode = QTextFormat::UserProperty + 1;
constexpr int kCodeBlock = QTextFormat::UserProperty + 2;
// Upper bound for logical indent in setDocument and changeIndent; qBound turns an indent of 11
// into 8, and a negative one into 0.
constexpr int kMaxIndent = 8;

const QColor kInlineCodeBackground(0xEE, 0xEE, 0xEE);
const QColor kCodeBlockBackground(0xF5, 0xF5, 0xF5);

// The font is registered once on the first call through the function-local static; if registration
// fails (id < 0) or yields no families, a fixed fallback family name is used instead.
QString iconFontFamily() {
    static const QString family = [] {
        const int id = QFontDatabase::addApplicationFont(
            QStringLiteral("/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf"));
        const QStringList families = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
        return families.isEmpty() ? QStringLiteral("Material Icons") : families.first();
    }();
    return family;
}

// A toolbar icon drawn from a glyph: an icon-font code point, or short text.
QIcon glyphIcon(const QString& glyph, bool iconFont) {
    QIcon icon;
    // Draws 3 modes × 2 states, giving 6 pixmaps; a 48×48 pixmap at device pixel ratio 2 is 24×24
    // logical pixels, matching the drawText rectangle and the toolbar's icon size.
    for (const auto& [mode, colour] : {std::pair{QIcon::Normal, QColor(0x42, 0x42, 0x42)},
                                       std::pair{QIcon::Disabled, QColor(0xBD, 0xBD, 0xBD)},
                                       std::pair{QIcon::Active, QColor(0x1E, 0x88, 0xE5)}}) {
        for (const QIcon::State state : {QIcon::Off, QIcon::On}) {
            QPixmap pm(48, 48);
            pm.setDevicePixelRatio(2.0);
            pm.fill(Qt::transparent);
            QPainter p(&pm);
            p.setRenderHint(QPainter::TextAntialiasing);
            QFont font;
            if (iconFont) {
                font = QFont(iconFontFamily());
                font.setPixelSize(20);
            } else {
                // Text glyphs of more than one character, such as "H1", get 13 px so they fit the
                // 24 px box; a single letter such as "N" gets 15 px.
                font.setPixelSize(glyph.size() > 1 ? 13 : 15);
                font.setBold(true);
            }
            p.setFont(font);
            // Only the checked state in Normal mode gets a darker blue so checked buttons stand
            // out; Disabled and Active use the same colour for both states.
            p.setPen(state == QIcon::On && mode == QIcon::Normal ? QColor(0x15, 0x65, 0xC0) : colour);
            p.drawText(QRectF(0, 0, 24, 24), Qt::AlignCenter, glyph);
            p.end();
            icon.addPixmap(pm, mode, state);
        }
    }
    return icon;
}

// Returns an empty string for a block outside any list, "ordered" for the numbered styles, and
// otherwise "check" or "bullet" depending on whether the block carries a marker. A check list is
// therefore a bullet-styled list whose blocks have a marker.
QString listFamily(const QTextBlock& block) {
    const QTextList* list = block.textList();
    if (!list) return {};
    switch (list->format().style()) {
    case QTextListFormat::ListDecimal:
    case QTextListFormat::ListLowerAlpha:
    case QTextListFormat::ListUpperAlpha:
    case QTextListFormat::ListLowerRoman:
    case QTextListFormat::ListUpperRoman:
        return QStringLiteral("ordered");
    default:
        return block.blockFormat().marker() != QTextBlockFormat::MarkerType::NoMarker
            ? QStringLiteral("check") : QStringLiteral("bullet");
    }
}

// Splits the "check" family into "checked" or "unchecked" for Delta output; the other families
// pass through unchanged.
QString listKind(const QTextBlock& block) {
    const QString family = listFamily(block);
    if (family != QLatin1String("check")) return family;
    return block.blockFormat().marker() == QTextBlockFormat::MarkerType::Checked
        ? QStringLiteral("checked") : QStringLiteral("unchecked");
}

// setListItem stores a list's indent as logical indent + 1, so this subtracts it again: a list at
// indent 3 is logical 2. qMax keeps a list at indent 0 from giving -1. Plain blocks use their
// block indent directly.
int logicalIndent(const QTextBlock& block) {
    if (const QTextList* list = block.textList()) return qMax(0, list->format().indent() - 1);
    return block.blockFormat().indent();
}

bool isCodeBlock(const QTextBlock& block) { return block.blockFormat().boolProperty(kCodeBlock); }

// The style cycles with depth. Ordered lists go decimal at 0, lower alpha at 1, lower roman at 2
// and decimal again at 3. Bullet and check kinds go disc, circle, square.
QTextListFormat::Style listStyle(const QString& kind, int indent) {
    if (kind == QLatin1String("ordered")) {
        static const QTextListFormat::Style styles[] = {QTextListFormat::ListDecimal, QTextListFormat::ListLowerAlpha,
                                                        QTextListFormat::ListLowerRoman};
        return styles[indent % 3];
    }
    static const QTextListFormat::Style styles[] = {QTextListFormat::ListDisc, QTextListFormat::ListCircle,
                                                    QTextListFormat::ListSquare};
    return styles[indent % 3];
}

// Removes a block from its list without the indent Qt adds on removal.
void leaveList(const QTextBlock& block) {
    // The block format is read again after remove so that the reset to 0 overrides what the
    // removal wrote; callers then set the indent they want.
    if (QTextList* list = block.textList()) {
        list->remove(block);
        QTextCursor c(block);
        QTextBlockFormat f = block.blockFormat();
        f.setIndent(0);
        c.setBlockFormat(f);
    }
}

// Makes a block a plain line, a heading (level > 0) or a code-block line.
void setLine(const QTextBlock& block, int heading, int indent, bool code) {
    // Leaving the list first means the result is never a list item, whatever the block was before.
    leaveList(block);
    QTextCursor c(block);
    QTextBlockFormat f = block.blockFormat();
    f.setHeadingLevel(heading);
    // Code lines always get indent 0, whatever indent is passed.
    f.setIndent(code ? 0 : indent);
    f.setMarker(QTextBlockFormat::MarkerType::NoMarker);
    f.setProperty(kCodeBlock, code);
    f.setNonBreakableLines(code);
    if (code) f.setBackground(kCodeBlockBackground);
    else f.clearBackground();
    // Headings get 8 px above and 4 px below; every other line gets zero, so turning a heading off
    // also removes its spacing.
    f.setTopMargin(heading > 0 ? 8 : 0);
    f.setBottomMargin(heading > 0 ? 4 : 0);
    c.setBlockFormat(f);
    // Clearing the char formats across the whole line drops bold, links and inline code, matching
    // document(), which writes code-block text with no inline attributes.
    if (code) {
        // Code-block lines carry no inline formats.
        c.movePosition(QTextCursor::StartOfBlock);
        c.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        c.setCharFormat(QTextCharFormat());
    }
}

// Makes a block a list item; neighbouring lists are joined by normaliseLists.
void setListItem(const QTextBlock& block, const QString& kind, int indent) {
    // Resets every line-level format (heading, code flag, background, margins) so a list item
    // never carries them. The marker is set only for "checked" and "unchecked", which is what
    // listFamily relies on to tell check items from bullets. Each call creates a new one-item
    // list, which normaliseLists later merges.
    leaveList(block);
    QTextCursor c(block);
    QTextBlockFormat f = block.blockFormat();
    f.setHeadingLevel(0);
    f.setIndent(0);
    f.setProperty(kCodeBlock, false);
    f.setNonBreakableLines(false);
    f.clearBackground();
    f.setTopMargin(0);
    f.setBottomMargin(0);
    f.setMarker(kind == QLatin1String("checked") ? QTextBlockFormat::MarkerType::Checked
                : kind == QLatin1String("unchecked") ? QTextBlockFormat::MarkerType::Unchecked
                                                     : QTextBlockFormat::MarkerType::NoMarker);
    c.setBlockFormat(f);
    QTextListFormat lf;
    lf.setStyle(listStyle(kind, indent));
    // Stored as indent + 1; logicalIndent undoes this.
    lf.setIndent(indent + 1);
    c.createList(lf);
}

// Consecutive list lines of one kind and indent belong to one QTextList;
// a list continues past deeper items and ends at any other line.
void normaliseLists(QTextDocument* doc) {
    // Maps each list indent to the list currently open at that depth, together with the family it
    // holds.
    struct Open { QString family; QTextList* list; };
    QMap<int, Open> open;
    // Example: bullet at 1, bullet at 2, bullet at 1. At the third block, the entry for 2 is
    // dropped, the entry for 1 is found with the same family, and the block joins the first list.
    // An ordered item at 1 after a bullet at 1 finds a different family, so it keeps its own list
    // and replaces that entry.
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        QTextList* own = b.textList();
        // Any line that is not a list item closes every open list.
        if (!own) { open.clear(); continue; }
        const QString family = listFamily(b);
        const int indent = own->format().indent();
        while (!open.isEmpty() && open.lastKey() > indent) open.remove(open.lastKey());
        const auto it = open.find(indent);
        if (it != open.end() && it->family == family) {
            // add moves the block into the open list, taking it out of the one-item list it had.
            if (own != it->list) it->list->add(b);
            continue;
        }
        // itemNumber > 0 means the block sits mid-list in a list that no entry in the map
        // continues. This happens, for example, after a plain line interrupted it. Without a new
        // list, numbering would carry on from the earlier items.
        if (own->itemNumber(b) > 0) {
            // The block's list started earlier but was interrupted: start anew.
            QTextCursor c(b);
            own = c.createList(own->format());
        }
        open.insert(indent, Open{family, own});
    }
}

// Only attributes that are on get inserted, so plain text yields an empty object. Any weight at or
// above Bold counts as bold, and a link needs an anchor with a non-empty href.
QJsonObject inlineAttributes(const QTextCharFormat& f) {
    QJsonObject a;
    if (f.fontWeight() >= QFont::Bold) a.insert(QStringLiteral("bold"), true);
    if (f.fontItalic()) a.insert(QStringLiteral("italic"), true);
    if (f.fontUnderline()) a.insert(QStringLiteral("underline"), true);
    if (f.fontStrikeOut()) a.insert(QStringLiteral("strike"), true);
    if (f.boolProperty(kInlineCode)) a.insert(QStringLiteral("code"), true);
    if (f.verticalAlignment() == QTextCharFormat::AlignSubScript) a.insert(QStringLiteral("script"), QStringLiteral("sub"));
    if (f.verticalAlignment() == QTextCharFormat::AlignSuperScript) a.insert(QStringLiteral("script"), QStringLiteral("super"));
    if (f.isAnchor() && !f.anchorHref().isEmpty()) a.insert(QStringLiteral("link"), f.anchorHref());
    return a;
}

// Turning code off restores the document's default families, using family() when families() is
// empty, and removes the grey background with NoBrush.
void setInlineCode(QTextCharFormat& f, bool on, const QFont& base) {
    f.setProperty(kInlineCode, on);
    if (on) {
        f.setFontFamilies({QStringLiteral("monospace")});
        f.setBackground(kInlineCodeBackground);
    } else {
        f.setFontFamilies(base.families().isEmpty() ? QStringList{base.family()} : base.families());
        f.setBackground(Qt::NoBrush);
    }
}

// Inverse of inlineAttributes. Any non-empty "script" other than "sub" becomes superscript. Links
// get a fixed blue foreground that inlineAttributes does not read back, so the colour never
// reaches the Delta.
QTextCharFormat charFormatFor(const QJsonObject& a, const QFont& base) {
    QTextCharFormat f;
    if (a.value(QStringLiteral("bold")).toBool()) f.setFontWeight(QFont::Bold);
    if (a.value(QStringLiteral("italic")).toBool()) f.setFontItalic(true);
    if (a.value(QStringLiteral("underline")).toBool()) f.setFontUnderline(true);
    if (a.value(QStringLiteral("strike")).toBool()) f.setFontStrikeOut(true);
    if (a.value(QStringLiteral("code")).toBool()) setInlineCode(f, true, base);
    const QString script = a.value(QStringLiteral("script")).toString();
    if (script == QLatin1String("sub")) f.setVerticalAlignment(QTextCharFormat::AlignSubScript);
    else if (!script.isEmpty()) f.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
    const QString link = a.value(QStringLiteral("link")).toString();
    if (!link.isEmpty()) {
        f.setAnchor(true);
        f.setAnchorHref(link);
        f.setForeground(QColor(0x1E, 0x88, 0xE5));
    }
    return f;
}

// Accepts a number or a numeric string: "3" and 3 both give 3. A missing key or a non-numeric
// string gives 0.
int attributeInt(const QJsonObject& a, const QString& key) {
    const QJsonValue v = a.value(key);
    return v.isString() ? v.toString().toInt() : v.toInt();
}

// Draws headings and code blocks; the document's own formats stay semantic.
class BlockLook : public QSyntaxHighlighter {
public:
    using QSyntaxHighlighter::QSyntaxHighlighter;

protected:
    // Formats set here affect layout only and are not stored in the document's char formats, so
    // heading sizes and code fonts never leak into document(). A level of 2 picks 22 px.
    // FontPropertiesSpecifiedOnly overrides only size and weight, keeping the text's own italic,
    // underline and so on.
    void highlightBlock(const QString& text) override {
        const QTextBlock block = currentBlock();
        const int level = block.blockFormat().headingLevel();
        if (level > 0) {
            static const int sizes[] = {24, 22, 20, 18, 16, 15};
            QTextCharFormat f;
            QFont font;
            font.setPixelSize(sizes[qBound(1, level, 6) - 1]);
            font.setBold(true);
            f.setFont(font, QTextCharFormat::FontPropertiesSpecifiedOnly);
            setFormat(0, static_cast<int>(text.size()), f);
        } else if (isCodeBlock(block)) {
            QTextCharFormat f;
            f.setFontFamilies({QStringLiteral("monospace")});
            f.setFontFixedPitch(true);
            setFormat(0, static_cast<int>(text.size()), f);
        }
    }
};

} // namespace

// Rich-text pastes arrive as plain text, and Tab inserts a tab instead of moving focus. BlockLook
// is owned by the document. Key presses are filtered on the edit and mouse presses on its
// viewport, which is where they arrive.
RichTextEditor::RichTextEditor(QWidget* parent, const QLocale& locale)
    : QWidget(parent), m_texts(EditorTexts::forLocale(locale)) {
    m_toolbar = new QToolBar(this);
    m_toolbar->setIconSize(QSize(24, 24));
    m_toolbar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_edit = new QTextEdit(this);
    m_edit->setAcceptRichText(false);
    m_edit->setTabChangesFocus(false);
    m_edit->document()->setDocumentMargin(12);
    new BlockLook(m_edit->document());
    m_edit->installEventFilter(this);
    m_edit->viewport()->installEventFilter(this);

    // Must come before the undo/redo connections and updateToolbarState, which look actions up in
    // m_actions; the search bar must exist before it is added to the layout.
    buildToolbar();
    buildSearchBar();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_toolbar);
    layout->addWidget(m_searchBar);
    layout->addWidget(m_edit, 1);

    connect(m_edit, &QTextEdit::cursorPositionChanged, this, &RichTextEditor::updateToolbarState);
    connect(m_edit, &QTextEdit::currentCharFormatChanged, this, &RichTextEditor::updateToolbarState);
    // Re-runs the search on every edit so the stored match positions and highlights follow the
    // text.
    connect(m_edit, &QTextEdit::textChanged, this, [this] {
        if (m_searchBar->isVisible()) runSearch();
        emit documentChanged();
    });
    // Keeps the Undo and Redo buttons in step with the document's stacks from here on.
    connect(m_edit->document(), &QTextDocument::undoAvailable, m_actions.value(Action::Undo), &QAction::setEnabled);
    connect(m_edit->document(), &QTextDocument::redoAvailable, m_actions.value(Action::Redo), &QAction::setEnabled);
    updateToolbarState();
}

void RichTextEditor::buildToolbar() {
    struct Item { Action id; QString glyph; bool iconFont; QString tip; bool checkable; };
    // One inner list per toolbar group; iconFont tells glyphIcon whether the glyph is an icon-font
    // code point or plain text.
    const QList<QList<Item>> groups = {
        {{Action::Undo, QString(QChar(0xe166)), true, m_texts.undo, false},
         {Action::Redo, QString(QChar(0xe15a)), true, m_texts.redo, false},
         {Action::Bold, QString(QChar(0xe238)), true, m_texts.bold, true},
         {Action::Italic, QString(QChar(0xe23f)), true, m_texts.italic, true},
         {Action::Underline, QString(QChar(0xe249)), true, m_texts.underline, true},
         {Action::InlineCode, QString(QChar(0xe86f)), true, m_texts.inlineCode, true},
         {Action::Subscript, QString(QChar(0xf111)), true, m_texts.subscript, true},
         {Action::Superscript, QString(QChar(0xf112)), true, m_texts.superscript, true},
         {Action::ClearFormat, QString(QChar(0xe239)), true, m_texts.clearFormat, false}},
        {{Action::Normal, QStringLiteral("N"), false, m_texts.normal, true},
         {Action::Heading1, QStringLiteral("H1"), false, m_texts.heading1, true},
         {Action::Heading2, QStringLiteral("H2"), false, m_texts.heading2, true},
         {Action::Heading3, QStringLiteral("H3"), false, m_texts.heading3, true}},
        {{Action::NumberedList, QString(QChar(0xe242)), true, m_texts.numberedList, true},
         {Action::BulletList, QString(QChar(0xe241)), true, m_texts.bulletList, true},
         {Action::CheckList, QString(QChar(0xe6b1)), true, m_texts.checkList, true},
         {Action::CodeBlock, QString(QChar(0xead3)), true, m_texts.codeBlock, true}},
        {{Action::IncreaseIndent, QString(QChar(0xe23e)), true, m_texts.increaseIndent, false},
         {Action::DecreaseIndent, QString(QChar(0xe23d)), true, m_texts.decreaseIndent, false}},
        {{Action::Search, QString(QChar(0xe8b6)), true, m_texts.search, true}},
    };
    for (qsizetype g = 0; g < groups.size(); ++g) {
        // A separator goes between groups, but not before the first.
        if (g > 0) m_toolbar->addSeparator();
        for (const Item& item : groups[g]) {
            QAction* a = m_toolbar->addAction(glyphIcon(item.glyph, item.iconFont), item.tip);
            a->setToolTip(item.tip);
            a->setCheckable(item.checkable);
            // Each object name is built from the action's enum value.
            a->setObjectName(QStringLiteral("richtext-%1").arg(static_cast<int>(item.id)));
            const Action id = item.id;
            // id is captured by value, since item is a loop reference.
            connect(a, &QAction::triggered, this, [this, id] { trigger(id); });
            m_actions.insert(id, a);
            QKeySequence shortcut;
            switch (id) {
            case Action::Bold: shortcut = QKeySequence::Bold; break;
            case Action::Italic: shortcut = QKeySequence::Italic; break;
            case Action::Underline: shortcut = QKeySequence::Underline; break;
            case Action::Search: shortcut = QKeySequence::Find; break;
            default: break;
            }
            if (!shortcut.isEmpty()) {
                a->setShortcut(shortcut);
                // Together with addAction below, this makes the shortcut work while focus is
                // anywhere inside this widget, not just on the toolbar.
                a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
                addAction(a);  // active while the focus is anywhere in the editor
            }
        }
    }
    // Undo and Redo start disabled until the document reports that they are available.
    m_actions.value(Action::Undo)->setEnabled(false);
    m_actions.value(Action::Redo)->setEnabled(false);
}

void RichTextEditor::buildSearchBar() {
    m_searchBar = new QWidget(this);
    auto* row = new QHBoxLayout(m_searchBar);
    row->setContentsMargins(8, 4, 8, 4);
    m_searchField = new QLineEdit(m_searchBar);
    m_searchField->setPlaceholderText(m_texts.searchPlaceholder);
    m_searchField->setClearButtonEnabled(true);
    m_searchCount = new QLabel(m_searchBar);
    m_searchCount->setStyleSheet(QStringLiteral("color: #757575;"));
    // The search buttons reuse glyphIcon with the icon font, so they match the toolbar.
    auto makeButton = [this](QChar glyph, const QString& tip) {
        auto* b = new QToolButton(m_searchBar);
        b->setIcon(glyphIcon(QString(glyph), true));
        b->setToolTip(tip);
        b->setAutoRaise(true);
        return b;
    };
    QToolButton* prev = makeButton(QChar(0xe316), m_texts.previousMatch);
    QToolButton* next = makeButton(QChar(0xe313), m_texts.nextMatch);
    QToolButton* close = makeButton(QChar(0xe5cd), m_texts.closeSearch);
    row->addWidget(m_searchField, 1);
    row->addWidget(m_searchCount);
    row->addWidget(prev);
    row->addWidget(next);
    row->addWidget(close);
    connect(m_searchField, &QLineEdit::textChanged, this, &RichTextEditor::runSearch);
    // Enter in the field moves to the next match.
    connect(m_searchField, &QLineEdit::returnPressed, this, [this] { stepSearch(+1); });
    connect(prev, &QToolButton::clicked, this, [this] { stepSearch(-1); });
    connect(next, &QToolButton::clicked, this, [this] { stepSearch(+1); });
    // trigger toggles Search from the bar's visibility, not from the check state, so while the bar
    // is shown this hides it, clears the matches and returns focus to the edit.
    connect(close, &QToolButton::clicked, this, [this] {
        m_actions.value(Action::Search)->setChecked(false);
        trigger(Action::Search);
    });
    m_searchBar->hide();
}

// Each block yields one insert per fragment, then a "\n" insert with the line attributes. Example:
// a level-2 heading "Hi" at indent 1 gives "Hi" with {} and then "\n" with {header: 2, indent: 1}.
Delta RichTextEditor::document() const {
    Delta delta;
    for (QTextBlock b = m_edit->document()->begin(); b.isValid(); b = b.next()) {
        const bool code = isCodeBlock(b);
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            if (!frag.isValid()) continue;
            QString text = frag.text();
            // Object replacement characters stand in for embedded objects and are dropped from the
            // text.
            text.remove(QChar::ObjectReplacementCharacter);
            delta.insert(text, code ? QJsonObject() : inlineAttributes(frag.charFormat()));
        }
        QJsonObject line;
        // Only one line kind is written: code-block first, then list, then header.
        if (code) {
            line.insert(QStringLiteral("code-block"), true);
        } else if (b.textList()) {
            line.insert(QStringLiteral("list"), listKind(b));
        } else if (const int level = b.blockFormat().headingLevel(); level > 0) {
            line.insert(QStringLiteral("header"), level);
        }
        // Indent is left out for code lines and when it is 0.
        if (!code && logicalIndent(b) > 0) line.insert(QStringLiteral("indent"), logicalIndent(b));
        delta.insert(QStringLiteral("\n"), line);
    }
    return delta;
}

// Rebuilds the document from the Delta in one edit block, one block per DeltaLine. The first line
// reuses the empty block left by clear(). Later blocks get empty formats so one line's formats do
// not carry into the next.
void RichTextEditor::setDocument(const Delta& delta) {
    QTextDocument* doc = m_edit->document();
    doc->clear();
    const QFont base = doc->defaultFont();
    QTextCursor c(doc);
    c.beginEditBlock();
    const QList<DeltaLine> lines = delta.lines();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0) c.insertBlock(QTextBlockFormat(), QTextCharFormat());
        const DeltaLine& line = lines[i];
        const QJsonObject& a = line.attributes;
        // Indent is clamped to 0..8 here and the header to 0..6 below, so out-of-range Delta
        // values cannot produce odd formats.
        const int indent = qBound(0, attributeInt(a, QStringLiteral("indent")), kMaxIndent);
        // Going through QVariant lets a number or string such as 1 or "true" count as true, not
        // just a JSON true.
        const bool code = a.value(QStringLiteral("code-block")).toVariant().toBool();
        for (const DeltaOp& op : line.inlines) {
            // Inline ops that are not text are skipped.
            if (!op.isText()) continue;
            c.insertText(op.text(), code ? QTextCharFormat() : charFormatFor(op.attributes, base));
        }
        const QString list = a.value(QStringLiteral("list")).toString();
        if (code) setLine(c.block(), 0, 0, true);
        else if (!list.isEmpty()) setListItem(c.block(), list, indent);
        else setLine(c.block(), qBound(0, attributeInt(a, QStringLiteral("header")), 6), indent, false);
        // Keeps the cursor at the end so the next insertBlock appends after this line.
        c.movePosition(QTextCursor::End);
    }
    // Run once after all lines, because each setListItem above created its own one-item list.
    normaliseLists(doc);
    c.endEditBlock();
    // Undo starts from the loaded document, so loading itself cannot be undone.
    doc->clearUndoRedoStacks();
    m_edit->moveCursor(QTextCursor::End);
    updateToolbarState();
}

QString RichTextEditor::toPlainText() const { return document().toPlainText(); }

// Goes through setDocument, so the undo stacks, cursor and toolbar are reset as well.
void RichTextEditor::clear() { setDocument(Delta()); }

// Returns every block from the one holding the selection start through the one holding the
// selection end, inclusive; with no selection it is just the cursor's block.
QList<QTextBlock> RichTextEditor::selectedBlocks() const {
    const QTextCursor c = m_edit->textCursor();
    QTextDocument* doc = m_edit->document();
    QTextBlock first = doc->findBlock(c.selectionStart());
    const QTextBlock last = doc->findBlock(c.selectionEnd());
    QList<QTextBlock> out;
    for (QTextBlock b = first; b.isValid(); b = b.next()) {
        out << b;
        if (b == last) break;
    }
    return out;
}

// Every formatting action ends with a toolbar refresh and focus back in the edit, since a toolbar
// click may take focus. Search returns early because it sets focus itself.
void RichTextEditor::trigger(Action id) {
    switch (id) {
    case Action::Undo: m_edit->undo(); break;
    case Action::Redo: m_edit->redo(); break;
    case Action::Bold:
    case Action::Italic:
    case Action::Underline:
    case Action::InlineCode:
    case Action::Subscript:
    case Action::Superscript: toggleInline(id); break;
    case Action::ClearFormat: clearFormat(); break;
    case Action::Normal: setHeading(0); break;
    case Action::Heading1: setHeading(1); break;
    case Action::Heading2: setHeading(2); break;
    case Action::Heading3: setHeading(3); break;
    case Action::NumberedList: toggleList(QStringLiteral("ordered")); break;
    case Action::BulletList: toggleList(QStringLiteral("bullet")); break;
    case Action::CheckList: toggleList(QStringLiteral("unchecked")); break;
    case Action::CodeBlock: toggleCodeBlock(); break;
    case Action::IncreaseIndent: changeIndent(+1); break;
    case Action::DecreaseIndent: changeIndent(-1); break;
    case Action::Search: {
        // The new state comes from the bar's visibility, so the action's check state is resynced
        // here.
        const bool show = !m_searchBar->isVisible();
        m_searchBar->setVisible(show);
        m_actions.value(Action::Search)->setChecked(show);
        if (show) {
            m_searchField->setFocus();
            m_searchField->selectAll();
            runSearch();
        } else {
            // Hiding the bar drops the stored matches and their highlights.
            m_matches.clear();
            m_edit->setExtraSelections({});
            m_edit->setFocus();
        }
        return;
    }
    }
    updateToolbarState();
    m_edit->setFocus();
}

void RichTextEditor::toggleInline(Action id) {
    // Inside a code block this does nothing, which keeps the code's text free of inline formats.
    if (isCodeBlock(m_edit->textCursor().block())) return;  // code blocks stay plain
    // The toggle direction comes from the format at the cursor, and mergeCurrentCharFormat applies
    // it to the selection, or to the next typed text when nothing is selected.
    const QTextCharFormat current = m_edit->currentCharFormat();
    QTextCharFormat f;
    switch (id) {
    case Action::Bold: f.setFontWeight(current.fontWeight() >= QFont::Bold ? QFont::Normal : QFont::Bold); break;
    case Action::Italic: f.setFontItalic(!current.fontItalic()); break;
    case Action::Underline: f.setFontUnderline(!current.fontUnderline()); break;
    case Action::InlineCode: setInlineCode(f, !current.boolProperty(kInlineCode), m_edit->document()->defaultFont()); break;
    case Action::Subscript:
        // Subscript and superscript share vertical alignment, so turning one on replaces the
        // other.
        f.setVerticalAlignment(current.verticalAlignment() == QTextCharFormat::AlignSubScript
                                   ? QTextCharFormat::AlignNormal : QTextCharFormat::AlignSubScript);
        break;
    case Action::Superscript:
        f.setVerticalAlignment(current.verticalAlignment() == QTextCharFormat::AlignSuperScript
                                   ? QTextCharFormat::AlignNormal : QTextCharFormat::AlignSuperScript);
        break;
    default: return;
    }
    m_edit->mergeCurrentCharFormat(f);
}

void RichTextEditor::clearFormat() {
    QTextCursor c = m_edit->textCursor();
    // With a selection the char format is replaced, not merged, which drops every inline property;
    // without one only the format for the next typed text is reset.
    if (c.hasSelection()) {
        c.setCharFormat(QTextCharFormat());
        m_edit->setTextCursor(c);
    } else {
        m_edit->setCurrentCharFormat(QTextCharFormat());
    }
}

// Each selected block becomes a heading of that level, or a plain line for 0, keeping its logical
// indent. setLine also takes it out of any list and off any code flag, and the edit block makes
// this one undo step.
void RichTextEditor::setHeading(int level) {
    QTextCursor c = m_edit->textCursor();
    c.beginEditBlock();
    for (const QTextBlock& b : selectedBlocks()) setLine(b, level, logicalIndent(b), false);
    normaliseLists(m_edit->document());
    c.endEditBlock();
}

// If every selected block is already in this family, all become plain lines; otherwise only the
// blocks outside the family are converted. Example: a bullet and a plain line with Bullet pressed:
// the plain line becomes a bullet and the existing one is left alone. The check button passes
// "unchecked" but compares against the "check" family, so checked items keep their state.
void RichTextEditor::toggleList(const QString& kind) {
    const QList<QTextBlock> blocks = selectedBlocks();
    const QString family = kind == QLatin1String("unchecked") ? QStringLiteral("check") : kind;
    const bool all = std::all_of(blocks.begin(), blocks.end(),
                                 [&](const QTextBlock& b) { return listFamily(b) == family; });
    QTextCursor c = m_edit->textCursor();
    c.beginEditBlock();
    for (const QTextBlock& b : blocks) {
        const int indent = logicalIndent(b);
        if (all) setLine(b, 0, indent, false);
        else if (listFamily(b) != family) setListItem(b, kind, indent);
    }
    normaliseLists(m_edit->document());
    c.endEditBlock();
}

// All code lines become plain; otherwise every selected line becomes code, losing its indent, list
// and inline formats. Lists are renormalised because blocks leaving a list may split it.
void RichTextEditor::toggleCodeBlock() {
    const QList<QTextBlock> blocks = selectedBlocks();
    const bool all = std::all_of(blocks.begin(), blocks.end(), [](const QTextBlock& b) { return isCodeBlock(b); });
    QTextCursor c = m_edit->textCursor();
    c.beginEditBlock();
    for (const QTextBlock& b : blocks) setLine(b, 0, 0, !all);
    normaliseLists(m_edit->document());
    c.endEditBlock();
}

// Code lines are skipped. List items are rebuilt with their kind so the bullet or number style
// follows the new depth through listStyle. Clamping means decreasing at 0 stays 0 and increasing
// at 8 stays 8.
void RichTextEditor::changeIndent(int delta) {
    QTextCursor c = m_edit->textCursor();
    c.beginEditBlock();
    for (const QTextBlock& b : selectedBlocks()) {
        if (isCodeBlock(b)) continue;
        const int indent = qBound(0, logicalIndent(b) + delta, kMaxIndent);
        if (b.textList()) {
            setListItem(b, listKind(b), indent);
        } else {
            QTextCursor bc(b);
            QTextBlockFormat f = b.blockFormat();
            f.setIndent(indent);
            bc.setBlockFormat(f);
        }
    }
    normaliseLists(m_edit->document());
    c.endEditBlock();
}

// Syncs every button with the block and char format at the cursor.
void RichTextEditor::updateToolbarState() {
    const QTextCharFormat f = m_edit->currentCharFormat();
    const QTextBlock block = m_edit->textCursor().block();
    const bool code = isCodeBlock(block);
    m_actions.value(Action::Undo)->setEnabled(m_edit->document()->isUndoAvailable());
    m_actions.value(Action::Redo)->setEnabled(m_edit->document()->isRedoAvailable());
    m_actions.value(Action::Bold)->setChecked(f.fontWeight() >= QFont::Bold);
    m_actions.value(Action::Italic)->setChecked(f.fontItalic());
    m_actions.value(Action::Underline)->setChecked(f.fontUnderline());
    m_actions.value(Action::InlineCode)->setChecked(f.boolProperty(kInlineCode));
    m_actions.value(Action::Subscript)->setChecked(f.verticalAlignment() == QTextCharFormat::AlignSubScript);
    m_actions.value(Action::Superscript)->setChecked(f.verticalAlignment() == QTextCharFormat::AlignSuperScript);
    // Lists and code lines get -1, which matches no heading button, so none of them shows as
    // checked there.
    const int level = (code || block.textList()) ? -1 : block.blockFormat().headingLevel();
    m_actions.value(Action::Normal)->setChecked(level == 0);
    m_actions.value(Action::Heading1)->setChecked(level == 1);
    m_actions.value(Action::Heading2)->setChecked(level == 2);
    m_actions.value(Action::Heading3)->setChecked(level == 3);
    const QString family = listFamily(block);
    m_actions.value(Action::NumberedList)->setChecked(family == QLatin1String("ordered"));
    m_actions.value(Action::BulletList)->setChecked(family == QLatin1String("bullet"));
    // Checked and unchecked items both fall in the "check" family, so the button is on for either.
    m_actions.value(Action::CheckList)->setChecked(family == QLatin1String("check"));
    m_actions.value(Action::CodeBlock)->setChecked(code);
    // Inline formatting buttons are disabled inside code blocks, matching toggleInline's early
    // return.
    for (Action a : {Action::Bold, Action::Italic, Action::Underline, Action::InlineCode, Action::Subscript,
                     Action::Superscript, Action::ClearFormat})
        m_actions.value(a)->setEnabled(!code);
}

// Stores each match as start and end positions and highlights it as an extra selection. Resetting
// the index to -1 makes stepSearch(0) pick the first match at or after the cursor. An empty needle
// gives no marks and an empty count label.
void RichTextEditor::runSearch() {
    m_matches.clear();
    m_currentMatch = -1;
    const QString needle = m_searchField->text();
    QList<QTextEdit::ExtraSelection> marks;
    if (!needle.isEmpty()) {
        QTextDocument* doc = m_edit->document();
        // find is called with default flags, so matching is case-insensitive.
        QTextCursor found = doc->find(needle, 0);
        while (!found.isNull()) {
            m_matches.append({found.selectionStart(), found.selectionEnd()});
            QTextEdit::ExtraSelection mark;
            mark.cursor = found;
            mark.format.setBackground(QColor(0xFF, 0xF1, 0x76));
            marks << mark;
            // Searching on from the previous result continues after its end, so the matches never
            // overlap and the loop stops when none remains.
            found = doc->find(needle, found);
        }
    }
    m_edit->setExtraSelections(marks);
    if (needle.isEmpty()) m_searchCount->clear();
    else if (m_matches.isEmpty()) m_searchCount->setText(m_texts.noMatches);
    else stepSearch(0);
}

void RichTextEditor::stepSearch(int direction) {
    // Nothing to step through; runSearch has already set the count label.
    if (m_matches.isEmpty()) return;
    const int n = static_cast<int>(m_matches.size());
    // When no match is current, the search starts from the first match that begins at or after the
    // selection start. If there is none, index 0 is used, which wraps to the first match. Since
    // the current match is selected, a re-run after an edit usually lands on the same match.
    if (m_currentMatch < 0) {
        // The first match at or after the cursor.
        const int pos = m_edit->textCursor().selectionStart();
        m_currentMatch = 0;
        for (int i = 0; i < n; ++i)
            if (m_matches[i].first >= pos) { m_currentMatch = i; break; }
        // Stepping back from that start takes the match before it; with 3 matches and a start of 0
        // this gives (0 - 1 + 3) % 3 = 2.
        if (direction < 0) m_currentMatch = (m_currentMatch - 1 + n) % n;
    } else {
        // Wraps both ways; with 3 matches, index 2 plus 1 gives 0.
        m_currentMatch = (m_currentMatch + direction + n) % n;
    }
    QTextCursor c = m_edit->textCursor();
    c.setPosition(m_matches[m_currentMatch].first);
    c.setPosition(m_matches[m_currentMatch].second, QTextCursor::KeepAnchor);
    m_edit->setTextCursor(c);
    // The label is 1-based, for example "2/3".
    m_searchCount->setText(QStringLiteral("%1/%2").arg(m_currentMatch + 1).arg(n));
}

bool RichTextEditor::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_edit && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Only an unmodified Backspace with no selection at the start of a list, code or heading
        // line is taken. It turns that line into a plain line and consumes the key, so a second
        // Backspace is needed to join it with the line above. Code lines come out at indent 0.
        if (key->key() == Qt::Key_Backspace && key->modifiers() == Qt::NoModifier) {
            QTextCursor c = m_edit->textCursor();
            const QTextBlock block = c.block();
            if (!c.hasSelection() && c.atBlockStart() && (block.textList() || isCodeBlock(block)
                                                          || block.blockFormat().headingLevel() > 0)) {
                // Backspace at the start of a formatted line makes it a plain
                // line of the same indent before it joins the line above.
                c.beginEditBlock();
                setLine(block, 0, isCodeBlock(block) ? 0 : logicalIndent(block), false);
                normaliseLists(m_edit->document());
                c.endEditBlock();
                updateToolbarState();
                return true;
            }
        }
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (enter) {
            QTextCursor c = m_edit->textCursor();
            const QTextBlock block = c.block();
            // Without this, Enter on an empty item would add another empty item.
            if (block.textList() && block.text().isEmpty()) {
                // Enter on an empty item ends the list.
                c.beginEditBlock();
                setLine(block, 0, logicalIndent(block), false);
                normaliseLists(m_edit->document());
                c.endEditBlock();
                updateToolbarState();
                return true;
            }
            const bool heading = block.blockFormat().headingLevel() > 0;
            const bool checked = block.blockFormat().marker() == QTextBlockFormat::MarkerType::Checked;
            // Qt's insertBlock copies the current block format, so the new line would otherwise be
            // another heading or an already checked item. Instead it becomes a plain line after a
            // heading, or an unchecked item at the same indent after a checked one. The char
            // format is reset so the typing that follows starts without the previous line's inline
            // formats.
            if ((heading || checked) && !c.hasSelection() && c.atBlockEnd()) {
                c.beginEditBlock();
                c.insertBlock();
                if (heading) setLine(c.block(), 0, logicalIndent(block), false);
                else setListItem(c.block(), QStringLiteral("unchecked"), logicalIndent(block));
                normaliseLists(m_edit->document());
                c.endEditBlock();
                m_edit->setTextCursor(c);
                m_edit->setCurrentCharFormat(QTextCharFormat());
                updateToolbarState();
                return true;
            }
            if (key->modifiers() & Qt::ShiftModifier) {
                // No soft line breaks: every line of a Delta ends with "\n".
                c.insertBlock();
                m_edit->setTextCursor(c);
                return true;
            }
        }
    }
    if (watched == m_edit->viewport() && event->type() == QEvent::MouseButtonPress) {
        // A click on a check box toggles it.
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Positions are in viewport coordinates, the same space used by cursorForPosition and
        // cursorRect.
        const QPoint pos = mouse->position().toPoint();
        const QTextCursor at = m_edit->cursorForPosition(pos);
        const QTextBlock block = at.block();
        const auto marker = block.blockFormat().marker();
        if (marker != QTextBlockFormat::MarkerType::NoMarker && block.textList()) {
            // The cursor rectangle at the block start marks where the text begins, and the marker
            // is drawn left of it. A press left of that x within 4 px of the first line's height
            // toggles the box and is consumed, so the caret does not move.
            const QRect first = m_edit->cursorRect(QTextCursor(block));
            if (pos.x() < first.left() && pos.y() >= first.top() - 4 && pos.y() <= first.bottom() + 4) {
                QTextCursor c(block);
                QTextBlockFormat f = block.blockFormat();
                f.setMarker(marker == QTextBlockFormat::MarkerType::Checked ? QTextBlockFormat::MarkerType::Unchecked
                                                                            : QTextBlockFormat::MarkerType::Checked);
                c.setBlockFormat(f);
                return true;
            }
        }
    }
    // All other events are handled as usual.
    return QWidget::eventFilter(watched, event);
}

} // namespace richtext
