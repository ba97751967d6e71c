/*
 * Shows the signed-in member's social profile and their course studio. _loadUserProfile fetches
 * the profile and sets isLoading_, errorMessage_ and userProfile_; _redraw then rebuilds the app
 * bar and the whole scrolling body from those three values, choosing the loading, error,
 * create-profile or profile view. The profile view leaves an empty tab host, which _redrawTab
 * fills from m_posts or m_courses. _loadTab loads those lists for the selected tab and uses a
 * generation counter so that only the latest load lands. Coroutines keep a QPointer to the screen
 * and stop after any await the screen did not outlive.
 */
#include "features/social_feed/profile/social_profile_screen.h"

#include "core/widgets/screen_directory.h"
#include "features/edtech_hub/services/supabase_service.h"
#include "features/social_feed/profile/brand_icons.h"
#include "features/social_feed/profile/compact_count.h"
#include "features/social_feed/profile/course_analytics_screen.h"
#include "features/social_feed/profile/edit_profile_screen.h"
#include "features/social_feed/profile/posts_viewer_screen.h"
#include "platform/base/async.h"
#include "platform/base/console.h"
#include "platform/supabase/supabase_client.h"
#include "platform/ui/circle_avatar.h"
#include "platform/ui/collapsing_app_bar.h"
#include "platform/ui/colors.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/elided_label.h"
#include "platform/ui/flow_layout.h"
#include "platform/ui/lazy_column.h"
#include "platform/ui/fonts.h"
#include "platform/ui/message_bar.h"
#include "platform/ui/navigator.h"
#include "platform/ui/network_image.h"
#include "platform/ui/progress_indicator.h"
#include "platform/ui/pull_to_refresh.h"
#include "platform/ui/tap_frame.h"
#include "platform/ui/plain_text.h"

#include <QClipboard>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <exception>

using base::consolePrint;

namespace {

const QColor kBlue = ui::Colors::blue();
const QColor kGreen = ui::Colors::green();
const QColor kOrange = ui::Colors::orange();
const QColor kGrey(0x75, 0x75, 0x75);
const QColor kLightGrey(0xEE, 0xEE, 0xEE);
// Caps the width of the body's content column on wide windows.
constexpr int kMaxContentWidth = 935;

// Member text that may be long and hold no blanks: wrapped anywhere, at most
// `lines` lines, always plain.
ui::ElidedLabel* memberText(const QString& text, int lines, int px, const QColor& colour) {
    // Plain text keeps markup written by members from being rendered; the colour goes through the
    // palette's WindowText role.
    auto* l = new ui::ElidedLabel(text, lines);
    l->setTextFormat(Qt::PlainText);
    QFont font = l->font();
    font.setPixelSize(px);
    l->setFont(font);
    QPalette palette = l->palette();
    palette.setColor(QPalette::WindowText, colour);
    l->setPalette(palette);
    return l;
}

QLabel* iconLabel(const QString& icon, const QColor& colour, int size) {
    auto* l = new QLabel;
    l->setPixmap(ui::materialIcon(icon, colour, size).pixmap(size, size));
    // The label is fixed to the icon's size so that layouts never stretch it.
    l->setFixedSize(size, size);
    return l;
}

// A box whose height follows its width (square cells, 16:9 pictures).
class RatioBox : public QWidget {
public:
    RatioBox(QWidget* content, double heightPerWidth) : m_ratio(heightPerWidth) {
        // Takes ownership of the content by reparenting it. The Expanding/Preferred policy with
        // heightForWidth lets a layout give the box any width and derive the height from it: at
        // ratio 9/16, a width of 320 px gives a height of 180 px.
        content->setParent(this);
        m_content = content;
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override { return int(w * m_ratio); }
    // With no width to go on, the hint is 160 px wide: 160×160 for square cells and 160×90 for
    // 16:9.
    QSize sizeHint() const override { return {160, int(160 * m_ratio)}; }

protected:
    // The content always fills the whole box.
    void resizeEvent(QResizeEvent*) override { m_content->setGeometry(rect()); }

private:
    double m_ratio;
    QWidget* m_content;
};

// A small verified badge: a blue disc with a white check.
QLabel* verifiedBadge(int size) {
    auto* badge = new QLabel;
    badge->setObjectName(QStringLiteral("verifiedBadge"));
    // A radius of half the size makes the badge a circle. Size 26 gives a 13 px radius and an 18
    // px check, leaving 4 px on each side for the white 2 px border.
    badge->setFixedSize(size, size);
    badge->setAlignment(Qt::AlignCenter);
    badge->setPixmap(ui::materialIcon(QStringLiteral("check"), Qt::white, size - 8).pixmap(size - 8, size - 8));
    badge->setStyleSheet(QStringLiteral("QLabel#verifiedBadge { background: %1; border: 2px solid white; border-radius: %2px; }")
                             .arg(kBlue.name())
                             .arg(size / 2));
    return badge;
}

QPushButton* actionButton(const QString& text, const QString& icon, const QColor& colour, bool filled) {
    auto* button = new QPushButton(text);
    // Filled buttons get a white icon on the colour; outlined buttons use the colour for icon and
    // text on white. An empty icon name adds no icon.
    if (!icon.isEmpty()) button->setIcon(ui::materialIcon(icon, filled ? Qt::white : colour, 18));
    button->setCursor(Qt::PointingHandCursor);
    button->setMinimumHeight(38);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setStyleSheet(filled ? QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 8px;"
                                                  " font-weight: 600; padding: 0 12px; }")
                                       .arg(colour.name())
                                 : QStringLiteral("QPushButton { background: white; color: %1; border: 1px solid #BDBDBD;"
                                                  " border-radius: 8px; font-weight: 600; padding: 0 12px; }")
                                       .arg(colour.name()));
    return button;
}

QColor frameworkColour(const std::optional<QString>& code) {
    // An empty optional matches none of the codes, so it falls through to the grey.
    if (code == QStringLiteral("CUSTOM")) return kBlue;
    if (code == QStringLiteral("WRO")) return kOrange;
    if (code == QStringLiteral("FLL")) return kGreen;
    return QColor(0x9E, 0x9E, 0x9E);
}

// Keeps `pinned` in a corner of `host` (and `fill`, when given, over all of
// it) as the host resizes.
class CornerPin : public QObject {
public:
    CornerPin(QWidget* host, QWidget* pinned, Qt::Alignment corner, int margin, QWidget* fill = nullptr)
        : QObject(host), m_pinned(pinned), m_fill(fill), m_corner(corner), m_margin(margin) {
        host->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Show is handled as well as Resize, so the pinned widget is placed even before any size
        // change. Only top corners are supported: y is always the margin, and x is the margin from
        // the left or right. For example, a host 200 px wide, a pinned widget 24 px wide and a
        // margin of 6 in the right corner give x 170.
        if (event->type() == QEvent::Resize || event->type() == QEvent::Show) {
            auto* host = static_cast<QWidget*>(watched);
            if (m_fill) m_fill->setGeometry(host->rect());
            m_pinned->adjustSize();
            const int x = (m_corner & Qt::AlignRight) ? host->width() - m_pinned->width() - m_margin : m_margin;
            m_pinned->move(x, m_margin);
            m_pinned->raise();
        }
        // Returning false lets the host handle its own resize and show events.
        return false;
    }

private:
    QWidget* m_pinned;
    QWidget* m_fill;
    Qt::Alignment m_corner;
    int m_margin;
};

void clearLayout(QLayout* layout) {
    // Each item is taken out and its item object deleted. Widgets are hidden at once but freed
    // with deleteLater, so a widget whose own signal led here is not destroyed while that signal
    // is still being handled.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* old = item->widget()) {
            old->hide();
            old->deleteLater();
        }
        delete item;
    }
}

} // namespace

SocialProfileScreen::SocialProfileScreen(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("socialProfileScreen"));
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("QWidget#socialProfileScreen { background: #FAFAFA; }"));
    m_frame = new QVBoxLayout(this);
    m_frame->setContentsMargins(0, 0, 0, 0);
    m_frame->setSpacing(0);
    // The scroll area is the frame layout's only child, and its refresh gesture reruns the full
    // profile load.
    m_scroll = new ui::PullToRefresh(this);
    m_scroll->setObjectName(QStringLiteral("socialProfileScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The lambda returns the task so that pull-to-refresh can await it.
    m_scroll->setOnRefresh([this]() -> QCoro::Task<void> { return _loadUserProfile(); });
    m_frame->addWidget(m_scroll, 1);
    // Draws the starting state at once, before any load has run.
    _redraw();
    // A zero timer defers the first load until after the constructor returns; the task then runs
    // detached.
    QTimer::singleShot(0, this, [this] { base::startDetached(_loadUserProfile()); });
}

SocialProfileScreen::~SocialProfileScreen() = default;

// ---- texts ----

QString SocialProfileScreen::_formatNumber(qint64 n) { return compactCount(n); }

QString SocialProfileScreen::_formatDate(const QDateTime& time, const QDateTime& now) {
    // Counts whole days by integer division: 400 days gives "1y ago", 45 gives "1mo ago" and 30
    // gives "30d ago". Under a day, or a time in the future, gives "Today".
    const qint64 days = time.msecsTo(now) / 86'400'000;
    if (days > 365) return QString::number(days / 365) + QStringLiteral("y ago");
    if (days > 30) return QString::number(days / 30) + QStringLiteral("mo ago");
    if (days < 1) return QStringLiteral("Today");
    return QString::number(days) + QStringLiteral("d ago");
}

QString SocialProfileScreen::courseLink(const QString& courseId) {
    // The id is percent-encoded so that characters such as spaces or slashes cannot break the
    // link; "a b" becomes "a%20b".
    return QStringLiteral("tallowyn://courses/") + QString::fromLatin1(QUrl::toPercentEncoding(courseId));
}

// ---- data ----

QCoro::Task<void> SocialProfileScreen::_loadUserProfile() {
    QPointer<SocialProfileScreen> self(this);
    // When the member is not signed in or has no user id, the screen goes straight to the error
    // view with a message, and no request is made.
    if (!apiService.isAuthenticated()) {
        isLoading_ = false;
        errorMessage_ = QStringLiteral("User not authenticated");
        _redraw();
        co_return;
    }
    const std::optional<QString> userId = apiService.currentUserId();
    if (!userId || userId->isEmpty()) {
        isLoading_ = false;
        errorMessage_ = QStringLiteral("No user ID available");
        _redraw();
        co_return;
    }
    // Shows the spinner and clears any earlier error before the request starts.
    isLoading_ = true;
    errorMessage_.reset();
    _redraw();
    try {
        consolePrint(QStringLiteral("Loading profile for user: ") + *userId);
        // The request runs on a copy held in the coroutine's own frame, so the member is not
        // touched while the screen may be destroyed during the await.
        const ApiService api = apiService;
        const std::optional<UserProfile> loaded = co_await api.fetchUserProfile(*userId);
        // The screen may have been closed while waiting; if so, none of its state is touched.
        if (!self) co_return;
        userProfile_ = loaded;
        isLoading_ = false;
        // No row means the member has no social profile yet: userProfile_ stays empty, and _redraw
        // shows the create-profile view.
        if (!loaded) consolePrint(QStringLiteral("No profile found - user needs to create one"));
        else consolePrint(QStringLiteral("Profile loaded successfully: ") + loaded->displayName());
        _redraw();
        // Tab content loads only after the profile view exists, because _loadTab needs the
        // profile's user id and draws into that view's tab host.
        if (loaded) co_await _loadTab();
    } catch (const std::exception& e) {
        const QString error = base::errorText(e);
        consolePrint(QStringLiteral("Error loading profile: ") + error);
        if (!self) co_return;
        // The profile is dropped so that the error view is drawn instead of the profile.
        userProfile_.reset();
        isLoading_ = false;
        errorMessage_ = error;
        _redraw();
    }
}

// userId is taken by value so that it lives in the coroutine frame instead of referring to the
// caller's string across the await.
QCoro::Task<QList<QJsonObject>> SocialProfileScreen::_fetchUserPosts(QString userId) const {
    try {
        supa::SupabaseClient& client = supa::SupabaseClient::instance();
        // Reads all columns of the member's posts, newest first.
        const supa::Query query = client.from(QStringLiteral("posts"))
                                      .select(QStringLiteral("*"))
                                      .eq(QStringLiteral("user_id"), userId)
                                      .order(QStringLiteral("created_at"), supa::Desc);
        const supa::PostgrestResponse response = co_await query.execute();
        QList<QJsonObject> rows;
        for (const QJsonValue& row : response.rows()) rows << row.toObject();
        co_return rows;
    } catch (const std::exception& e) {
        consolePrint(QStringLiteral("Error fetching posts: ") + base::errorText(e));
    }
    co_return QList<QJsonObject>{};
}

QCoro::Task<QList<CourseModel>> SocialProfileScreen::_fetchUserCourses(QString userId) const {
    try {
        supa::SupabaseClient& client = supa::SupabaseClient::instance();
        const supa::Query query = client.from(QStringLiteral("courses"))
                                      .select(QStringLiteral("*, competition_frameworks(name, code), topics:topics(count)"))
                                      .eq(QStringLiteral("created_by"), userId)
                                      .order(QStringLiteral("created_at"), supa::Desc);
        const supa::PostgrestResponse response = co_await query.execute();
        QList<CourseModel> courses;
        for (const QJsonValue& value : response.rows()) {
            QJsonObject row = value.toObject();
            const QJsonValue framework = row.value(QStringLiteral("competition_frameworks"));
            // The framework name and code are copied up to top-level keys so that
            // CourseModel::fromJson reads them with the rest; a missing framework leaves both keys
            // absent.
            if (framework.isObject()) {
                row.insert(QStringLiteral("framework_name"), framework.toObject().value(QStringLiteral("name")));
                row.insert(QStringLiteral("framework_code"), framework.toObject().value(QStringLiteral("code")));
            }
            // The topic count arrives as an array holding one object: [{"count": 7}] gives
            // topics_count 7, and an empty or missing array gives 0.
            const QJsonArray topics = row.value(QStringLiteral("topics")).toArray();
            row.insert(QStringLiteral("topics_count"),
                       topics.isEmpty() ? QJsonValue(0) : topics.first().toObject().value(QStringLiteral("count")));
            courses << CourseModel::fromJson(row);
        }
        co_return courses;
    } catch (const std::exception& e) {
        consolePrint(QStringLiteral("Error fetching user courses: ") + base::errorText(e));
    }
    co_return QList<CourseModel>{};
}

// The selected tab's query: after a load that found a profile, on
// pull-to-refresh (through the load) and when a tab is chosen.
QCoro::Task<void> SocialProfileScreen::_loadTab() {
    // There is nothing to load before a profile exists.
    if (!userProfile_) co_return;
    QPointer<SocialProfileScreen> self(this);
    // Each call takes a new number, and its results are stored only if no later call has started
    // meanwhile. For example, choosing Courses while posts are loading makes the posts call
    // (number 1) see generation 2 and drop its rows.
    const int generation = ++m_tabGeneration;
    // The user id and the tab are captured up front, so a later profile or tab change cannot alter
    // this call part-way through.
    const QString userId = userProfile_->userId;
    const ProfileTab tab = selectedTab_;
    // The spinner shows in the tab host until the load completes. A call that is dropped leaves
    // the spinner for the newer call to clear.
    m_tabLoading = true;
    _redrawTab();
    if (tab == ProfileTab::posts) {
        const QList<QJsonObject> rows = co_await _fetchUserPosts(userId);
        if (!self || generation != m_tabGeneration) co_return;
        m_posts = rows;
    } else {
        const QList<CourseModel> courses = co_await _fetchUserCourses(userId);
        if (!self || generation != m_tabGeneration) co_return;
        // Only creators are offered a new course: others would fill the form for a refusal.
        const bool creator = co_await edtech::SupabaseService().canCreateCourses();
        if (!self || generation != m_tabGeneration) co_return;
        // Courses and the creator flag are stored together, and only after both awaits, so the tab
        // never mixes values from two different loads.
        m_courses = courses;
        m_canCreateCourses = creator;
    }
    m_tabLoading = false;
    _redrawTab();
}

void SocialProfileScreen::selectTab(ProfileTab tab) {
    // The tab changes before its content arrives; the spinner stands in until _loadTab finishes.
    selectedTab_ = tab;
    base::startDetached(_loadTab());
}

QCoro::Task<void> SocialProfileScreen::_navigateToEditProfile(bool isNewProfile, std::optional<UserProfile> profile) {
    consolePrint(QStringLiteral("Navigating to edit profile - isNewProfile: ") +
                 (isNewProfile ? QStringLiteral("true") : QStringLiteral("false")));
    ui::Navigator* nav = ui::Navigator::of(this);
    // Without a navigator above the screen there is nothing to push onto, so the call ends.
    if (!nav) co_return;
    QPointer<SocialProfileScreen> self(this);
    // Awaits the pushed form's result.
    const QVariant result = co_await nav->push(new EditProfileScreen(profile, isNewProfile), QStringLiteral("/edit-profile"));
    if (!self) co_return;
    // Only a Bool true reloads the profile; any other result, including leaving without one, keeps
    // the current data.
    if (result.typeId() == QMetaType::Bool && result.toBool()) {
        consolePrint(QStringLiteral("Profile was updated, refreshing data"));
        // Awaited, so the reload finishes before this coroutine ends.
        co_await _loadUserProfile();
    }
}

void SocialProfileScreen::_openEarnings() {
    if (ui::Navigator* nav = ui::Navigator::of(this))
        (void)nav->push(ScreenDirectory::instance().monetizationDashboard(), QStringLiteral("/monetization"));
}

void SocialProfileScreen::_openAddCourse() {
    if (ui::Navigator* nav = ui::Navigator::of(this))
        (void)nav->push(ScreenDirectory::instance().addCourse(), QStringLiteral("/add-course"));
}

void SocialProfileScreen::_openEditCourse(const CourseModel& course) {
    if (ui::Navigator* nav = ui::Navigator::of(this))
        (void)nav->push(ScreenDirectory::instance().editCourse(course), QStringLiteral("/edit-course"));
}

void SocialProfileScreen::_showCourseAnalytics(const CourseModel& course) {
    if (ui::Navigator* nav = ui::Navigator::of(this))
        (void)nav->push(new CourseAnalyticsScreen(course), QStringLiteral("/course-analytics"));
}

QCoro::Task<void> SocialProfileScreen::_viewCourseDetails(CourseModel course) {
    // Shows the course detail screen for the given course in a full-height sheet.
    co_await ui::showModalBottomSheet(this, ScreenDirectory::instance().courseDetail(course), ui::SheetHeight::fullHeight);
}

QCoro::Task<void> SocialProfileScreen::_shareCourse(CourseModel course) {
    // `course` is taken by value, so it stays valid in the coroutine frame across the await.
    QPointer<SocialProfileScreen> self(this);
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("shareSheet"));
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(24, 4, 24, 16);
    layout->setSpacing(8);
    auto* handle = new QWidget;
    handle->setObjectName(QStringLiteral("dragHandle"));
    handle->setAttribute(Qt::WA_StyledBackground, true);
    handle->setFixedSize(40, 4);
    handle->setStyleSheet(QStringLiteral("QWidget#dragHandle { background: #BDBDBD; border-radius: 2px; }"));
    layout->addWidget(handle, 0, Qt::AlignHCenter);
    layout->addSpacing(8);
    QLabel* title = ui::plainLabel(QStringLiteral("Share Course"), 18, QFont::Bold);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    ui::ElidedLabel* name = memberText(course.title, 2, 14, kGrey);
    name->setAlignment(Qt::AlignCenter);
    layout->addWidget(name);
    layout->addSpacing(8);
    struct Entry {
        QString label;
        QString icon;
        QColor colour;
        QString action;
    };
    for (const Entry& entry : {Entry{QStringLiteral("Copy Link"), QStringLiteral("link"), kBlue, QStringLiteral("copy")},
                               Entry{QStringLiteral("Share via..."), QStringLiteral("share"), kGreen, QStringLiteral("share")},
                               Entry{QStringLiteral("Show QR Code"), QStringLiteral("qr_code"), kOrange, QStringLiteral("qr")}}) {
        auto* button = new QPushButton(ui::materialIcon(entry.icon, entry.colour, 24), entry.label);
        button->setObjectName(QStringLiteral("shareEntry"));
        button->setIconSize(QSize(24, 24));
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setMinimumHeight(48);
        button->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 0 8px; border: none; font-size: 15px; }"
                                             "QPushButton:hover { background: #F5F5F5; }"));
        const QString action = entry.action;
        // Each entry closes the sheet with its action string, which becomes the sheet's result.
        connect(button, &QPushButton::clicked, button, [button, action] { ui::closeDialog(button, action); });
        layout->addWidget(button);
    }
    const QVariant chosen = co_await ui::showModalBottomSheet(this, panel);
    if (!self) co_return;
    // Only "copy" is acted on here: the course link goes to the clipboard and a message bar
    // confirms it.
    if (chosen.toString() == QLatin1String("copy")) {
        QGuiApplication::clipboard()->setText(courseLink(course.id));
        ui::showMessageBar(this, QStringLiteral("Link copied to clipboard"));
    }
}

// ---- building ----

void SocialProfileScreen::_redraw() {
    // The app bar lies over the top of the scrolling body and collapses as it
    // scrolls; both follow the state.
    if (m_appBar) {
        // The old bar is hidden at once and deleted later. The pointer is cleared so that
        // _buildBody adds no spacer unless a new bar is built.
        m_appBar->hide();
        m_appBar->deleteLater();
        m_appBar = nullptr;
    }
    // Both belong to the body that is about to be replaced, so they are forgotten before it is
    // rebuilt; _buildProfileScreen sets them again.
    m_tabHost = nullptr;
    m_tabButtons.clear();
    // The bar appears only in the settled states: the create-profile view, titled "Profile", and
    // the profile view, titled with the member's name and given a settings button.
    if (!isLoading_ && !errorMessage_) {
        const QString title = userProfile_ ? userProfile_->displayName() : QStringLiteral("Profile");
        m_appBar = _buildAppBar(title, userProfile_.has_value());
    }
    // Built after the bar, because the body starts with the bar's spacer.
    QWidget* body = _buildBody();
    // takeWidget detaches the old body without deleting it, so it can be freed later in the same
    // way as the bar.
    QWidget* old = m_scroll->takeWidget();
    m_scroll->setWidget(body);
    if (old) {
        old->hide();
        old->deleteLater();
    }
    m_current = body;
    // The new body may hold a fresh, empty tab host, which has to be filled now.
    _redrawTab();
}

QWidget* SocialProfileScreen::_buildBody() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("socialProfileBody"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Reserves room at the top so that the content starts below the bar lying over it.
    if (m_appBar) column->addWidget(m_appBar->spacer());
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    column->addLayout(row, 1);
    QWidget* content = nullptr;
    // Loading takes precedence over an error, and an error over a missing profile.
    if (isLoading_) content = _buildLoading();
    else if (errorMessage_) content = _buildErrorScreen();
    else if (!userProfile_) content = _buildEmptyProfileScreen();
    else content = _buildProfileScreen();
    content->setMaximumWidth(kMaxContentWidth);
    row->addWidget(content, 1);
    return page;
}

QWidget* SocialProfileScreen::_buildLoading() {
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("profileLoading"));
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(16, 120, 16, 16);
    layout->addWidget(new ui::CircularProgressIndicator(view), 0, Qt::AlignHCenter);
    QLabel* text = ui::plainLabel(QStringLiteral("Loading profile..."), 15, QFont::Normal, kGrey);
    text->setAlignment(Qt::AlignCenter);
    layout->addWidget(text);
    layout->addStretch(1);
    return view;
}

ui::CollapsingAppBar* SocialProfileScreen::_buildAppBar(const QString& title, bool withSettings) {
    auto* bar = new ui::CollapsingAppBar(m_scroll, 100, 56);
    bar->setObjectName(QStringLiteral("profileAppBar"));
    auto restyle = [bar] {
        // The line under the bar shows once it has collapsed onto the page.
        bar->setStyleSheet(QStringLiteral("QWidget#profileAppBar { background: white; border-bottom: 1px solid %1; }")
                               .arg(bar->collapse() >= 1.0 ? QStringLiteral("#EEEEEE") : QStringLiteral("white")));
    };
    // The style is applied once for the start and again on every extent change.
    restyle();
    connect(bar, &ui::CollapsingAppBar::extentChanged, bar, restyle);
    QHBoxLayout* row = bar->toolbar();
    ui::ElidedLabel* name = memberText(title, 1, 20, QColor(0, 0, 0, 222));
    name->setObjectName(QStringLiteral("profileTitle"));
    QFont font = name->font();
    font.setBold(true);
    name->setFont(font);
    row->addWidget(name, 1, Qt::AlignVCenter);
    if (withSettings) {
        auto* settings = new QToolButton;
        settings->setObjectName(QStringLiteral("settingsButton"));
        settings->setIcon(ui::materialIcon(QStringLiteral("settings"), QColor(0, 0, 0, 222), 24));
        settings->setIconSize(QSize(24, 24));
        settings->setToolTip(QStringLiteral("Settings"));
        settings->setAutoRaise(true);
        row->addWidget(settings);
    }
    return bar;
}

QWidget* SocialProfileScreen::_buildStatColumn(const QString& caption, const QString& value) {
    auto* column = new QWidget;
    column->setObjectName(QStringLiteral("statColumn"));
    column->setProperty("label", caption);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    QLabel* number = ui::plainLabel(value, 18, QFont::Bold);
    number->setObjectName(QStringLiteral("statValue"));
    number->setAlignment(Qt::AlignCenter);
    layout->addWidget(number);
    QLabel* text = ui::plainLabel(caption, 13, QFont::Normal, kGrey);
    text->setAlignment(Qt::AlignCenter);
    layout->addWidget(text);
    return column;
}

QWidget* SocialProfileScreen::_buildProfileScreen() {
    const UserProfile& p = *userProfile_;
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("profileView"));
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(10);

    auto* top = new QHBoxLayout;
    top->setSpacing(16);
    auto* avatarBox = new QWidget;
    // The avatar box is 100 px square. The 26 px verified badge is placed at 72,72, so it ends 2
    // px inside the bottom-right corner.
    avatarBox->setFixedSize(100, 100);
    auto* avatar = new ui::CircleAvatar(50, avatarBox);
    avatar->setObjectName(QStringLiteral("profileAvatar"));
    avatar->setBackground(QColor(0x9E, 0x9E, 0x9E));
    avatar->setLetters(p.initials());
    if (p.hasAvatar()) avatar->setImageUrl(*p.profileAvatarUrl);
    if (p.isVerified) {
        QLabel* badge = verifiedBadge(26);
        badge->setParent(avatarBox);
        badge->move(100 - 28, 100 - 28);
    }
    top->addWidget(avatarBox);
    top->addWidget(_buildStatColumn(QStringLiteral("Posts"), QStringLiteral("42")), 1);
    top->addWidget(_buildStatColumn(QStringLiteral("Followers"), QStringLiteral("1.2K")), 1);
    top->addWidget(_buildStatColumn(QStringLiteral("Following"), QStringLiteral("256")), 1);
    layout->addLayout(top);

    auto* nameRow = new QHBoxLayout;
    nameRow->setSpacing(6);
    ui::ElidedLabel* name = memberText(p.displayName(), 2, 17, QColor(0, 0, 0, 222));
    name->setObjectName(QStringLiteral("profileName"));
    QFont bold = name->font();
    bold.setBold(true);
    name->setFont(bold);
    nameRow->addWidget(name, 0);
    if (p.isVerified) {
        QLabel* verified = iconLabel(QStringLiteral("verified"), kBlue, 18);
        verified->setObjectName(QStringLiteral("verifiedIcon"));
        nameRow->addWidget(verified);
    }
    nameRow->addStretch(1);
    layout->addLayout(nameRow);
    // Profession, category, bio, location and website are each added only when they have content.
    if (!p.profession.isEmpty()) {
        auto* profession = memberText(p.profession, 2, 14, kGrey);
        profession->setObjectName(QStringLiteral("profileProfession"));
        layout->addWidget(profession);
    }
    if (!p.category.isEmpty()) {
        QLabel* chip = ui::plainLabel(p.category, 12, QFont::Medium, QColor(0x61, 0x61, 0x61));
        chip->setObjectName(QStringLiteral("categoryChip"));
        chip->setStyleSheet(QStringLiteral("QLabel#categoryChip { background: #EEEEEE; border-radius: 10px; padding: 2px 10px; }"));
        chip->setMaximumWidth(400);
        layout->addWidget(chip, 0, Qt::AlignLeft);
    }
    if (p.hasBio()) {
        auto* bio = memberText(p.bio, 30, 14, QColor(0, 0, 0, 222));
        bio->setObjectName(QStringLiteral("profileBio"));
        layout->addWidget(bio);
    }
    // Adds an icon followed by up to two lines of text; links are blue and underlined.
    auto iconLine = [&](const QString& icon, const QString& text, const QString& name, bool link) {
        auto* row = new QHBoxLayout;
        row->setSpacing(6);
        row->addWidget(iconLabel(icon, kGrey, 16), 0, Qt::AlignTop);
        auto* value = memberText(text, 2, 14, link ? kBlue : QColor(0x42, 0x42, 0x42));
        value->setObjectName(name);
        if (link) {
            QFont underlined = value->font();
            underlined.setUnderline(true);
            value->setFont(underlined);
        }
        row->addWidget(value, 1);
        layout->addLayout(row);
    };
    if (p.hasLocation()) iconLine(QStringLiteral("location_on"), p.location, QStringLiteral("profileLocation"), false);
    // Shown as a link but never opened.
    if (p.hasWebsite()) iconLine(QStringLiteral("link"), p.website, QStringLiteral("profileWebsite"), true);
    if (p.hasSocialLinks()) {
        auto* links = new QWidget;
        links->setObjectName(QStringLiteral("socialLinks"));
        auto* flow = new ui::FlowLayout(links, 16, 6);
        flow->setContentsMargins(0, 0, 0, 0);
        // Links always appear in the order instagram, twitter, linkedin, whatever order the map
        // keeps; other keys are not shown.
        for (const char* network : {"instagram", "twitter", "linkedin"}) {
            const QString key = QString::fromLatin1(network);
            if (p.socialLinks.contains(key)) flow->addWidget(_buildSocialLink(key, p.socialLinks.value(key)));
        }
        layout->addWidget(links);
    }

    auto* actions = new QHBoxLayout;
    actions->setSpacing(8);
    QPushButton* edit = actionButton(QStringLiteral("Edit Profile"), QString(), QColor(0, 0, 0, 222), false);
    edit->setObjectName(QStringLiteral("editProfileButton"));
    connect(edit, &QPushButton::clicked, this, [this] {
        // Passes the current profile so that the form opens already filled in.
        base::startDetached(_navigateToEditProfile(false, userProfile_));
    });
    QPushButton* earnings = actionButton(QStringLiteral("Earnings"), QStringLiteral("attach_money"), kGreen, true);
    earnings->setObjectName(QStringLiteral("earningsButton"));
    connect(earnings, &QPushButton::clicked, this, [this] { _openEarnings(); });
    QPushButton* share = actionButton(QStringLiteral("Share Profile"), QString(), QColor(0, 0, 0, 222), false);
    share->setObjectName(QStringLiteral("shareProfileButton"));
    actions->addWidget(edit, 1);
    actions->addWidget(earnings, 1);
    actions->addWidget(share, 1);
    layout->addSpacing(4);
    layout->addLayout(actions);

    auto* tabs = new QHBoxLayout;
    tabs->setSpacing(0);
    tabs->addWidget(_buildTabButton(QStringLiteral("grid_on"), selectedTab_ == ProfileTab::posts, QStringLiteral("Posts"),
                                    ProfileTab::posts),
                    1);
    tabs->addWidget(_buildTabButton(QStringLiteral("school"), selectedTab_ == ProfileTab::courses, QStringLiteral("Courses"),
                                    ProfileTab::courses),
                    1);
    layout->addSpacing(8);
    layout->addLayout(tabs);

    // Left empty here: _redraw calls _redrawTab after the body is set, and that call fills the
    // host.
    m_tabHost = new QWidget;
    m_tabHost->setObjectName(QStringLiteral("tabHost"));
    auto* host = new QVBoxLayout(m_tabHost);
    host->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tabHost, 1);
    return view;
}

QWidget* SocialProfileScreen::_buildTabButton(const QString& icon, bool selected, const QString& text, ProfileTab tab) {
    auto* button = new ui::TapFrame;
    button->setObjectName(QStringLiteral("tabButton"));
    // The "tab" and "icon" properties are what _redrawTab reads to style the button; its selected
    // look is set there.
    button->setProperty("tab", text);
    button->setAccessibleName(text);
    auto* layout = new QVBoxLayout(button);
    layout->setContentsMargins(0, 10, 0, 0);
    layout->setSpacing(4);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* iconView = new QLabel;
    iconView->setObjectName(QStringLiteral("tabIcon"));
    row->addWidget(iconView);
    QLabel* caption = ui::plainLabel(text, 14);
    caption->setObjectName(QStringLiteral("tabLabel"));
    row->addWidget(caption);
    row->addStretch(1);
    layout->addLayout(row);
    auto* underline = new QWidget;
    underline->setObjectName(QStringLiteral("tabUnderline"));
    underline->setAttribute(Qt::WA_StyledBackground, true);
    underline->setFixedHeight(2);
    layout->addWidget(underline);
    button->setProperty("icon", icon);
    // Tapping a tab reselects and reloads it, even when it is the tab already shown.
    connect(button, &ui::TapFrame::tapped, this, [this, tab] { selectTab(tab); });
    // Collected so that _redrawTab can restyle every tab button.
    m_tabButtons.append(button);
    Q_UNUSED(selected);
    return button;
}

QWidget* SocialProfileScreen::_buildSocialLink(const QString& network, const QString& handle) {
    auto* link = new QWidget;
    link->setObjectName(QStringLiteral("socialLink"));
    link->setProperty("network", network);
    auto* row = new QHBoxLayout(link);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    auto* icon = new QLabel;
    icon->setPixmap(brandIcon(network, brandColour(network), 16).pixmap(16, 16));
    row->addWidget(icon);
    // Handles get "@" in front and are kept to one line within 260 px.
    auto* text = memberText(QStringLiteral("@") + handle, 1, 13, brandColour(network));
    text->setObjectName(QStringLiteral("socialHandle"));
    text->setMaximumWidth(260);
    row->addWidget(text);
    return link;
}

QWidget* SocialProfileScreen::_buildEmptyState(const QString& icon, const QString& line, const QString& title,
                                               const QString& actionLabel, std::function<void()> action) {
    auto* state = new QWidget;
    state->setObjectName(QStringLiteral("emptyState"));
    auto* layout = new QVBoxLayout(state);
    layout->setContentsMargins(16, 40, 16, 40);
    layout->setSpacing(8);
    layout->addWidget(iconLabel(icon, QColor(0xBD, 0xBD, 0xBD), 64), 0, Qt::AlignHCenter);
    QLabel* heading = ui::plainLabel(title, 18, QFont::Bold, QColor(0x61, 0x61, 0x61));
    heading->setAlignment(Qt::AlignCenter);
    layout->addWidget(heading);
    QLabel* text = ui::plainLabel(line, 14, QFont::Normal, kGrey);
    text->setAlignment(Qt::AlignCenter);
    layout->addWidget(text);
    // Without a label no button is made; the action runs only if one was given.
    if (!actionLabel.isEmpty()) {
        QPushButton* button = actionButton(actionLabel, QStringLiteral("add"), kBlue, true);
        button->setObjectName(QStringLiteral("emptyStateAction"));
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        connect(button, &QPushButton::clicked, this, [action] { if (action) action(); });
        layout->addSpacing(8);
        layout->addWidget(button, 0, Qt::AlignHCenter);
    }
    return state;
}

QWidget* SocialProfileScreen::_buildEmptyProfileScreen() {
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("createProfileView"));
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);
    auto* top = new QHBoxLayout;
    top->setSpacing(16);
    auto* avatar = new ui::CircleAvatar(50);
    avatar->setBackground(QColor(0xBD, 0xBD, 0xBD));
    avatar->setLetters(QString());
    auto* person = iconLabel(QStringLiteral("person"), Qt::white, 56);
    person->setParent(avatar);
    // An offset of 22 px centres a 56 px icon in a 100 px square: (100 − 56) / 2 = 22.
    person->move(22, 22);
    top->addWidget(avatar);
    for (const char* caption : {"Posts", "Followers", "Following"})
        top->addWidget(_buildStatColumn(QString::fromLatin1(caption), QStringLiteral("0")), 1);
    layout->addLayout(top);
    layout->addSpacing(8);
    layout->addWidget(ui::plainLabel(QStringLiteral("Welcome!"), 20, QFont::Bold));
    layout->addWidget(ui::plainLabel(QStringLiteral("Complete your social profile to get started"), 14, QFont::Normal, kGrey));
    QPushButton* create = actionButton(QStringLiteral("Create Social Profile"), QString(), kBlue, true);
    create->setObjectName(QStringLiteral("createProfileButton"));
    create->setMinimumHeight(44);
    // Opens the form in create mode, with no profile.
    connect(create, &QPushButton::clicked, this, [this] { base::startDetached(_navigateToEditProfile(true, std::nullopt)); });
    layout->addWidget(create);
    layout->addSpacing(16);
    layout->addWidget(ui::plainLabel(QStringLiteral("No posts yet"), 16, QFont::DemiBold));
    auto* box = new QFrame;
    box->setObjectName(QStringLiteral("firstPostBox"));
    box->setFixedHeight(200);
    box->setStyleSheet(QStringLiteral("QFrame#firstPostBox { background: #EEEEEE; border-radius: 12px; }"));
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->addStretch(1);
    boxLayout->addWidget(iconLabel(QStringLiteral("camera_alt"), QColor(0x9E, 0x9E, 0x9E), 48), 0, Qt::AlignHCenter);
    QLabel* share = ui::plainLabel(QStringLiteral("Share your first post"), 14, QFont::Normal, kGrey);
    share->setAlignment(Qt::AlignCenter);
    boxLayout->addWidget(share);
    boxLayout->addStretch(1);
    layout->addWidget(box);
    layout->addStretch(1);
    return view;
}

QWidget* SocialProfileScreen::_buildErrorScreen() {
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("profileError"));
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(24, 100, 24, 24);
    layout->setSpacing(12);
    layout->addWidget(iconLabel(QStringLiteral("error_outline"), ui::Colors::red(), 64), 0, Qt::AlignHCenter);
    QLabel* title = ui::plainLabel(QStringLiteral("Error Loading Profile"), 20, QFont::Bold);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    // The error text is shown in up to six lines.
    auto* message = memberText(errorMessage_.value_or(QString()), 6, 14, kGrey);
    message->setObjectName(QStringLiteral("errorMessage"));
    message->setAlignment(Qt::AlignHCenter);
    layout->addWidget(message);
    QPushButton* retry = actionButton(QStringLiteral("Try Again"), QStringLiteral("refresh"), kBlue, true);
    retry->setObjectName(QStringLiteral("tryAgainButton"));
    retry->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Retry reruns the whole profile load.
    connect(retry, &QPushButton::clicked, this, [this] { base::startDetached(_loadUserProfile()); });
    layout->addWidget(retry, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    return view;
}

// ---- tabs ----

void SocialProfileScreen::_redrawTab() {
    for (QWidget* button : std::as_const(m_tabButtons)) {
        // A button is selected when its "tab" property equals the caption of selectedTab_. The
        // selected button's icon, label and underline turn dark; the others turn grey.
        const bool selected = button->property("tab").toString() ==
                              (selectedTab_ == ProfileTab::posts ? QStringLiteral("Posts") : QStringLiteral("Courses"));
        const QColor colour = selected ? QColor(0, 0, 0, 222) : QColor(0x9E, 0x9E, 0x9E);
        auto* icon = button->findChild<QLabel*>(QStringLiteral("tabIcon"));
        icon->setPixmap(ui::materialIcon(button->property("icon").toString(), colour, 20).pixmap(20, 20));
        auto* text = button->findChild<QLabel*>(QStringLiteral("tabLabel"));
        QFont font = text->font();
        font.setBold(selected);
        text->setFont(font);
        QPalette palette = text->palette();
        palette.setColor(QPalette::WindowText, colour);
        text->setPalette(palette);
        button->setProperty("selected", selected);
        button->findChild<QWidget*>(QStringLiteral("tabUnderline"))
            ->setStyleSheet(selected ? QStringLiteral("background: black;") : QStringLiteral("background: #EEEEEE;"));
    }
    // The loading, error and create-profile views have no tab host, so only the buttons are
    // restyled.
    if (!m_tabHost) return;
    // Old tab content is removed before the new content goes in.
    clearLayout(m_tabHost->layout());
    QWidget* content = nullptr;
    if (m_tabLoading) {
        content = new QWidget;
        auto* l = new QVBoxLayout(content);
        l->setContentsMargins(0, 40, 0, 40);
        l->addWidget(new ui::CircularProgressIndicator(content), 0, Qt::AlignHCenter);
    } else {
        content = selectedTab_ == ProfileTab::posts ? _buildPostsTab() : _buildCoursesTab();
    }
    auto* host = static_cast<QVBoxLayout*>(m_tabHost->layout());
    host->addWidget(content);
    // Room left below a short tab stays empty rather than stretching its grid.
    host->addStretch(1);
}

QWidget* SocialProfileScreen::_buildPostsTab() {
    if (m_posts.isEmpty())
        return _buildEmptyState(QStringLiteral("camera_alt"), QStringLiteral("Share your first post"),
                                QStringLiteral("No Posts Yet"));
    // Three square cells a row, made only for the rows near the view.
    auto* grid = new ui::LazyColumn(m_scroll, nullptr, [this](int i, QWidget*) { return _buildPostGridItem(m_posts[i], i); });
    grid->setObjectName(QStringLiteral("postsGrid"));
    grid->setRowMargins(QMargins(0, 8, 0, 0));
    grid->setRowSpacing(2);
    grid->setItemsPerRow(3, 2);
    // Tells the column how many items there are; the builder makes each cell by indexing into
    // m_posts.
    grid->reset(int(m_posts.size()));
    return grid;
}

QWidget* SocialProfileScreen::_buildPostGridItem(const QJsonObject& post, int index) {
    auto* cell = new ui::TapFrame;
    cell->setObjectName(QStringLiteral("postCell"));
    cell->setProperty("postIndex", index);
    auto* fill = new QVBoxLayout(cell);
    fill->setContentsMargins(0, 0, 0, 0);
    QWidget* picture = nullptr;
    const QJsonValue imageUrl = post.value(QStringLiteral("image_url"));
    if (imageUrl.isString() && !imageUrl.toString().isEmpty()) {
        auto* image = new ui::NetworkImage;
        image->setObjectName(QStringLiteral("postCellImage"));
        image->setFit(ui::NetworkImage::Fit::cover);
        image->setUrl(imageUrl.toString());
        picture = image;
    } else {
        auto* empty = new QLabel;
        empty->setObjectName(QStringLiteral("postCellPlaceholder"));
        empty->setAlignment(Qt::AlignCenter);
        empty->setAutoFillBackground(true);
        QPalette palette = empty->palette();
        palette.setColor(QPalette::Window, QColor(0xE0, 0xE0, 0xE0));
        empty->setPalette(palette);
        empty->setPixmap(ui::materialIcon(QStringLiteral("image"), QColor(0x9E, 0x9E, 0x9E), 32).pixmap(32, 32));
        picture = empty;
    }
    // The picture and its box ignore the mouse, so taps fall through to the TapFrame cell.
    picture->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    auto* box = new RatioBox(picture, 1.0);
    box->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    fill->addWidget(box);
    const QJsonValue count = post.value(QStringLiteral("image_count"));
    // The stack badge shows only when image_count is a number greater than 1.
    if (count.isDouble() && count.toDouble() > 1) {
        QLabel* badge = iconLabel(QStringLiteral("collections"), Qt::white, 16);
        badge->setObjectName(QStringLiteral("multiImageBadge"));
        badge->setParent(picture);
        badge->setFixedSize(24, 24);
        badge->setAlignment(Qt::AlignCenter);
        badge->setStyleSheet(QStringLiteral("QLabel#multiImageBadge { background: rgba(0, 0, 0, 150); border-radius: 4px; }"));
        // Keeps the badge 6 px from the picture's top-right corner as the cell resizes.
        new CornerPin(picture, badge, Qt::AlignTop | Qt::AlignRight, 6);
    }
    // The viewer gets the whole list and starts at the tapped index.
    connect(cell, &ui::TapFrame::tapped, this, [this, index] {
        if (ui::Navigator* nav = ui::Navigator::of(this))
            (void)nav->push(new PostsViewerScreen(m_posts, index), QStringLiteral("/posts-viewer"));
    });
    return cell;
}

// ---- course studio ----

QWidget* SocialProfileScreen::_buildCoursesTab() {
    auto* tab = new QWidget;
    tab->setObjectName(QStringLiteral("coursesTab"));
    auto* layout = new QVBoxLayout(tab);
    layout->setContentsMargins(0, 12, 0, 0);
    layout->setSpacing(12);
    // The studio header is shown even when there are no courses.
    layout->addWidget(_buildStudioHeader());
    if (m_courses.isEmpty()) {
        // The "Create Course" button is offered only to creators; for everyone else the empty
        // state has no button.
        layout->addWidget(_buildEmptyState(QStringLiteral("school"), QStringLiteral("Create your first course"),
                                           QStringLiteral("No Courses Yet"),
                                           m_canCreateCourses ? QStringLiteral("Create Course") : QString(),
                                           [this] { _openAddCourse(); }));
        return tab;
    }
    auto* grid = new QGridLayout;
    grid->setSpacing(12);
    // Two cards a row when the page is wide enough.
    const int columns = width() >= 720 ? 2 : 1;
    // Cards fill the grid row by row. With 2 columns, the fifth course (i = 4) lands at row 2,
    // column 0. The column count comes from the screen's width at the time the tab is built.
    for (int i = 0; i < m_courses.size(); ++i) grid->addWidget(_buildCourseStudioCard(m_courses[i]), i / columns, i % columns);
    // Equal stretch gives every column the same width.
    for (int c = 0; c < columns; ++c) grid->setColumnStretch(c, 1);
    layout->addLayout(grid);
    return tab;
}

QWidget* SocialProfileScreen::_buildStudioHeader() {
    qint64 students = 0;
    qint64 views = 0;
    // Students and views are derived from topic counts, at 10 and 150 per topic. Courses with 3
    // and 4 topics give 70 students and 1050 views.
    for (const CourseModel& course : std::as_const(m_courses)) {
        students += course.topicsCount * 10;
        views += course.topicsCount * 150;
    }
    auto* header = new QFrame;
    header->setObjectName(QStringLiteral("studioHeader"));
    header->setStyleSheet(QStringLiteral("QFrame#studioHeader { border-radius: 16px; background: qlineargradient(x1:0, y1:0,"
                                         " x2:1, y2:1, stop:0 #1E88E5, stop:1 #0D47A1); }"));
    auto* layout = new QVBoxLayout(header);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(14);
    auto* top = new QHBoxLayout;
    top->setSpacing(12);
    top->addWidget(iconLabel(QStringLiteral("dashboard"), Qt::white, 28), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(ui::plainLabel(QStringLiteral("Your Course Studio"), 18, QFont::Bold, Qt::white));
    QLabel* line = ui::plainLabel(QStringLiteral("Manage and grow your educational impact"), 13, QFont::Normal, QColor(255, 255, 255, 220));
    line->setWordWrap(true);
    texts->addWidget(line);
    top->addLayout(texts, 1);
    auto* add = new QToolButton;
    add->setObjectName(QStringLiteral("studioAddButton"));
    add->setIcon(ui::materialIcon(QStringLiteral("add"), Qt::white, 24));
    add->setIconSize(QSize(24, 24));
    add->setToolTip(QStringLiteral("Create Course"));
    add->setAccessibleName(QStringLiteral("Create Course"));
    add->setCursor(Qt::PointingHandCursor);
    add->setStyleSheet(QStringLiteral("QToolButton { background: rgba(255, 255, 255, 50); border: none; border-radius: 18px;"
                                      " padding: 6px; }"));
    connect(add, &QToolButton::clicked, this, [this] { _openAddCourse(); });
    // The add button is visible only to creators.
    add->setVisible(m_canCreateCourses);
    top->addWidget(add, 0, Qt::AlignTop);
    layout->addLayout(top);
    auto* figures = new QHBoxLayout;
    figures->setSpacing(10);
    figures->addWidget(_buildAnalyticsCard(QStringLiteral("library_books"), QStringLiteral("Courses"),
                                           QString::number(m_courses.size())),
                       1);
    // Large figures are shown in compact form through _formatNumber.
    figures->addWidget(_buildAnalyticsCard(QStringLiteral("people"), QStringLiteral("Students"), _formatNumber(students)), 1);
    figures->addWidget(_buildAnalyticsCard(QStringLiteral("visibility"), QStringLiteral("Views"), _formatNumber(views)), 1);
    layout->addLayout(figures);
    return header;
}

QWidget* SocialProfileScreen::_buildAnalyticsCard(const QString& icon, const QString& caption, const QString& value) {
    auto* tile = new QFrame;
    tile->setObjectName(QStringLiteral("studioFigure"));
    tile->setProperty("label", caption);
    tile->setStyleSheet(QStringLiteral("QFrame#studioFigure { background: rgba(255, 255, 255, 40); border-radius: 12px; }"));
    auto* layout = new QVBoxLayout(tile);
    layout->setContentsMargins(8, 10, 8, 10);
    layout->setSpacing(2);
    layout->addWidget(iconLabel(icon, Qt::white, 20), 0, Qt::AlignHCenter);
    QLabel* number = ui::plainLabel(value, 18, QFont::Bold, Qt::white);
    number->setObjectName(QStringLiteral("figureValue"));
    number->setAlignment(Qt::AlignCenter);
    layout->addWidget(number);
    QLabel* text = ui::plainLabel(caption, 12, QFont::Normal, QColor(255, 255, 255, 220));
    text->setAlignment(Qt::AlignCenter);
    layout->addWidget(text);
    return tile;
}

QWidget* SocialProfileScreen::_buildCourseStatChip(const QColor& colour, const QString& icon, const QString& text) {
    auto* chip = new QFrame;
    chip->setObjectName(QStringLiteral("courseChip"));
    chip->setProperty("text", text);
    // The chip's background is the chip colour at alpha 30 of 255, a light tint behind the
    // full-colour icon and text.
    chip->setStyleSheet(QStringLiteral("QFrame#courseChip { background: rgba(%1, %2, %3, 30); border-radius: 10px; }")
                            .arg(colour.red())
                            .arg(colour.green())
                            .arg(colour.blue()));
    auto* row = new QHBoxLayout(chip);
    row->setContentsMargins(8, 3, 10, 3);
    row->setSpacing(4);
    row->addWidget(iconLabel(icon, colour, 14));
    row->addWidget(ui::plainLabel(text, 12, QFont::Medium, colour));
    return chip;
}

QWidget* SocialProfileScreen::_buildCourseStudioCard(const CourseModel& course) {
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("courseStudioCard"));
    card->setProperty("courseId", course.id);
    card->setStyleSheet(QStringLiteral("QFrame#courseStudioCard { background: white; border: 1px solid #E0E0E0;"
                                       " border-radius: 12px; }"));
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(0, 0, 0, 12);
    layout->setSpacing(8);

    auto* picture = new QWidget;
    // `picture` is a bare container: the image is sized to fill it by the first CornerPin's fill
    // argument, not by a layout.
    auto* image = new ui::NetworkImage(picture);
    image->setObjectName(QStringLiteral("courseImage"));
    image->setFit(ui::NetworkImage::Fit::cover);
    image->setFallbackIcon(QStringLiteral("image"), QColor(0x9E, 0x9E, 0x9E), QColor(0xE0, 0xE0, 0xE0), 40);
    image->setUrl(course.imageUrl);
    auto* published = new QFrame(picture);
    published->setObjectName(QStringLiteral("publishedPill"));
    published->setStyleSheet(QStringLiteral("QFrame#publishedPill { background: %1; border-radius: 10px; }").arg(kGreen.name()));
    auto* publishedRow = new QHBoxLayout(published);
    publishedRow->setContentsMargins(8, 3, 10, 3);
    publishedRow->setSpacing(4);
    auto* check = new QLabel(published);
    check->setObjectName(QStringLiteral("publishedCheck"));
    check->setPixmap(ui::materialIcon(QStringLiteral("check_circle"), Qt::white, 14).pixmap(14, 14));
    publishedRow->addWidget(check);
    QLabel* publishedText = ui::plainLabel(QStringLiteral("Published"), 12, QFont::Bold, Qt::white, published);
    publishedText->setObjectName(QStringLiteral("publishedBadge"));
    publishedRow->addWidget(publishedText);
    auto* actions = new QWidget(picture);
    auto* actionRow = new QHBoxLayout(actions);
    actionRow->setContentsMargins(0, 0, 0, 0);
    actionRow->setSpacing(6);
    auto makeAction = [&](const QString& icon, const QString& tip, const QString& name) {
        auto* button = new QToolButton(actions);
        button->setObjectName(name);
        button->setIcon(ui::materialIcon(icon, QColor(0x42, 0x42, 0x42), 20));
        button->setIconSize(QSize(20, 20));
        button->setToolTip(tip);
        button->setAccessibleName(tip);
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(QStringLiteral("QToolButton { background: rgba(255, 255, 255, 230); border: none;"
                                             " border-radius: 16px; padding: 6px; }"));
        actionRow->addWidget(button);
        return button;
    };
    QToolButton* edit = makeAction(QStringLiteral("edit"), QStringLiteral("Edit Course"), QStringLiteral("editCourseButton"));
    QToolButton* analytics =
        makeAction(QStringLiteral("analytics"), QStringLiteral("Course Analytics"), QStringLiteral("analyticsButton"));
    // Copied once so that the button lambdas keep their own course, independent of m_courses,
    // which a later load replaces.
    const CourseModel copy = course;
    connect(edit, &QToolButton::clicked, this, [this, copy] { _openEditCourse(copy); });
    connect(analytics, &QToolButton::clicked, this, [this, copy] { _showCourseAnalytics(copy); });
    // The badge and the buttons lie over the picture.
    new CornerPin(picture, published, Qt::AlignTop | Qt::AlignLeft, 10, image);
    new CornerPin(picture, actions, Qt::AlignTop | Qt::AlignRight, 10);
    // The picture is 16:9, so a card 320 px wide gets a picture 180 px high.
    auto* pictureBox = new RatioBox(picture, 9.0 / 16.0);
    layout->addWidget(pictureBox);

    auto* body = new QVBoxLayout;
    body->setContentsMargins(12, 0, 12, 0);
    body->setSpacing(8);
    auto* title = memberText(course.title, 2, 16, QColor(0, 0, 0, 222));
    title->setObjectName(QStringLiteral("courseTitle"));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    body->addWidget(title);
    // The framework code picks the chip colour; a missing framework name reads "Uncategorized".
    const QColor fwColour = frameworkColour(course.frameworkCode);
    QLabel* framework = ui::plainLabel(course.frameworkName.value_or(QStringLiteral("Uncategorized")), 12, QFont::Medium, fwColour);
    framework->setObjectName(QStringLiteral("frameworkChip"));
    framework->setProperty("colour", fwColour);
    framework->setStyleSheet(QStringLiteral("QLabel#frameworkChip { background: rgba(%1, %2, %3, 30); border-radius: 10px;"
                                            " padding: 3px 10px; }")
                                 .arg(fwColour.red())
                                 .arg(fwColour.green())
                                 .arg(fwColour.blue()));
    body->addWidget(framework, 0, Qt::AlignLeft);
    auto* chips = new QHBoxLayout;
    chips->setSpacing(6);
    chips->addWidget(_buildCourseStatChip(kBlue, QStringLiteral("menu_book"),
                                          QString::number(course.topicsCount) + QStringLiteral(" lessons")));
    // Students here are ten per topic, the same rule the studio header uses.
    chips->addWidget(_buildCourseStatChip(kGreen, QStringLiteral("people"),
                                          QString::number(course.topicsCount * 10) + QStringLiteral(" students")));
    chips->addStretch(1);
    // The age comes from _formatDate measured against the current time.
    QLabel* age = ui::plainLabel(_formatDate(course.createdAt), 12, QFont::Normal, QColor(0x9E, 0x9E, 0x9E));
    age->setObjectName(QStringLiteral("courseAge"));
    chips->addWidget(age);
    body->addLayout(chips);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    QPushButton* preview = actionButton(QStringLiteral("Preview"), QStringLiteral("visibility"), kBlue, false);
    preview->setObjectName(QStringLiteral("previewButton"));
    QPushButton* share = actionButton(QStringLiteral("Share"), QStringLiteral("share"), kBlue, true);
    share->setObjectName(QStringLiteral("shareCourseButton"));
    // Preview and share run as detached coroutines, because each awaits a sheet.
    connect(preview, &QPushButton::clicked, this, [this, copy] { base::startDetached(_viewCourseDetails(copy)); });
    connect(share, &QPushButton::clicked, this, [this, copy] { base::startDetached(_shareCourse(copy)); });
    buttons->addWidget(preview, 1);
    buttons->addWidget(share, 1);
    body->addLayout(buttons);
    layout->addLayout(body);
    return card;
}
