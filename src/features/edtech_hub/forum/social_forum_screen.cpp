/*
 * Builds the community forum screen: a gradient header with a live post count, a strip of
 * checkable filter chips, a stacked body that switches between a spinner, a lazily filled list of
 * post cards and an empty state, and a floating "New Post" button placed by hand. _loadPosts sets
 * the loading flag, runs a joined query whose rows become ForumPost records on worker threads
 * slice by slice, joins them off the UI thread, then stores m_posts. If anything in that path
 * throws, it tries a plain query plus a separate profiles lookup. _showBody is where the chips,
 * the count and the body page are brought in line with m_isLoading, m_selectedCategory and
 * m_posts. _buildPostsList copies the filtered posts into m_shown, which the card list's factory
 * and binder index by row. A QPointer is checked after each await, before members are written, so
 * a screen destroyed mid-load is not touched.
 */
#include "features/edtech_hub/forum/social_forum_screen.h"

#include "features/edtech_hub/forum/create_post_dialog.h"
#include "features/edtech_hub/forum/forum_widgets.h"
#include "features/edtech_hub/forum/post_detail_screen.h"
#include "platform/base/app_exception.h"
#include "platform/base/async.h"
#include "platform/base/console.h"
#include "platform/base/json_fields.h"
#include "platform/base/relative_time.h"
#include "platform/supabase/supabase_client.h"
#include "platform/ui/colors.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/elided_label.h"
#include "platform/ui/fonts.h"
#include "platform/ui/lazy_column.h"
#include "platform/ui/message_bar.h"
#include "platform/ui/plain_text.h"
#include "platform/ui/navigator.h"
#include "platform/ui/progress_indicator.h"
#include "platform/ui/pull_to_refresh.h"
#include "platform/ui/tap_frame.h"

#include <QCoroFuture>
#include <QHBoxLayout>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QStackedWidget>
#include <QThread>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <exception>

using base::consolePrint;

namespace {

// Gives null instead of calling instance() when the shared client is not initialised, so building
// the screen never depends on setup having run.
supa::SupabaseClient* sharedClient() {
    return supa::SupabaseClient::isInitialized() ? &supa::SupabaseClient::instance() : nullptr;
}

// Both load paths resolve their client here, inside their try blocks, so a missing client surfaces
// as an exception their catch handles.
supa::SupabaseClient& clientOf(const edtech::SupabaseService& service) {
    if (!service.client) return supa::SupabaseClient::instance();  // raises: not initialised
    return *service.client;
}

// The header's purple gradient, top left to bottom right.
class GradientBox : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // The gradient is rebuilt from the current rect on every paint, so the diagonal follows
        // any resize.
        QLinearGradient gradient(rect().topLeft(), rect().bottomRight());
        gradient.setColorAt(0, forum::purple700());
        gradient.setColorAt(1, forum::purple500());
        p.fillRect(rect(), gradient);
    }
};

// Which category a filter shows; empty for "all".
QString categoryOfFilter(const QString& filter) {
    // Maps the plural filter ids to the singular category a post carries, e.g. "questions" gives
    // "question"; "all" and any unknown id give empty, which filteredPosts treats as no filter.
    if (filter == QLatin1String("questions")) return QStringLiteral("question");
    if (filter == QLatin1String("discussions")) return QStringLiteral("discussion");
    if (filter == QLatin1String("showcases")) return QStringLiteral("showcase");
    return {};
}

// "all" has its own icon; every other id takes the icon of its category's style, an unknown id
// asking categoryStyle for the empty category.
QString filterIcon(const QString& filter) {
    if (filter == QLatin1String("all")) return QStringLiteral("dashboard");
    return forum::categoryStyle(categoryOfFilter(filter)).icon;
}

// The records of one slice of rows (`first` is the index of rows[0] in the
// answer), with the console lines their building gives and, with detail
// output on, the slice's rows as compact JSON.
struct BuiltSlice {
    // Only the rows that parsed, in row order; a failed row is absent, not a gap.
    QList<ForumPost> posts;
    // Collected here because the slice is built on a worker; the UI side prints them in row order.
    QStringList lines;
    // Left empty unless detail output is on.
    QByteArray compactRows;
};

BuiltSlice buildSlice(const QJsonArray& rows, qsizetype first, bool detail) {
    BuiltSlice out;
    out.posts.reserve(rows.size());
    if (detail) {
        // Compact JSON of the slice is "[{...},{...}]"; mid(1, size - 2) drops the first and last
        // byte, leaving "{...},{...}", so slices can be joined with commas under one pair of
        // brackets later. An empty slice, "[]", gives an empty part.
        out.compactRows = QJsonDocument(rows).toJson(QJsonDocument::Compact);
        out.compactRows = out.compactRows.mid(1, out.compactRows.size() - 2);  // without the brackets
    }
    for (qsizetype at = 0; at < rows.size(); ++at) {
        // The absolute row index for the log: a slice starting at first = 50 reports its row at =
        // 3 as post 53.
        const qsizetype i = first + at;
        const QJsonObject row = rows.at(at).toObject();
        if (detail) out.lines << QStringLiteral("🔍 Processing post %1: ").arg(i) + base::json::compactText(row);
        // The try is per row, so a bad row logs two error lines, even with detail off, and the
        // rest of the slice still parses.
        try {
            out.posts << ForumPost::fromJson(row);
            if (detail) out.lines << QStringLiteral("✅ Post %1 processed: ").arg(i) + out.posts.last().title;
        } catch (const std::exception& e) {
            out.lines << QStringLiteral("❌ Error processing post %1: ").arg(i) + base::errorText(e);
            out.lines << QStringLiteral("❌ Post data was: ") + base::json::compactText(row);
        }
    }
    return out;
}

// The fallback's records: every row with its author from `profiles` (by
// user id) and no course. A row that is not a valid post fails them all.
struct FallbackRecords {
    QList<ForumPost> posts;
    // Carries the exception back across the worker thread; the caller rethrows it on the UI side.
    std::exception_ptr failure;
};

// Unlike buildSlice, the try wraps the whole loop, so one invalid row leaves the batch incomplete
// and the caller rethrows the failure instead of using it.
FallbackRecords buildFallback(const QJsonArray& rows, const QHash<QString, QJsonObject>& profiles) {
    FallbackRecords out;
    try {
        out.posts.reserve(rows.size());
        for (const QJsonValue& value : rows) {
            QJsonObject row = value.toObject();
            const QString userId = row.value(QStringLiteral("user_id")).toString();
            // Puts the author under the same "profiles" key the joined query's alias yields, so
            // ForumPost::fromJson reads both answers alike; an author with no loaded profile gets
            // a JSON null.
            row.insert(QStringLiteral("profiles"), profiles.contains(userId) ? QJsonValue(profiles.value(userId)) : QJsonValue());
            // Drops any "courses" key so the plain rows produce posts without a course.
            row.remove(QStringLiteral("courses"));
            out.posts << ForumPost::fromJson(row);
        }
    } catch (...) {
        out.failure = std::current_exception();
    }
    return out;
}

// The distinct authors of the fallback's rows, in order of appearance; a row
// without a text user id fails them all.
struct FallbackAuthors {
    // Held as supa::Value so the list can go straight into the in() filter of the profiles lookup.
    QList<supa::Value> userIds;
    std::exception_ptr failure;
};

FallbackAuthors authorsOf(const QJsonArray& rows) {
    FallbackAuthors out;
    try {
        QSet<QString> seen;
        for (const QJsonValue& value : rows) {
            // requireText throws for a missing or non-text user_id; the catch stores it and the
            // whole fallback then fails.
            const QString userId = base::json::requireText(value.toObject(), QStringLiteral("user_id"));
            // The set removes duplicates while the list keeps first-seen order: rows by a, b, a
            // give [a, b].
            if (!seen.contains(userId)) {
                seen.insert(userId);
                out.userIds << supa::Value(userId);
            }
        }
    } catch (...) {
        out.failure = std::current_exception();
    }
    return out;
}

// A post's card. Its widgets are made once; fill() sets them to a post,
// so one card serves one post after another as the list scrolls.
class PostCard : public ui::TapFrame {
public:
    // The object name matches the "QFrame#postCard" rule in the card list's style sheet.
    explicit PostCard(QWidget* parent) : ui::TapFrame(parent) { setObjectName(QStringLiteral("postCard")); }

    // Sets every visible part, including whether the course box and the pin badge show, so a
    // reused card keeps nothing of its previous post.
    void fill(const ForumPost& shown) {
        // The tap handler opens this copy, so a card filled again opens the post it now shows.
        post = shown;
        setProperty("postId", post.id);
        author.show(post.username, post.avatarUrl, post.createdAt, post.category);
        title->setText(post.title);
        content->setText(post.content);
        courseBox->setVisible(post.courseTitle.has_value());
        // value_or clears the label when the post has no course, though the box is hidden then
        // anyway.
        courseTitle->setText(post.courseTitle.value_or(QString()));
        likes->setText(QString::number(post.likes));
        comments->setText(QString::number(post.commentsCount));
        pinned->setVisible(post.isPinned);
    }

    ForumPost post;
    forum::AuthorRow author;
    // Null until _buildPostCard creates the widgets; fill dereferences them, so it may only run
    // after that.
    ui::ElidedLabel* title = nullptr;
    ui::ElidedLabel* content = nullptr;
    QFrame* courseBox = nullptr;
    ui::ElidedLabel* courseTitle = nullptr;
    QLabel* likes = nullptr;
    QLabel* comments = nullptr;
    QFrame* pinned = nullptr;
};

} // namespace

const QList<QPair<QString, QString>>& SocialForumScreen::filters() {
    // The list's order is the chips' order; the ids must match categoryOfFilter's and the literal
    // "all" used for the empty hint.
    static const QList<QPair<QString, QString>> list = {{QStringLiteral("all"), QStringLiteral("All")},
                                                        {QStringLiteral("questions"), QStringLiteral("Questions")},
                                                        {QStringLiteral("discussions"), QStringLiteral("Discussions")},
                                                        {QStringLiteral("showcases"), QStringLiteral("Showcases")}};
    return list;
}

// The body's pages are added in a fixed order, 0 spinner, 1 list, 2 empty state, and _showBody and
// _buildPostsList switch by those indices.
SocialForumScreen::SocialForumScreen(QWidget* parent) : QWidget(parent), m_service(sharedClient()) {
    setObjectName(QStringLiteral("socialForumScreen"));
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("QWidget#socialForumScreen { background: #FAFAFA; }"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(_buildHeader());
    layout->addWidget(_buildCategoryFilter());

    m_body = new QStackedWidget(this);
    auto* spinnerPage = new QWidget(m_body);
    auto* spinnerLayout = new QVBoxLayout(spinnerPage);
    auto* spinner = new ui::CircularProgressIndicator(spinnerPage, 36);
    spinner->setColor(forum::purple700());
    spinnerLayout->addWidget(spinner, 0, Qt::AlignCenter);
    m_body->addWidget(spinnerPage);

    m_list = new ui::PullToRefresh(m_body);
    m_list->setObjectName(QStringLiteral("forumPosts"));
    m_list->setWidgetResizable(true);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Cards are made only for the posts in view; they share one style sheet.
    // Cards are made only for the posts in view and, as the list scrolls,
    // filled again with the posts coming into view; they share one style sheet.
    m_cards = new ui::LazyColumn(m_list, m_list, [this](int row, QWidget*) { return _buildPostCard(m_shown.at(row)); });
    m_cards->setBinder([this](int row, QWidget* card) { static_cast<PostCard*>(card)->fill(m_shown.at(row)); });
    m_cards->setObjectName(QStringLiteral("forumCards"));
    m_cards->setAttribute(Qt::WA_StyledBackground, true);
    m_cards->setStyleSheet(QStringLiteral(
        "QWidget#forumCards { background: #FAFAFA; }"
        "QFrame#postCard { background: white; border: 1px solid #EEEEEE; border-radius: 12px; }"
        "QFrame#postCard QLabel { background: transparent; border: none; }"
        "QFrame#courseBox { background: #E3F2FD; border-radius: 8px; }"
        "QFrame#pinnedBadge { background: #FFF8E1; border: 1px solid #FFE082; border-radius: 10px; }"));
    // The 88 px bottom margin is more than the floating button's 48 px height plus its 16 px
    // inset, so the last card can scroll clear of it.
    m_cards->setRowMargins(QMargins(16, 16, 16, 88));
    m_cards->setRowSpacing(12);
    // Hands the refresh the load task itself, so the same loading, fallback and postsShown steps
    // run on a pull.
    m_list->setOnRefresh([this]() -> QCoro::Task<void> { return _loadPosts(); });
    m_body->addWidget(m_list);

    auto* empty = new QWidget(m_body);
    empty->setObjectName(QStringLiteral("forumEmpty"));
    auto* emptyLayout = new QVBoxLayout(empty);
    emptyLayout->addStretch(1);
    emptyLayout->addWidget(forum::iconLabel(QStringLiteral("forum"), QColor(0xBD, 0xBD, 0xBD), 80, empty), 0,
                           Qt::AlignHCenter);
    emptyLayout->addSpacing(12);
    emptyLayout->addWidget(ui::plainLabel(QStringLiteral("No posts yet"), 18, QFont::DemiBold, QColor(0x61, 0x61, 0x61), empty),
                           0, Qt::AlignHCenter);
    // Its text depends on the filter and is set in _buildPostsList.
    m_emptyHint = ui::plainLabel(QString(), 14, QFont::Normal, QColor(0x75, 0x75, 0x75), empty);
    emptyLayout->addWidget(m_emptyHint, 0, Qt::AlignHCenter);
    emptyLayout->addStretch(2);
    m_body->addWidget(empty);
    layout->addWidget(m_body, 1);

    // The button is a child of the screen but in no layout; _placeNewPostButton positions it on
    // every resize.
    m_newPost = new QPushButton(ui::materialIcon(QStringLiteral("edit"), Qt::white, 20), QStringLiteral("New Post"), this);
    m_newPost->setObjectName(QStringLiteral("newPostButton"));
    m_newPost->setCursor(Qt::PointingHandCursor);
    m_newPost->setFixedHeight(48);
    m_newPost->setStyleSheet(QStringLiteral(
        "QPushButton#newPostButton { background: #7B1FA2; color: white; border: none; border-radius: 24px;"
        " padding: 0 22px; font-weight: 600; font-size: 14px; }"
        "QPushButton#newPostButton:hover { background: #8E24AA; }"));
    // A clicked slot cannot await, so the sheet's task is started detached.
    connect(m_newPost, &QPushButton::clicked, this, [this] { base::startDetached(_createNewPost()); });
    m_newPost->raise();

    // m_isLoading starts true, so this first call paints the chips and shows the spinner.
    _showBody();
    // The first load starts as soon as the screen exists.
    base::startDetached(_loadPosts());
}

// ---------------------------------------------------------------- view

QWidget* SocialForumScreen::_buildHeader() {
    auto* header = new GradientBox(this);
    header->setObjectName(QStringLiteral("forumHeader"));
    auto* column = new QVBoxLayout(header);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(6);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(10);
    titleRow->addWidget(forum::iconLabel(QStringLiteral("forum"), Qt::white, 30, header));
    titleRow->addWidget(ui::plainLabel(QStringLiteral("Community Forum"), 24, QFont::Bold, Qt::white, header), 1);
    column->addLayout(titleRow);
    QLabel* line = ui::plainLabel(QStringLiteral("Share knowledge, ask questions, help others"), 14, QFont::Normal,
                                     QColor(255, 255, 255, 230), header);
    line->setWordWrap(true);
    column->addWidget(line);
    column->addSpacing(10);
    auto* stats = new QHBoxLayout;
    stats->setSpacing(10);
    // Only the post count gets its label handed back, so _showBody can update it; the other two
    // badges keep fixed text.
    stats->addWidget(_buildStatBadge(&m_postCount, QStringLiteral("0"), QStringLiteral("Posts"), QStringLiteral("article")));
    stats->addWidget(_buildStatBadge(nullptr, QStringLiteral("250+"), QStringLiteral("Members"), QStringLiteral("people")));
    stats->addWidget(_buildStatBadge(nullptr, QStringLiteral("15"), QStringLiteral("Active"), QStringLiteral("circle"),
                                     ui::Colors::green()));
    stats->addStretch(1);
    column->addLayout(stats);
    return header;
}

QWidget* SocialForumScreen::_buildStatBadge(QLabel** valueLabel, const QString& value, const QString& label,
                                            const QString& icon, const QColor& iconColor) {
    auto* badge = new QFrame(this);
    badge->setObjectName(QStringLiteral("statBadge"));
    badge->setStyleSheet(QStringLiteral("QFrame#statBadge { background: rgba(255, 255, 255, 0.2); border-radius: 10px; }"));
    auto* row = new QHBoxLayout(badge);
    row->setContentsMargins(10, 6, 12, 6);
    row->setSpacing(6);
    // The "circle" icon is drawn at 10 px, every other at 16 px.
    row->addWidget(forum::iconLabel(icon, iconColor, icon == QLatin1String("circle") ? 10 : 16, badge), 0, Qt::AlignVCenter);
    QLabel* number = ui::plainLabel(value, 14, QFont::Bold, Qt::white, badge);
    // Names the value label after its caption, e.g. "statValue_Posts".
    number->setObjectName(QStringLiteral("statValue_") + label);
    row->addWidget(number);
    row->addWidget(ui::plainLabel(label, 12, QFont::Normal, QColor(255, 255, 255, 220), badge));
    // Optional out-parameter; callers that pass null just get the badge.
    if (valueLabel) *valueLabel = number;
    return badge;
}

QWidget* SocialForumScreen::_buildCategoryFilter() {
    auto* strip = new QScrollArea(this);
    strip->setObjectName(QStringLiteral("categoryFilter"));
    strip->setFrameShape(QFrame::NoFrame);
    strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip->setWidgetResizable(true);
    auto* row = new QWidget(strip);
    row->setObjectName(QStringLiteral("categoryRow"));
    row->setStyleSheet(QStringLiteral("QWidget#categoryRow { background: white; }"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(6);
    for (const auto& [id, label] : filters()) {
        auto* chip = new QPushButton(label, row);
        chip->setObjectName(QStringLiteral("filter_") + id);
        // _showBody reads this property to decide which chip is selected.
        chip->setProperty("filterId", id);
        // A click toggles the check itself, but _showBody then resets every chip from
        // m_selectedCategory, so clicking the selected chip again leaves it checked.
        chip->setCheckable(true);
        chip->setFixedHeight(32);
        chip->setCursor(Qt::PointingHandCursor);
        // The structured binding is copied into an init-capture because a lambda cannot capture a
        // structured binding before C++20.
        connect(chip, &QPushButton::clicked, this, [this, id = id] { selectCategory(id); });
        m_chips << chip;
        layout->addWidget(chip);
    }
    layout->addStretch(1);
    strip->setWidget(row);
    // Fixes the strip to the chip row's height so the strip never grows vertically.
    strip->setFixedHeight(row->sizeHint().height());
    return strip;
}

// The id is not checked: an unknown id shows every post, with no chip checked and the per-category
// empty hint.
void SocialForumScreen::selectCategory(const QString& id) {
    m_selectedCategory = id;
    _showBody();
}

QList<ForumPost> SocialForumScreen::filteredPosts() const {
    const QString category = categoryOfFilter(m_selectedCategory);
    // With no category, every post in m_posts is returned, in m_posts's order, which is the
    // query's newest-first order.
    if (category.isEmpty()) return m_posts;
    QList<ForumPost> out;
    for (const ForumPost& post : m_posts)
        if (post.category == category) out << post;
    return out;
}

// Shows the state: the chips, the count, and the spinner, the list or the empty state.
void SocialForumScreen::_showBody() {
    // Every chip is restyled on each call: the selected one gets a filled purple look and a white
    // icon, the others a light look and a purple icon.
    for (QPushButton* chip : m_chips) {
        const QString id = chip->property("filterId").toString();
        const bool selected = id == m_selectedCategory;
        chip->setChecked(selected);
        const QColor fg = selected ? QColor(Qt::white) : forum::purple700();
        chip->setIcon(ui::materialIcon(filterIcon(id), fg, 18));
        chip->setStyleSheet(selected ? QStringLiteral("QPushButton { background: #7B1FA2; color: white; border: none;"
                                                      " border-radius: 16px; padding: 0 12px; font-weight: 600; }")
                                     : QStringLiteral("QPushButton { background: #F3E5F5; color: #7B1FA2; border: none;"
                                                      " border-radius: 16px; padding: 0 12px; font-weight: 600; }"));
    }
    // Counts all loaded posts, not only the filtered ones.
    m_postCount->setText(QString::number(m_posts.size()));
    // While loading, the list and empty pages keep their old content; only the spinner is shown.
    if (m_isLoading) {
        m_body->setCurrentIndex(0);
        return;
    }
    _buildPostsList();
}

void SocialForumScreen::_buildPostsList() {
    // m_shown is replaced before reset, so the factory and binder index into the new list.
    m_shown = filteredPosts();
    if (m_shown.isEmpty()) {
        // Resetting to zero drops any cards from the previous list before the empty page shows.
        m_cards->reset(0);
        m_emptyHint->setText(m_selectedCategory == QLatin1String("all")
                                 ? QStringLiteral("Be the first to start a conversation!")
                                 : QStringLiteral("No posts in this category yet."));
        m_body->setCurrentIndex(2);
        return;
    }
    m_body->setCurrentIndex(1);
    m_cards->reset(int(m_shown.size()));
}

QWidget* SocialForumScreen::_buildPostCard(const ForumPost& post) {
    auto* card = new PostCard(m_cards);
    // Reads card->post at tap time rather than the post passed in, so the handler stays correct
    // after the card is filled again.
    connect(card, &ui::TapFrame::tapped, this, [this, card] { _openPostDetail(card->post); });
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 16, 16, 14);
    column->setSpacing(10);

    card->author = forum::authorRow(false, card);
    column->addLayout(card->author.layout);

    // The title and content are elided at three lines, the course title below at one.
    card->title = new ui::ElidedLabel(QString(), 3, card);
    card->title->setObjectName(QStringLiteral("postTitle"));
    QFont titleFont = card->title->font();
    titleFont.setPixelSize(16);
    titleFont.setBold(true);
    card->title->setFont(titleFont);
    column->addWidget(card->title);
    card->content = new ui::ElidedLabel(QString(), 3, card);
    card->content->setObjectName(QStringLiteral("postContent"));
    QFont contentFont = card->content->font();
    contentFont.setPixelSize(14);
    card->content->setFont(contentFont);
    QPalette grey = card->content->palette();
    grey.setColor(QPalette::WindowText, QColor(0x61, 0x61, 0x61));
    card->content->setPalette(grey);
    column->addWidget(card->content);

    card->courseBox = new QFrame(card);
    card->courseBox->setObjectName(QStringLiteral("courseBox"));
    auto* courseRow = new QHBoxLayout(card->courseBox);
    courseRow->setContentsMargins(10, 8, 10, 8);
    courseRow->setSpacing(8);
    courseRow->addWidget(forum::iconLabel(QStringLiteral("school"), ui::Colors::blue(), 18, card->courseBox));
    card->courseTitle = new ui::ElidedLabel(QString(), 1, card->courseBox);
    card->courseTitle->setObjectName(QStringLiteral("courseTitle"));
    QPalette blue = card->courseTitle->palette();
    blue.setColor(QPalette::WindowText, QColor(0x15, 0x65, 0xC0));
    card->courseTitle->setPalette(blue);
    courseRow->addWidget(card->courseTitle, 1);
    column->addWidget(card->courseBox);

    auto* counts = new QHBoxLayout;
    counts->setSpacing(16);
    // Created with empty text because fill writes the counts.
    QWidget* likes = _buildInteractionButton(QStringLiteral("thumb_up"), QString(), ui::Colors::blue());
    QWidget* comments = _buildInteractionButton(QStringLiteral("comment"), QString(), ui::Colors::green());
    // Fetches the text label inside each helper widget by its object name so fill can set the
    // counts; the share label keeps its fixed text.
    card->likes = likes->findChild<QLabel*>(QStringLiteral("interactionText"));
    card->comments = comments->findChild<QLabel*>(QStringLiteral("interactionText"));
    counts->addWidget(likes);
    counts->addWidget(comments);
    counts->addWidget(_buildInteractionButton(QStringLiteral("share"), QStringLiteral("Share"), ui::Colors::orange()));
    counts->addStretch(1);
    card->pinned = new QFrame(card);
    card->pinned->setObjectName(QStringLiteral("pinnedBadge"));
    auto* pinRow = new QHBoxLayout(card->pinned);
    pinRow->setContentsMargins(8, 3, 10, 3);
    pinRow->setSpacing(4);
    pinRow->addWidget(forum::iconLabel(QStringLiteral("push_pin"), QColor(0xFF, 0xA0, 0x00), 14, card->pinned));
    pinRow->addWidget(ui::plainLabel(QStringLiteral("Pinned"), 11, QFont::DemiBold, QColor(0xFF, 0x8F, 0x00), card->pinned));
    counts->addWidget(card->pinned);
    column->addLayout(counts);

    // Filled only now, once every widget pointer fill uses has been set.
    card->fill(post);
    return card;
}

QWidget* SocialForumScreen::_buildInteractionButton(const QString& icon, const QString& text, const QColor& color) {
    auto* box = new QWidget(this);
    box->setObjectName(QStringLiteral("interaction_") + icon);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addWidget(forum::iconLabel(icon, color, 18, box));
    QLabel* label = ui::plainLabel(text, 13, QFont::Normal, QColor(0x61, 0x61, 0x61), box);
    label->setObjectName(QStringLiteral("interactionText"));
    row->addWidget(label);
    return box;
}

void SocialForumScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    _placeNewPostButton();
}

void SocialForumScreen::_placeNewPostButton() {
    // With a fixed height of 48, the minimum size holds the height; e.g. on a 400 by 800 screen a
    // 130 by 48 button lands at x 254, y 736, 16 px from the bottom-right corner.
    const QSize size = m_newPost->sizeHint().expandedTo(m_newPost->minimumSize());
    m_newPost->setGeometry(width() - size.width() - 16, height() - size.height() - 16, size.width(), size.height());
    // Raised again so it stays above the body whenever it moves.
    m_newPost->raise();
}

// ---------------------------------------------------------------- data

QCoro::Task<void> SocialForumScreen::_loadPosts() {
    // Checked after the awaits, before members are written, so a screen destroyed while the query
    // runs is left alone.
    QPointer<SocialForumScreen> self(this);
    // A copy of the service, so neither query path reads m_service after an await.
    const edtech::SupabaseService service = m_service;
    consolePrint(QStringLiteral("🔄 Starting to load posts..."));
    // The spinner shows for the whole load, both paths included.
    m_isLoading = true;
    _showBody();

    // The joined query's error, kept for the error bar shown when no posts end up loaded.
    QString firstError;
    try {
        supa::SupabaseClient& client = clientOf(service);
        // The user is only logged; the query does not depend on it.
        const auto user = client.auth().currentUser();
        consolePrint(QStringLiteral("👤 Current user: ") + (user ? user->id : QStringLiteral("NO USER")));
        consolePrint(QStringLiteral("📡 Attempting query with joins..."));
        const supa::Query query = client.from(QStringLiteral("forum_posts"))
                                      .select(QStringLiteral("*, profiles:user_id(username, avatar_url), "
                                                             "courses:course_id(title, image_url)"))
                                      .order(QStringLiteral("created_at"), supa::Desc);
        // The records are built on worker threads while the answer arrives,
        // a slice of rows each, so a long forum never holds up the window;
        // their lines are printed here, in row order.
        const bool detail = base::consoleDetailOn();
        std::function<BuiltSlice(const QJsonArray&, qsizetype)> build = [detail](const QJsonArray& rows, qsizetype first) {
            return buildSlice(rows, first, detail);
        };
        // executeSliced calls build for each slice of the answer; slices keep the answer's order,
        // which the log and the join rely on.
        supa::SlicedRows<BuiltSlice> answer = co_await query.executeSliced(std::move(build));
        // The rows themselves, one line per post, only with detail output on.
        if (detail) {
            QByteArrayList parts;
            for (const BuiltSlice& part : answer.slices) parts << part.compactRows;
            // Joins the slices' parts back into one array, e.g. "{a},{b}" and "{c}" become
            // "[{a},{b},{c}]".
            consolePrint(QStringLiteral("✅ Full query response: ") +
                         QString::fromUtf8('[' + parts.join(',') + ']'));
        }
        consolePrint(QStringLiteral("📊 Response length: ") + QString::number(answer.rowCount));
        for (const BuiltSlice& part : answer.slices)
            for (const QString& line : part.lines) consolePrint(line);
        // One list of them all, made on a worker as well.
        QFuture<QList<ForumPost>> joining =
            QtConcurrent::run([slices = std::exchange(answer.slices, {}), rows = answer.rowCount]() mutable {
                QList<ForumPost> all;
                all.reserve(rows);
                for (BuiltSlice& part : slices) all.append(std::move(part.posts));
                return all;
            });
        const QList<ForumPost> built = co_await joining;
        // If the screen is gone, nothing is written and postsShown is not emitted.
        if (!self) co_return;
        m_posts = built;
        m_isLoading = false;
        consolePrint(QStringLiteral("🎉 Successfully loaded %1 posts").arg(m_posts.size()));
        _showBody();
        emit postsShown();
        // Returns here on success so the fallback below runs only after an exception.
        co_return;
    } catch (const std::exception& e) {
        firstError = base::errorText(e);
        consolePrint(QStringLiteral("❌ ERROR loading posts: ") + firstError);
        consolePrint(QStringLiteral("❌ Stack trace: ") + base::errorTypeName(e));
    }

    // Reached from any exception in the joined path, including a missing client or a failure while
    // joining.
    consolePrint(QStringLiteral("⚠️ Attempting fallback query without joins..."));
    try {
        supa::SupabaseClient& client = clientOf(service);
        const supa::Query plain =
            client.from(QStringLiteral("forum_posts")).select(QStringLiteral("*")).order(QStringLiteral("created_at"), supa::Desc);
        const supa::PostgrestResponse response = co_await plain.execute();
        const QJsonArray rows = response.rows();
        consolePrint(QStringLiteral("✅ Fallback query successful: %1 posts").arg(rows.size()));
        // Rows are captured by value for the worker; the distinct authors come back in first-seen
        // order.
        QFuture<FallbackAuthors> finding = QtConcurrent::run([rows] { return authorsOf(rows); });
        FallbackAuthors authors = co_await finding;
        // Rethrown on the UI side so the outer catch below handles it like any other fallback
        // failure.
        if (authors.failure) std::rethrow_exception(authors.failure);
        const QList<supa::Value> userIds = std::move(authors.userIds);
        QHash<QString, QJsonObject> profiles;
        // With no rows there are no authors, so the profiles request is skipped.
        if (!userIds.isEmpty()) {
            // A failed profile lookup only logs; the posts are still built, each with a null
            // author.
            try {
                const supa::Query lookup = client.from(QStringLiteral("profiles"))
                                               .select(QStringLiteral("id, username, avatar_url"))
                                               .in(QStringLiteral("id"), userIds);
                const supa::PostgrestResponse found = co_await lookup.execute();
                for (const QJsonValue& value : found.rows()) {
                    const QJsonObject profile = value.toObject();
                    // Keyed by the text form of the id so it matches the text user_id
                    // buildFallback looks up.
                    profiles.insert(base::json::textFormOf(profile, QStringLiteral("id")), profile);
                }
                consolePrint(QStringLiteral("✅ Loaded %1 profiles").arg(profiles.size()));
            } catch (const std::exception& e) {
                consolePrint(QStringLiteral("⚠️ Could not load profiles: ") + base::errorText(e));
            }
        }
        QFuture<FallbackRecords> building = QtConcurrent::run([rows, profiles] { return buildFallback(rows, profiles); });
        FallbackRecords records = co_await building;
        // A single invalid row fails the fallback here, and m_posts keeps what it held before.
        if (records.failure) std::rethrow_exception(records.failure);
        const QList<ForumPost> built = std::move(records.posts);
        if (!self) co_return;
        m_posts = built;
        m_isLoading = false;
        consolePrint(QStringLiteral("🎉 Fallback successful: loaded %1 posts").arg(m_posts.size()));
    } catch (const std::exception& e) {
        consolePrint(QStringLiteral("❌ Fallback also failed: ") + base::errorText(e));
        if (!self) co_return;
        m_isLoading = false;
    }
    // Reached after the fallback, whether it succeeded or failed.
    _showBody();
    // The bar only appears with no posts loaded, e.g. a fallback that failed on a first load, or
    // one that returned zero rows; it shows the joined query's error, not the fallback's.
    if (m_posts.isEmpty()) ui::showErrorBar(this, QStringLiteral("Error loading posts: ") + firstError, 5000);
    emit postsShown();
}

void SocialForumScreen::_openPostDetail(const ForumPost& post) {
    ui::Navigator* navigator = ui::Navigator::of(this);
    // Without a navigator above the screen, a tap does nothing.
    if (!navigator) return;
    // Wraps the push's Task<QVariant> in a Task<void> that awaits it and drops the result, so
    // startDetached gets a task it can run.
    base::startDetached([](QCoro::Task<QVariant> pushed) -> QCoro::Task<void> { co_await std::move(pushed); }(
        navigator->push(new PostDetailScreen(post), QStringLiteral("/forum/post"))));
}

QCoro::Task<void> SocialForumScreen::_createNewPost() {
    QPointer<SocialForumScreen> self(this);
    // The callback holds a QPointer, so a call after the screen is gone starts no reload;
    // otherwise it starts a detached _loadPosts.
    auto* sheet = new CreatePostDialog([self] {
        if (self) base::startDetached(self->_loadPosts());
    });
    // The sheet is awaited as a draggable bottom sheet; nothing runs after it closes.
    co_await ui::showModalBottomSheet(this, sheet, ui::SheetHeight::draggable);
}
