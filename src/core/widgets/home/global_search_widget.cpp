/*
 * A search dialog: a header with the text field and clear and close buttons over a stacked body
 * with three pages (progress, message, result cards). Each text change starts a detached
 * _performSearch. A generation counter, bumped by every search, clear and navigation, lets only
 * the newest query's answer, and only while the dialog exists, reach searchResults_. _rebuildBody
 * picks the page from isSearching_, hasSearched_ and the results. Tapping a card clears the field
 * silently, closes the dialog, shows a message bar on the window and emits resultChosen.
 */
#include "core/widgets/home/global_search_widget.h"

#include "core/widgets/style/widget_style.h"
#include "platform/base/async.h"
#include "platform/ui/colors.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/flow_layout.h"
#include "platform/ui/fonts.h"
#include "platform/ui/message_bar.h"
#include "platform/ui/progress_indicator.h"
#include "platform/ui/tap_frame.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// Must follow the order of m_body->addWidget in the constructor: progress 0, message 1, result
// list 2.
enum BodyPage { kProgress, kMessage, kList };
const QColor kGreyText(0x75, 0x75, 0x75);
} // namespace

GlobalSearchWidget::GlobalSearchWidget(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("globalSearch"));
    setWindowTitle(QStringLiteral("Search"));
    setStyleSheet(QStringLiteral("QDialog#globalSearch { background: white; border-radius: 16px; }"));
    // By default queries go to projectService; setSearchFunctionForTests can replace this.
    m_search = [this](QString text) { return projectService.globalSearch(std::move(text)); };

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("searchHeader"));
    header->setStyleSheet(QStringLiteral("QWidget#searchHeader { border-bottom: 1px solid #EEEEEE; }"));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(16, 12, 8, 12);
    row->addWidget(wstyle::iconLabel(QStringLiteral("search"), QColor(0x75, 0x75, 0x75), 24));
    searchController_ = new QLineEdit(header);
    searchController_->setPlaceholderText(QStringLiteral("Search projects, donors, reports..."));
    searchController_->setFrame(false);
    searchController_->setStyleSheet(QStringLiteral("QLineEdit { border: none; background: transparent; font-size: 16px; }"));
    row->addWidget(searchController_, 1);
    m_clear = new QToolButton(header);
    m_clear->setObjectName(QStringLiteral("clearButton"));
    m_clear->setIcon(ui::materialIcon(QStringLiteral("clear")));
    m_clear->setToolTip(QStringLiteral("Clear"));
    m_clear->setAutoRaise(true);
    // Hidden until the field holds text; the textChanged handler keeps it in step.
    m_clear->hide();
    row->addWidget(m_clear);
    auto* close = new QToolButton(header);
    close->setObjectName(QStringLiteral("closeButton"));
    close->setIcon(ui::materialIcon(QStringLiteral("close")));
    close->setToolTip(QStringLiteral("Close"));
    close->setAutoRaise(true);
    row->addWidget(close);
    layout->addWidget(header);

    m_body = new QStackedWidget(this);
    m_body->addWidget(ui::centeredProgress());

    auto* message = new QWidget;
    auto* messageLayout = new QVBoxLayout(message);
    messageLayout->addStretch(1);
    messageLayout->addWidget(wstyle::iconLabel(QStringLiteral("search"), QColor(0xBD, 0xBD, 0xBD), 64), 0, Qt::AlignHCenter);
    m_messageTitle = wstyle::text(QString(), 18, QFont::DemiBold, QColor(0x61, 0x61, 0x61));
    m_messageTitle->setObjectName(QStringLiteral("messageTitle"));
    messageLayout->addWidget(m_messageTitle, 0, Qt::AlignHCenter);
    m_messageHint = wstyle::text(QString(), 14, QFont::Normal, QColor(0x9E, 0x9E, 0x9E));
    m_messageHint->setObjectName(QStringLiteral("messageHint"));
    messageLayout->addWidget(m_messageHint, 0, Qt::AlignHCenter);
    messageLayout->addStretch(1);
    m_body->addWidget(message);

    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_list = new QWidget;
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(16, 16, 16, 16);
    m_listLayout->setSpacing(8);
    scroll->setWidget(m_list);
    m_body->addWidget(scroll);
    layout->addWidget(m_body, 1);

    // Each keystroke starts a new query at once. Earlier queries keep running, and their answers
    // are dropped by the generation check.
    connect(searchController_, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_clear->setVisible(!text.isEmpty());
        base::startDetached(_performSearch(text));
    });
    connect(m_clear, &QToolButton::clicked, this, &GlobalSearchWidget::_clear);
    connect(close, &QToolButton::clicked, this, [this] { ui::closeDialog(this); });

    _rebuildBody();
    _fitToWindow();
    searchController_->setFocus();
}

void GlobalSearchWidget::resizeEvent(QResizeEvent* event) { QDialog::resizeEvent(event); }

// With a 1200x900 window this gives min(600, 720) = 600 wide and min(600, max(200, 820)) = 600
// high. With 800x500 it gives 480 by 420. Without a parent the 1000x800 fallback gives 600x600.
void GlobalSearchWidget::_fitToWindow() {
    // 60 % of the window's width, at most 600 wide and 600 high.
    const QWidget* win = parentWidget() ? parentWidget()->window() : nullptr;
    const int windowWidth = win ? win->width() : 1000;
    const int windowHeight = win ? win->height() : 800;
    const int w = qMin(600, int(windowWidth * 0.6));
    resize(w, qMin(600, qMax(200, windowHeight - 80)));
    setMaximumSize(600, 600);
}

QCoro::Task<void> GlobalSearchWidget::_performSearch(QString text) {
    // The generation is bumped before the empty check, so clearing the text by typing also makes
    // any pending answer stale.
    const quint64 generation = ++m_generation;
    if (text.trimmed().isEmpty()) {
        searchResults_.clear();
        hasSearched_ = false;
        // A query still running for an older text will be dropped.
        isSearching_ = false;
        _rebuildBody();
        co_return;
    }
    isSearching_ = true;
    hasSearched_ = true;
    _rebuildBody();

    QPointer<GlobalSearchWidget> self(this);
    QList<SearchResult> results = co_await m_search(text);
    // self is checked first, and the || stops before m_generation is read on a dialog that was
    // destroyed during the await.
    if (!self || generation != m_generation) co_return;
    searchResults_ = std::move(results);
    isSearching_ = false;
    _rebuildBody();
}

// Bumping the generation drops any pending answer. The signal blocker keeps clear() from firing
// textChanged and starting another search, so the state is reset here directly.
void GlobalSearchWidget::_clear() {
    ++m_generation;
    {
        const QSignalBlocker block(searchController_);
        searchController_->clear();
    }
    m_clear->hide();
    searchResults_.clear();
    hasSearched_ = false;
    isSearching_ = false;
    _rebuildBody();
}

// The first match wins: a running search shows progress; a finished search with no hits shows "No
// results found"; hits show the list; no search yet shows the prompt. For example, a search that
// returned nothing shows the message page even though the list still holds older cards.
void GlobalSearchWidget::_rebuildBody() {
    if (isSearching_) {
        m_body->setCurrentIndex(kProgress);
        return;
    }
    if (hasSearched_ && searchResults_.isEmpty()) {
        m_messageTitle->setText(QStringLiteral("No results found"));
        m_messageHint->setText(QStringLiteral("Try different keywords"));
        m_body->setCurrentIndex(kMessage);
        return;
    }
    if (hasSearched_) {
        // Empties the list layout, including the previous stretch, so cards do not pile up between
        // searches. Card widgets are deleted later.
        while (QLayoutItem* item = m_listLayout->takeAt(0)) {
            if (item->widget()) item->widget()->deleteLater();
            delete item;
        }
        for (const SearchResult& result : searchResults_) m_listLayout->addWidget(_buildSearchResultItem(result));
        m_listLayout->addStretch(1);
        m_body->setCurrentIndex(kList);
        return;
    }
    m_messageTitle->setText(QStringLiteral("Start typing to search"));
    m_messageHint->setText(QStringLiteral("Search for projects, donors, or reports"));
    m_body->setCurrentIndex(kMessage);
}

// Unknown content types fall back to the search icon, and below to grey.
QString GlobalSearchWidget::_getIconForContentType(const QString& contentType) {
    if (contentType == QLatin1String("project")) return QStringLiteral("account_tree");
    if (contentType == QLatin1String("donor")) return QStringLiteral("volunteer_activism");
    if (contentType == QLatin1String("report")) return QStringLiteral("description");
    return QStringLiteral("search");
}

QColor GlobalSearchWidget::_getColorForContentType(const QString& contentType) {
    if (contentType == QLatin1String("project")) return ui::Colors::blue();
    if (contentType == QLatin1String("donor")) return ui::Colors::green();
    if (contentType == QLatin1String("report")) return ui::Colors::orange();
    return ui::Colors::grey();
}

// Builds a card with a tinted icon tile, the title with an upper-case type badge, an optional
// description, up to three tag chips and a forward arrow. The tap handler holds its own copy of
// result.
QWidget* GlobalSearchWidget::_buildSearchResultItem(const SearchResult& result) {
    const QColor color = _getColorForContentType(result.contentType);
    auto* card = new ui::TapFrame;
    card->setObjectName(QStringLiteral("resultCard"));
    card->setStyleSheet(QStringLiteral("QFrame#resultCard { background: white; border: 1px solid #EEEEEE; border-radius: 12px; }"));
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(12);

    auto* tile = new QFrame(card);
    tile->setStyleSheet(QStringLiteral("background: %1; border-radius: 8px; border: none;")
                            .arg(wstyle::css(wstyle::withOpacity(color, 0.1))));
    auto* tileLayout = new QHBoxLayout(tile);
    tileLayout->setContentsMargins(8, 8, 8, 8);
    tileLayout->addWidget(wstyle::iconLabel(_getIconForContentType(result.contentType), color, 24));
    row->addWidget(tile, 0, Qt::AlignTop);

    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    auto* titleRow = new QHBoxLayout;
    auto* title = wstyle::text(result.title, 15, QFont::DemiBold);
    title->setObjectName(QStringLiteral("resultTitle"));
    title->setMinimumWidth(1);
    titleRow->addWidget(title, 1);
    auto* badge = wstyle::chip(result.contentType.toUpper(), color, wstyle::withOpacity(color, 0.1), 10);
    badge->setObjectName(QStringLiteral("typeBadge"));
    titleRow->addWidget(badge);
    column->addLayout(titleRow);
    if (!result.description.isEmpty()) {
        auto* description = wstyle::text(result.description, 13, QFont::Normal, kGreyText);
        description->setObjectName(QStringLiteral("resultDescription"));
        description->setWordWrap(true);
        // Capped at two lines plus 2 pixels; text beyond that is cut off.
        description->setMaximumHeight(description->fontMetrics().lineSpacing() * 2 + 2);
        column->addWidget(description);
    }
    if (result.tags && !result.tags->isEmpty()) {
        auto* tags = new QWidget(card);
        auto* flow = new ui::FlowLayout(tags, 4, 4);
        // mid(0, 3) keeps at most the first three tags; fewer are shown as they are.
        for (const QString& tag : result.tags->mid(0, 3)) {
            auto* tagChip = wstyle::chip(tag, kGreyText, QColor(0xF5, 0xF5, 0xF5), 11);
            tagChip->setObjectName(QStringLiteral("tagChip"));
            flow->addWidget(tagChip);
        }
        column->addWidget(tags);
    }
    row->addLayout(column, 1);
    row->addWidget(wstyle::iconLabel(QStringLiteral("arrow_forward_ios"), QColor(0x9E, 0x9E, 0x9E), 16));

    connect(card, &ui::TapFrame::tapped, this, [this, result] { _navigateToResult(result); });
    return card;
}

void GlobalSearchWidget::_navigateToResult(const SearchResult& result) {
    // Bumping the generation drops an answer still in flight. The field is cleared with signals
    // blocked, so no new search starts.
    ++m_generation;
    hasSearched_ = false;
    {
        const QSignalBlocker block(searchController_);
        searchController_->clear();
    }
    // The host is the parent's top-level window, looked up before the dialog is closed.
    QWidget* host = parentWidget() ? parentWidget()->window() : nullptr;
    ui::closeDialog(this);

    QString text;
    if (result.contentType == QLatin1String("project")) text = QStringLiteral("Navigating to project: ");
    else if (result.contentType == QLatin1String("donor")) text = QStringLiteral("Navigating to donor: ");
    else if (result.contentType == QLatin1String("report")) text = QStringLiteral("Navigating to report: ");
    // The message bar appears only for the three known types and only with a host; resultChosen is
    // emitted in every case.
    if (!text.isEmpty() && host) ui::showMessageBar(host, text + result.title);
    emit resultChosen(result.title);
}
