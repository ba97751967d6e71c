/*
 * Builds the social page and drives its Feed tab. The constructor stacks the feed tab and the
 * three builder-made tabs behind a bottom bar, floats a create button over them, and starts the
 * posts and stories loads without waiting. _fetchPosts shows cached posts first, then the network
 * page, in m_posts. Changes to m_posts are followed by showFeed, which picks the spinner, empty or
 * list page and hands the posts to the FeedList. m_loadGeneration, m_pageInFlight and m_isLoading
 * keep overlapping first-page and next-page loads apart, and each coroutine checks a QPointer to
 * the screen after its awaits, because the widget may have been destroyed meanwhile.
 */
#include "features/social_feed/feed/social_feed_screen.h"

#include "core/storage/isar_service.h"
#include "core/storage/local_post.h"
#include "features/social_feed/feed/add_comment_flow.h"
#include "features/social_feed/feed/create_post_flow.h"
#include "features/social_feed/feed/feed_list.h"
#include "features/social_feed/feed/post_card.h"
#include "features/social_feed/feed/social_style.h"
#include "features/social_feed/feed/stories_section.h"
#include "platform/base/app_exception.h"
#include "platform/base/async.h"
#include "platform/base/clock.h"
#include "platform/base/console.h"
#include "platform/base/json_fields.h"
#include "platform/base/ordered_json.h"
#include "platform/ui/fonts.h"
#include "platform/ui/media_picker.h"
#include "platform/ui/message_bar.h"
#include "platform/ui/navigator.h"
#include "platform/ui/progress_indicator.h"
#include "platform/ui/pull_to_refresh.h"

#include <QHBoxLayout>
#include <QHash>
#include <QJsonArray>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

void print(const QString& line) { base::consolePrint(line); }

// Returns a parentless page with a centred title; the QStackedWidget that receives it takes
// ownership.
QWidget* titledPlaceholder(const QString& title) {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("placeholderPage"));
    auto* layout = new QVBoxLayout(page);
    auto* label = social::text(title, 24, QFont::DemiBold, social::grey(700), page);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    return page;
}

// Accent colour shared by the selected tab button, the floating button and the empty-state button.
const QColor kGreen(0x4C, 0xAF, 0x50);

} // namespace

// A function-local static, so every screen reads the same builders. Each builder is called once,
// in the constructor, so replacing one affects only screens constructed afterwards.
SocialFeedScreen::Tabs& SocialFeedScreen::tabs() {
    static Tabs tabs{[] { return titledPlaceholder(QStringLiteral("Discover")); },
                     [] { return titledPlaceholder(QStringLiteral("Chat")); },
                     [] { return titledPlaceholder(QStringLiteral("Profile")); }};
    return tabs;
}

SocialFeedScreen::SocialFeedScreen(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("socialFeedScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_tabs = new QStackedWidget(this);
    // The order of these four additions fixes the indices 0 to 3 that the bottom bar's buttons
    // pass to selectTab, so it must match the order of the items in buildBottomBar.
    m_tabs->addWidget(_buildFeedTab());
    m_tabs->addWidget(tabs().discover());
    m_tabs->addWidget(tabs().chat());
    m_tabs->addWidget(tabs().profile());
    layout->addWidget(m_tabs, 1);
    // buildBottomBar fills m_tabButtons, which selectTab(0) below walks to colour the buttons.
    layout->addWidget(buildBottomBar());

    // The button is a child of the screen but not in the layout, so it floats above the tabs;
    // resizeEvent places it. It must exist before selectTab(0), which sets its visibility.
    m_fab = new QToolButton(this);
    m_fab->setObjectName(QStringLiteral("feedFab"));
    m_fab->setAccessibleName(QStringLiteral("Create Post"));
    m_fab->setToolTip(QStringLiteral("Create Post"));
    m_fab->setIcon(ui::materialIcon(QStringLiteral("add"), Qt::white, 28));
    m_fab->setIconSize(QSize(28, 28));
    m_fab->setFixedSize(56, 56);
    m_fab->setCursor(Qt::PointingHandCursor);
    m_fab->setStyleSheet(QStringLiteral("QToolButton#feedFab { background: %1; border: none; border-radius: 28px; }"
                                        "QToolButton#feedFab:pressed { background: #388E3C; }")
                             .arg(social::css(kGreen)));
    connect(m_fab, &QToolButton::clicked, this, [this] { base::startDetached(_createPost()); });
    // Raised because the tab stack and bar were added as children earlier and would otherwise
    // paint over it.
    m_fab->raise();
    selectTab(0);

    // Both loads run detached and overlap; the constructor returns before either finishes, with
    // the spinner page showing.
    base::startDetached(_fetchPosts());
    base::startDetached(_fetchStories());
}

SocialFeedScreen::~SocialFeedScreen() = default;

// QStackedWidget::widget gives null for an index outside 0 to 3.
QWidget* SocialFeedScreen::tab(int index) const { return m_tabs->widget(index); }

QWidget* SocialFeedScreen::buildBottomBar() {
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("bottomBar"));
    bar->setAttribute(Qt::WA_StyledBackground, true);
    bar->setStyleSheet(QStringLiteral("#bottomBar { background: white; border-top: 1px solid #E0E0E0; }"));
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(0, 4, 0, 4);
    // Each pair is a label and a Material icon name. The name is kept as a property so that
    // selectTab can redraw the icon in a new colour.
    const QList<QPair<QString, QString>> items{{QStringLiteral("Feed"), QStringLiteral("home")},
                                               {QStringLiteral("Discover"), QStringLiteral("explore")},
                                               {QStringLiteral("Chat"), QStringLiteral("chat")},
                                               {QStringLiteral("Profile"), QStringLiteral("person")}};
    for (int i = 0; i < items.size(); ++i) {
        auto* button = new QToolButton(bar);
        button->setObjectName(QStringLiteral("tabButton"));
        button->setText(items[i].first);
        button->setAccessibleName(items[i].first);
        button->setProperty("iconName", items[i].second);
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setIconSize(QSize(24, 24));
        button->setCheckable(true);
        button->setAutoRaise(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setFont(social::inter(12, QFont::Medium));
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        // i is captured by value, so each button selects its own tab.
        connect(button, &QToolButton::clicked, this, [this, i] { selectTab(i); });
        layout->addWidget(button);
        m_tabButtons.append(button);
    }
    return bar;
}

// Takes no range check. Each button's icon and text colour are rebuilt: with selectTab(2), Chat
// turns green and Feed, Discover and Profile turn grey(600).
void SocialFeedScreen::selectTab(int index) {
    m_selectedTab = index;
    m_tabs->setCurrentIndex(index);
    for (int i = 0; i < m_tabButtons.size(); ++i) {
        QToolButton* b = m_tabButtons[i];
        const bool selected = i == index;
        const QColor color = selected ? kGreen : social::grey(600);
        b->setChecked(selected);
        b->setIcon(ui::materialIcon(b->property("iconName").toString(), color, 24));
        b->setStyleSheet(QStringLiteral("QToolButton { color: %1; border: none; background: transparent; padding: 4px; }")
                             .arg(social::css(color)));
    }
    // The create button shows only on the Feed tab (index 0).
    m_fab->setVisible(index == 0);
}

void SocialFeedScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // geometry().bottom() is the last pixel row of the tabs, so this is the bar height plus one.
    // With a height of 800 and a tabs bottom at 735, bottomBar is 65 and the 56-pixel button goes
    // to y = 800 - 65 - 56 - 20 = 659, 28 pixels in from the right edge.
    const int bottomBar = height() - m_tabs->geometry().bottom();
    m_fab->move(width() - m_fab->width() - 28, height() - bottomBar - m_fab->height() - 20);
    m_fab->raise();
}

// Each call makes a new parentless strip from the current m_stories; whoever adds it to a layout
// or list takes it. Its add callback starts _addStory.
QWidget* SocialFeedScreen::newStoriesStrip() {
    return new StoriesSection(m_stories, [this] { base::startDetached(_addStory()); });
}

// The feed tab is a stacked layout of three pages (spinner, empty state, scrolling list). showFeed
// switches between them, and the pages must exist before its first call at the end.
QWidget* SocialFeedScreen::_buildFeedTab() {
    auto* feed = new QWidget;
    feed->setObjectName(QStringLiteral("feedTab"));
    feed->setAttribute(Qt::WA_StyledBackground, true);
    feed->setStyleSheet(QStringLiteral("#feedTab { background: #FAFAFA; }"));
    m_feedPages = new QStackedLayout(feed);

    m_spinnerPage = new QWidget(feed);
    auto* spinnerLayout = new QVBoxLayout(m_spinnerPage);
    spinnerLayout->addWidget(new ui::CircularProgressIndicator(m_spinnerPage, 40), 0, Qt::AlignCenter);
    m_feedPages->addWidget(m_spinnerPage);

    // Also sets m_emptyStrip, which _fetchStories later swaps for a fresh strip.
    m_emptyPage = _buildEmptyFeedState();
    m_feedPages->addWidget(m_emptyPage);

    m_scroll = new ui::PullToRefresh(feed);
    m_scroll->setObjectName(QStringLiteral("feedScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The card callbacks capture only the post id, so a click acts on whatever post has that id at
    // that moment rather than on this snapshot of the model.
    m_list = new FeedList(m_scroll, [this](const PostModel& post, QWidget* parent) {
        const QString id = post.postId;
        return new PostCard(
            post, [this, id] { base::startDetached(_likePost(id)); }, [this, id] { base::startDetached(_addComment(id)); },
            [this, id] { _sharePost(id); }, parent);
    });
    m_scroll->setWidget(m_list);
    // The refresh handler's task finishes only when both the posts and the stories loads have
    // finished.
    m_scroll->setOnRefresh([this]() -> QCoro::Task<void> { co_await refresh(); });
    // Every scroll movement rechecks whether the view is near enough the bottom to load the next
    // page.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { _onScroll(); });
    m_feedPages->addWidget(m_scroll);
    // m_posts is empty and m_isLoading starts true, so this first call shows the spinner page.
    showFeed();
    return feed;
}

// Two equal stretches centre the icon, text and button vertically below the stories strip.
QWidget* SocialFeedScreen::_buildEmptyFeedState() {
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("emptyFeed"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* page = new QWidget(scroll);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 24);
    m_emptyStrip = newStoriesStrip();
    layout->addWidget(m_emptyStrip);
    layout->addStretch(1);
    layout->addWidget(social::icon(QStringLiteral("photo_camera"), social::grey(400), 80, page), 0, Qt::AlignHCenter);
    auto* text = social::text(QStringLiteral("No posts yet. Be the first to share!"), 16, QFont::Normal, social::grey(600), page);
    text->setAlignment(Qt::AlignCenter);
    layout->addWidget(text);
    layout->addSpacing(12);
    auto* create = new QPushButton(ui::materialIcon(QStringLiteral("add"), Qt::white, 20), QStringLiteral("Create Post"), page);
    create->setObjectName(QStringLiteral("createPostButton"));
    create->setCursor(Qt::PointingHandCursor);
    create->setFont(social::inter(14, QFont::DemiBold));
    create->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 20px;"
                                         " padding: 10px 22px; }")
                              .arg(social::css(kGreen)));
    connect(create, &QPushButton::clicked, this, [this] { base::startDetached(_createPost()); });
    layout->addWidget(create, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    scroll->setWidget(page);
    return scroll;
}

// With no posts, the spinner shows while a first load runs and the empty page otherwise; with any
// posts, the list shows. The bottom progress row appears only when there are posts and more pages.
void SocialFeedScreen::showFeed() {
    if (m_posts.isEmpty()) {
        m_feedPages->setCurrentWidget(m_isLoading ? m_spinnerPage : m_emptyPage);
    } else {
        m_feedPages->setCurrentWidget(m_scroll);
    }
    m_list->setShowsProgressRow(!m_posts.isEmpty() && m_hasMore);
    m_list->setPosts(m_posts);
    emit feedChanged();
}

// Replaces only the first post with the same id. With no match, the list is unchanged but is still
// redrawn.
void SocialFeedScreen::replacePost(const PostModel& post) {
    for (PostModel& p : m_posts) {
        if (p.postId == post.postId) {
            p = post;
            break;
        }
    }
    showFeed();
}

// ------------------------------------------------------------------ posts

QCoro::Task<void> SocialFeedScreen::_fetchPosts(bool isPaginated) {
    // self turns null if the screen is destroyed during an await. api is a local copy, so later
    // calls do not go through this.
    QPointer<SocialFeedScreen> self(this);
    const SocialFeedApiService api = m_api;
    // A first-page load starts the list afresh: answers of the loads before
    // it (a next page asked for meanwhile, an earlier first page) no longer
    // belong to the list and are dropped.
    if (!isPaginated) {
        ++m_loadGeneration;
        // A next-page answer that is dropped by the generation check returns before clearing
        // m_pageInFlight, so the flag is cleared here; otherwise it would stay true and _onScroll
        // would never page again.
        m_pageInFlight = false;
    }
    // Every later step compares this value with m_loadGeneration to know whether a newer first
    // load has taken over.
    const quint64 generation = m_loadGeneration;
    if (!isPaginated) {
        try {
            IsarService& store = IsarService::instance();
            const bool cached = co_await store.hasCachedPosts();
            if (cached && self) {
                print(QStringLiteral("📦 Loading posts from cache..."));
                const std::vector<storage::LocalPost> local = co_await store.getCachedPosts();
                // A newer first load may have started during either await, so the cached posts are
                // applied only while this load is still the latest.
                if (!local.empty() && self && generation == m_loadGeneration) {
                    QList<PostModel> posts;
                    for (const storage::LocalPost& p : local) posts.append(_convertLocalPostToPostModel(p));
                    m_posts = posts;
                    // Cleared so that showFeed shows the cached list instead of the spinner; it is
                    // set again below for the network load.
                    m_isLoading = false;
                    showFeed();
                    print(QStringLiteral("✅ Loaded %1 cached posts").arg(posts.size()));
                }
            }
        } catch (const std::exception& e) {
            print(QStringLiteral("⚠️ Error loading cached posts: ") + base::errorText(e));
        }
        if (!self || generation != m_loadGeneration) co_return;
        m_isLoading = true;
        m_currentPage = 1;
        // When the cache filled the list it stays visible during the network load; only an empty
        // list switches to the spinner.
        if (m_posts.isEmpty()) showFeed();
    } else {
        // For a next page, _onScroll has already advanced m_currentPage.
        m_pageInFlight = true;
    }
    // Read once because m_currentPage may change during the await, for example through a new first
    // load that resets it to 1.
    const int page = m_currentPage;
    try {
        print(QStringLiteral("🌐 Fetching posts from network - page: %1").arg(page));
        const PaginatedResponse<PostModel> result = co_await api.fetchPosts(page);
        if (self && generation == m_loadGeneration) {
            // A next page is appended, and a first page replaces everything, cached posts
            // included. Only this page's items are written to the cache.
            if (isPaginated) m_posts.append(result.items);
            else m_posts = result.items;
            m_hasMore = result.hasMore;
            base::startDetached(_cacheFetchedPosts(result.items));
        }
        // Logged even when the answer was dropped as stale.
        print(QStringLiteral("✅ Successfully loaded %1 posts from network").arg(result.items.size()));
    } catch (const std::exception& e) {
        print(QStringLiteral("❌ Error fetching posts: ") + base::errorText(e));
        if (self && generation == m_loadGeneration) {
            // The failed page is asked for again by the next scroll.
            if (isPaginated && m_currentPage == page) m_currentPage = page - 1;
            ui::showErrorBar(this, QStringLiteral("Failed to load posts: ") + base::errorText(e));
        }
    }
    // Each kind of load clears only its own flag, so a finishing next page does not end a first
    // load that is still running.
    if (!self || generation != m_loadGeneration) co_return;
    if (isPaginated) m_pageInFlight = false;
    else m_isLoading = false;
    showFeed();
}

// Loads the next page once the view is within 200 pixels of the end: with a maximum of 3000, a
// value of 2800 triggers it and 2799 does not. It is blocked while there are no more pages, a
// first load runs, or a page is already loading.
void SocialFeedScreen::_onScroll() {
    QScrollBar* bar = m_scroll->verticalScrollBar();
    if (bar->value() < bar->maximum() - 200) return;
    if (!m_hasMore || m_isLoading || m_pageInFlight) return;
    // Advanced before the fetch, because _fetchPosts reads m_currentPage as the page to ask for.
    m_currentPage += 1;
    base::startDetached(_fetchPosts(true));
}

// Takes the posts by value so that the list lives as long as the coroutine does. It caches them
// and then trims old entries; a failure is only logged and does not touch the feed.
QCoro::Task<void> SocialFeedScreen::_cacheFetchedPosts(QList<PostModel> posts) {
    try {
        std::vector<storage::LocalPost> local;
        local.reserve(std::size_t(posts.size()));
        for (const PostModel& post : posts) local.push_back(_convertPostModelToLocalPost(post));
        IsarService& store = IsarService::instance();
        co_await store.cachePosts(std::move(local));
        co_await store.trimOldPosts();
    } catch (const std::exception& e) {
        print(QStringLiteral("⚠️ Error caching posts: ") + base::errorText(e));
    }
}

storage::LocalPost SocialFeedScreen::_convertPostModelToLocalPost(const PostModel& post) {
    storage::LocalPost local;
    local.postId = post.postId;
    local.userId = post.userId;
    // When there is no image URL, the video URL is stored in the image field.
    local.imageUrl = post.imageUrl ? post.imageUrl : post.videoUrl;
    local.caption = post.caption;
    local.timestamp = objectdb::DateTime::fromQDateTime(post.createdAt);
    local.likesCount = post.likesCount;
    local.commentsCount = post.commentsCount;
    local.isLikedByMe = post.isLikedByMe;
    if (post.profiles) {
        local.userFullName = post.profiles->fullName;
        local.userAvatarUrl = post.profiles->profileAvatarUrl;
    }
    // Stamped with the current time and marked as not needing a sync, since the data has just come
    // from the backend.
    local.lastSyncedAt = objectdb::DateTime::fromQDateTime(base::Clock::now());
    local.needsSync = false;
    return local;
}

// A missing postId becomes an empty string, the author is always set even when both of its fields
// are empty, and the timestamp is converted to local time. videoUrl is not restored.
PostModel SocialFeedScreen::_convertLocalPostToPostModel(const storage::LocalPost& local) {
    PostModel post;
    post.postId = local.postId.value_or(QString());
    post.userId = local.userId;
    post.imageUrl = local.imageUrl;
    post.caption = local.caption;
    post.createdAt = local.timestamp.toLocalTime();
    post.likesCount = local.likesCount;
    post.commentsCount = local.commentsCount;
    post.isLikedByMe = local.isLikedByMe;
    UserProfileInfo author;
    author.fullName = local.userFullName;
    author.profileAvatarUrl = local.userAvatarUrl;
    post.profiles = author;
    return post;
}

// Shows the change at once: a post not yet liked, with 10 likes, shows as liked with 11. The
// server's answer then overwrites both values. When the user is not logged in, only a message
// shows.
QCoro::Task<void> SocialFeedScreen::_likePost(QString postId) {
    QPointer<SocialFeedScreen> self(this);
    const SocialFeedApiService api = m_api;
    if (!api.isAuthenticated()) {
        ui::showMessageBar(this, QStringLiteral("Please log in to like posts"));
        co_return;
    }
    auto it = std::find_if(m_posts.begin(), m_posts.end(), [&](const PostModel& p) { return p.postId == postId; });
    // An id that is no longer in the list does nothing.
    if (it == m_posts.end()) co_return;
    const bool liked = !it->isLikedByMe;
    replacePost(it->copyWithLikeUpdate(liked, it->likesCount + (liked ? 1 : -1)));
    try {
        const LikeResult result = co_await api.toggleLike(postId);
        if (!self) co_return;
        // The list may have been replaced during the await, for example by a reload, so `it`
        // cannot be reused and the post is looked up again.
        auto now = std::find_if(m_posts.begin(), m_posts.end(), [&](const PostModel& p) { return p.postId == postId; });
        if (now != m_posts.end()) replacePost(now->copyWithLikeUpdate(result.isLiked, result.likesCount));
    } catch (const std::exception& e) {
        print(QStringLiteral("Error toggling like: ") + base::errorText(e));
        if (!self) co_return;
        // A failure is not undone locally. A full first-page load is started instead, which also
        // drops any answers to older loads.
        base::startDetached(_fetchPosts(false));
        ui::showErrorBar(this, QStringLiteral("Failed to update like: ") + base::errorText(e));
    }
}

void SocialFeedScreen::_sharePost(const QString& postId) {
    print(QStringLiteral("Sharing post ") + postId);
    ui::showMessageBar(this, QStringLiteral("Share feature coming soon!"));
}

// AddCommentFlow runs the comment interaction. When a comment is added, onAdded merges it into the
// current m_posts through withNewComment and redraws, doing nothing if the screen is gone.
QCoro::Task<void> SocialFeedScreen::_addComment(QString postId) {
    QPointer<SocialFeedScreen> self(this);
    // Named before the await: g++ 12 destroys a temporary inside co_await twice.
    const std::function<void(const CommentModel&)> onAdded = [self, postId](const CommentModel& comment) {
        if (!self) return;
        self->m_posts = AddCommentFlow::withNewComment(self->m_posts, postId, comment);
        self->showFeed();
    };
    co_await AddCommentFlow::_addComment(this, m_api, postId, onAdded);
}

// A created post is put at the top of the list without reloading.
QCoro::Task<void> SocialFeedScreen::_createPost() {
    QPointer<SocialFeedScreen> self(this);
    const std::function<void(const PostModel&)> onCreated = [self](const PostModel& post) {
        if (!self) return;
        self->m_posts.prepend(post);
        self->showFeed();
    };
    co_await CreatePostFlow::_createPost(this, m_api, onCreated);
}

// Both tasks are created, and so started, before the first is awaited, so the two loads overlap.
// refresh completes once both have.
QCoro::Task<void> SocialFeedScreen::refresh() {
    auto posts = _fetchPosts(false);
    auto stories = _fetchStories();
    co_await std::move(posts);
    co_await std::move(stories);
}

// ---------------------------------------------------------------- stories

QCoro::Task<void> SocialFeedScreen::_fetchStories() {
    // Makes two queries: stories from the last 24 hours, newest first, then the profiles of their
    // distinct authors. The two are joined by id in StoryModel::fromStoryRow. Any failure leaves
    // the list empty.
    QPointer<SocialFeedScreen> self(this);
    QList<StoryModel> stories;
    try {
        supa::SupabaseClient& db = supa::SupabaseClient::instance();
        print(QStringLiteral("📖 Fetching stories..."));
        // 24 * 3600 = 86400 seconds back from now.
        const QString since = base::json::isoText(base::Clock::now().addSecs(-24 * 3600));
        print(QStringLiteral("📅 Fetching stories since: ") + since);
        const supa::Query query = db.from(QStringLiteral("stories"))
                                      .select(QStringLiteral("id, user_id, media_url, media_type, caption, created_at"))
                                      .gte(QStringLiteral("created_at"), since)
                                      .order(QStringLiteral("created_at"), supa::Desc);
        const QJsonArray rows = (co_await query.execute()).rows();
        print(QStringLiteral("✅ Fetched %1 stories").arg(rows.size()));
        if (rows.isEmpty()) {
            print(QStringLiteral("⚠️ No stories found"));
        } else {
            QList<supa::Value> ids;
            // Keeps each author once, in first-seen order: rows by A, B, A give the ids [A, B].
            QStringList seen;
            for (const QJsonValue& row : rows) {
                const QString id = row.toObject().value(QStringLiteral("user_id")).toString();
                if (!seen.contains(id)) {
                    seen.append(id);
                    ids.append(supa::Value(id));
                }
            }
            print(QStringLiteral("📋 Fetching profiles for %1 users").arg(ids.size()));
            const supa::Query profilesQuery = db.from(QStringLiteral("profiles"))
                                                  .select(QStringLiteral("id, full_name, username, profile_avatar_url"))
                                                  .in(QStringLiteral("id"), ids);
            const QJsonArray profileRows = (co_await profilesQuery.execute()).rows();
            print(QStringLiteral("✅ Fetched %1 profiles").arg(profileRows.size()));
            QHash<QString, QJsonObject> byId;
            // Indexed by profile id, so each story row finds its author directly; a repeated id
            // keeps the last row.
            for (const QJsonValue& p : profileRows) byId.insert(p.toObject().value(QStringLiteral("id")).toString(), p.toObject());
            for (const QJsonValue& row : rows) stories.append(StoryModel::fromStoryRow(row.toObject(), byId));
            print(QStringLiteral("✅ Created %1 story models").arg(stories.size()));
        }
    } catch (const std::exception& e) {
        print(QStringLiteral("❌ Error fetching stories: ") + base::errorText(e));
        print(QStringLiteral("📋 Stack trace: ") + base::errorTypeName(e));
        stories.clear();
    }
    // Both strips are rebuilt even when there are no stories, so an earlier strip does not keep
    // stale entries.
    if (!self) co_return;
    m_stories = stories;
    if (!stories.isEmpty()) print(QStringLiteral("🔄 UI updated with %1 stories").arg(stories.size()));
    // The list header and the empty-state page each get their own strip, since one widget can be
    // in only one place.
    m_list->setHeader(newStoriesStrip());
    QWidget* strip = newStoriesStrip();
    // The new strip takes the old one's slot in the empty page's layout, and the old strip is
    // deleted after control returns to the event loop.
    if (auto* layout = m_emptyStrip->parentWidget()->layout()) {
        layout->replaceWidget(m_emptyStrip, strip);
        m_emptyStrip->deleteLater();
        m_emptyStrip = strip;
    }
    emit feedChanged();
}

// Checks for a logged-in user, lets the user pick an image, uploads it behind a progress dialog,
// inserts a stories row and then refetches stories. A cancelled pick ends quietly.
QCoro::Task<void> SocialFeedScreen::_addStory() {
    QPointer<SocialFeedScreen> self(this);
    const SocialFeedApiService api = m_api;
    print(QStringLiteral("📸 Adding new story..."));
    const auto userId = api.currentUserId();
    if (!userId) {
        print(QStringLiteral("❌ User not authenticated"));
        ui::showMessageBar(this, QStringLiteral("Please log in to add stories"));
        co_return;
    }
    // Declared outside the try so that the upload step below can use it.
    std::optional<QString> picked;
    try {
        print(QStringLiteral("📷 Opening image picker..."));
        picked = co_await ui::pickImage(this);
        if (!picked) {
            print(QStringLiteral("⚠️ No image selected"));
            co_return;
        }
        print(QStringLiteral("✅ Image selected: ") + *picked);
    } catch (const std::exception& e) {
        print(QStringLiteral("❌ Error in _addStory: ") + base::errorText(e));
        print(QStringLiteral("📋 Stack trace: ") + base::errorTypeName(e));
        if (self) ui::showErrorBar(this, QStringLiteral("Error: ") + base::errorText(e));
        co_return;
    }
    if (!self) co_return;
    auto progress = std::make_unique<social::ProgressDialog>(this, QStringLiteral("Uploading story..."));
    try {
        print(QStringLiteral("📤 Uploading image..."));
        const QString url = co_await api.uploadImage(*picked);
        print(QStringLiteral("✅ Image uploaded: ") + url);
        print(QStringLiteral("💾 Saving story to database..."));
        // Ordered so that the logged insert text keeps this key order; created_at is the local
        // time as ISO text.
        const base::OrderedJsonObject row{{QStringLiteral("user_id"), *userId},
                                          {QStringLiteral("media_url"), url},
                                          {QStringLiteral("media_type"), QStringLiteral("image")},
                                          {QStringLiteral("created_at"), base::json::localNowIso()}};
        print(QStringLiteral("📤 Insert data: ") + row.toJsonText());
        // select() after the insert makes single() return the saved row.
        const supa::Query insert = supa::SupabaseClient::instance().from(QStringLiteral("stories")).insertOrdered(row).select();
        const QJsonObject saved = co_await insert.single();
        print(QStringLiteral("✅ Story saved to database: ") + base::json::compactText(saved));
        if (!self) co_return;
        progress->close();
        print(QStringLiteral("🔄 Refreshing stories..."));
        // Awaited so that the success bar appears only after the strips show the new story.
        co_await _fetchStories();
        if (self) ui::showSuccessBar(this, QStringLiteral("Story added successfully!"), 2000);
    } catch (const std::exception& e) {
        print(QStringLiteral("❌ Upload error: ") + base::errorText(e));
        print(QStringLiteral("📋 Stack trace: ") + base::errorTypeName(e));
        progress->close();
        if (self) ui::showErrorBar(this, QStringLiteral("Failed to upload story: ") + base::errorText(e), 3000);
    }
}
