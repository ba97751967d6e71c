/*
 * Builds the signed-in main screen. The constructor fills three parallel lists (page titles,
 * scroll flags and page builders) from the enabled features, then lays out the rail, an app bar
 * and a page area, with a scrim as a loose child over the whole screen. On each resize,
 * applyLayout moves the rail between the body row (wide) and the scrim (narrow drawer). Rail taps
 * go through _onItemTapped or _navigateToVirtualLabsSubSection, which set the selected index and
 * rebuild the single live page in _buildPageContent. The profile header starts as a progress
 * indicator; a detached coroutine fetches the profile row and then rebuilds the header with
 * greeting, avatar and menu.
 */
#include "core/screens/dashboard/dashboard_screen.h"

#include "core/api/supabase_manager.h"
#include "core/services/location_service.h"
#include "core/widgets/home/app_drawer.h"
#include "core/widgets/home/global_search_widget.h"
#include "core/widgets/home/main_content.h"
#include "core/widgets/placeholder_page.h"
#include "core/widgets/style/widget_style.h"
#include "flavour/flavor_config.h"
#include "platform/base/async.h"
#include "platform/http/http_overrides.h"
#include "platform/supabase/supabase_client.h"
#include "platform/ui/colors.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/fonts.h"
#include "platform/ui/navigator.h"
#include "platform/ui/plain_text.h"
#include "platform/ui/progress_indicator.h"
#include "platform/ui/tap_frame.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

namespace {

// The semi-transparent layer behind the slide-in drawer; a click on it
// (outside the drawer) closes the drawer.
class Scrim : public QWidget {
public:
    // The callback may be empty; the scrim then only swallows presses.
    explicit Scrim(std::function<void()> onOutsideClick, QWidget* parent)
        : QWidget(parent), m_onOutsideClick(std::move(onOutsideClick)) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), QColor(0, 0, 0, 138));
    }
    void mousePressEvent(QMouseEvent* e) override {
        // Presses handled by the rail, a child of the scrim while narrow, never get here; any
        // press that does reach the scrim stops here and closes the drawer.
        e->accept();
        if (m_onOutsideClick) m_onOutsideClick();
    }

private:
    std::function<void()> m_onOutsideClick;
};

// A small bell with a red dot; it has no action.
QToolButton* bellButton(QWidget* parent) {
    auto* bell = new QToolButton(parent);
    bell->setObjectName(QStringLiteral("appBarAction"));
    // The dot is painted into the 24×24 icon pixmap near its top-right corner: centre (18.5, 5.5)
    // with radius 3.5 covers x 15–22 and y 2–9.
    QPixmap pm = ui::materialIcon(QStringLiteral("notifications"), ui::Colors::black54(), 24).pixmap(24, 24);
    {
        // The painter lives in its own block so that it has finished with the pixmap before the
        // pixmap is copied into the icon.
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(ui::Colors::red());
        p.drawEllipse(QPointF(18.5, 5.5), 3.5, 3.5);
    }
    bell->setIcon(QIcon(pm));
    bell->setToolTip(QStringLiteral("Notifications"));
    return bell;
}

// KeepAspectRatioByExpanding makes the shorter side equal the diameter. For example, a 200×100
// picture at diameter 36 becomes 72×36 and is drawn at x = (36−72)/2 = −18, so the centre square
// shows inside the elliptic clip.
QPixmap circular(const QPixmap& source, int diameter) {
    QPixmap out(diameter, diameter);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addEllipse(0, 0, diameter, diameter);
    p.setClipPath(clip);
    const QPixmap scaled = source.scaled(diameter, diameter, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    p.drawPixmap((diameter - scaled.width()) / 2, (diameter - scaled.height()) / 2, scaled);
    return out;
}

} // namespace

// Order matters here. Page lists must exist before the rail and the first page. _buildAppBar
// creates the title, menu button and profile layout that later steps use. The scrim must exist
// before applyLayout, which may reparent the rail into it.
DashboardScreen::DashboardScreen(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("dashboardScreen"));
    _buildPageOptions();

    m_rail = new AppDrawer(
        selectedIndex_, [this](int index) { _onItemTapped(index); },
        [this](const QString& sub) { _navigateToVirtualLabsSubSection(sub); });

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    m_body = new QWidget(this);
    m_bodyLayout = new QHBoxLayout(m_body);
    m_bodyLayout->setContentsMargins(0, 0, 0, 0);
    m_bodyLayout->setSpacing(0);
    // The rail starts inline; applyLayout moves it into the scrim if the screen starts narrow.
    m_bodyLayout->addWidget(m_rail);

    auto* column = new QWidget(m_body);
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(0);
    columnLayout->addWidget(_buildAppBar());
    m_pageArea = new QWidget(column);
    m_pageArea->setObjectName(QStringLiteral("pageArea"));
    m_pageAreaLayout = new QVBoxLayout(m_pageArea);
    m_pageAreaLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->addWidget(m_pageArea, 1);
    m_bodyLayout->addWidget(column, 1);
    root->addWidget(m_body);

    // The scrim is a direct child and not in any layout, so it can cover the app bar and the page;
    // resizeEvent keeps it at full size.
    m_scrim = new Scrim([this] { closeDrawer(); }, this);
    m_scrim->hide();

    // isLoadingProfile_ is still true, so this puts the progress indicator in the header.
    _buildProfileSection();
    _buildPageContent();
    applyLayout();
    // The task outlives this call. It checks a QPointer after its await, so deleting the screen
    // meanwhile is handled.
    base::startDetached(_loadUserProfile());
}

DashboardScreen::~DashboardScreen() = default;

void DashboardScreen::_buildPageOptions() {
    // Any exception from the flavour lookup counts as disabled, so that page is left out and
    // construction goes on.
    auto enabled = [](Feature f) {
        try {
            return FlavorConfig::isFeatureEnabled(f);
        } catch (...) {
            return false;
        }
    };
    // The three lists stay parallel: index i names, flags and builds the same page, and
    // selectedIndex_ indexes all three.
    auto add = [this](QString title, bool scroll, std::function<QWidget*()> build) {
        _pageTitles.append(std::move(title));
        _needsScrollWrapper.append(scroll);
        _widgetOptions.append({std::move(build)});
    };
    ScreenDirectory& screens = ScreenDirectory::instance();
    // The home page is added unconditionally as entry 0, so the default selectedIndex_ of 0 is
    // always valid.
    add(QStringLiteral("Dashboard"), true, [] { return new MainContent; });
    if (enabled(Feature::donorManagement)) add(QStringLiteral("Donor Management"), true, [&screens] { return screens.donorManagement(); });
    if (enabled(Feature::hrAndPayroll)) add(QStringLiteral("HR & Payroll"), false, [&screens] { return screens.hrPayrollLanding(); });
    if (enabled(Feature::monitoringAndEvaluation)) {
        add(QStringLiteral("Monitoring & Evaluation"), true, [&screens] { return screens.monitoringAndEvaluation(); });
    }
    if (enabled(Feature::inventory)) add(QStringLiteral("Inventory"), true, [&screens] { return screens.inventory(); });
    if (enabled(Feature::socialFeed)) add(QStringLiteral("Social Feed"), false, [&screens] { return screens.socialFeed(); });
    // _buildPageContent never calls this builder; when this title is selected it builds the hub
    // instead, and the title itself is the key it looks up.
    if (enabled(Feature::virtualLabs)) add(QStringLiteral("Radezov Aziz"), false, [] { return new QWidget; });
    if (enabled(Feature::personalProfile)) add(QStringLiteral("Personal Profile"), false, [&screens] { return screens.profile(); });
}

// For example, "Social Forum" becomes "social_forum" and maps to socialForum. Any other text,
// empty text included, falls back to courses.
EdTechScreen DashboardScreen::_getEdTechScreenFromSubSection(const QString& subSection) {
    const QString key = subSection.toLower().replace(QLatin1Char(' '), QLatin1Char('_'));
    if (key == QLatin1String("social_forum")) return EdTechScreen::socialForum;
    if (key == QLatin1String("leaderboard")) return EdTechScreen::leaderboard;
    return EdTechScreen::courses;
}

// For example, "ada lovelace byron" takes the first letters of the first two words and gives "AL";
// "cher" gives "C".
QString DashboardScreen::initialsFor(const std::optional<QString>& fullName) {
    if (!fullName || fullName->isEmpty()) return QStringLiteral("U");
    // Blank-separated words; leading, trailing and doubled blanks make no
    // empty words, so a name of blanks alone also gives "U".
    const QStringList parts = fullName->split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.isEmpty()) return QStringLiteral("U");
    QString initials = parts.at(0).left(1);
    if (parts.size() >= 2) initials += parts.at(1).left(1);
    return initials.toUpper();
}

// For example, "Ada Lovelace" gives "Ada". The text before the first blank is taken as it stands,
// so a leading blank yields an empty string.
QString DashboardScreen::shortNameFor(const std::optional<QString>& fullName) {
    if (!fullName || fullName->isEmpty()) return QStringLiteral("User");
    return fullName->section(QLatin1Char(' '), 0, 0);
}

bool DashboardScreen::isWide() const { return m_wide; }
// In wide mode the scrim is hidden and the rail is inline, so the drawer counts as closed.
bool DashboardScreen::isDrawerOpen() const { return !m_wide && m_scrim->isVisible(); }
QString DashboardScreen::appBarTitle() const { return m_title->text(); }

QWidget* DashboardScreen::_buildAppBar() {
    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("appBar"));
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setFixedHeight(64);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 0, 16, 0);
    row->setSpacing(4);

    m_menuButton = new QToolButton(bar);
    m_menuButton->setObjectName(QStringLiteral("appBarAction"));
    m_menuButton->setIcon(ui::materialIcon(QStringLiteral("menu")));
    m_menuButton->setToolTip(QStringLiteral("Open navigation menu"));
    connect(m_menuButton, &QToolButton::clicked, this, &DashboardScreen::openDrawer);
    row->addWidget(m_menuButton);

    m_appBar = bar;
    bar->installEventFilter(this);  // the greeting follows the bar's width
    m_title = new QLabel(bar);
    m_title->setObjectName(QStringLiteral("appBarTitle"));
    // A minimum width of 1 lets the stretched title shrink to nothing rather than hold room the
    // action buttons need.
    m_title->setMinimumWidth(1);
    row->addWidget(m_title, 1);

    m_searchButton = new QToolButton(bar);
    m_searchButton->setObjectName(QStringLiteral("appBarAction"));
    m_searchButton->setIcon(ui::materialIcon(QStringLiteral("search")));
    m_searchButton->setToolTip(QStringLiteral("Search"));
    connect(m_searchButton, &QToolButton::clicked, this, &DashboardScreen::openSearch);
    row->addWidget(m_searchButton);

    row->addWidget(bellButton(bar));

    m_storeButton = new QToolButton(bar);
    m_storeButton->setObjectName(QStringLiteral("storeButton"));
    m_storeButton->setIcon(ui::materialIcon(QStringLiteral("store"), Qt::white, 20));
    m_storeButton->setToolTip(QStringLiteral("MakerSpace Store"));
    m_storeButton->setStyleSheet(QStringLiteral("QToolButton#storeButton { background: %1; border-radius: 8px; padding: 6px; border: none; }")
                                     .arg(ui::Colors::orange().name()));
    connect(m_storeButton, &QToolButton::clicked, this, [this] {
        if (auto* nav = ui::Navigator::of(this)) nav->push(ScreenDirectory::instance().makerSpace());
    });
    row->addSpacing(4);
    row->addWidget(m_storeButton);
    row->addSpacing(4);

    row->addWidget(ScreenDirectory::instance().cartIcon());

    // The host widget keeps its slot in the row while _buildProfileSection replaces its children.
    m_profileHost = new QWidget(bar);
    m_profileHost->setObjectName(QStringLiteral("profileSection"));
    m_profileLayout = new QHBoxLayout(m_profileHost);
    m_profileLayout->setContentsMargins(8, 0, 0, 0);
    row->addWidget(m_profileHost);
    return bar;
}

void DashboardScreen::openSearch() {
    // The dialog is parented to the top-level window, and searchOpened fires before it is shown.
    // The detached task only awaits the dialog and does nothing after it closes.
    auto* dialog = new GlobalSearchWidget(window());
    emit searchOpened(dialog);
    base::startDetached([](GlobalSearchWidget* d) -> QCoro::Task<void> { co_await ui::showDialog(d); }(dialog));
}

void DashboardScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Layout first, then the scrim is stretched to the new size so an open drawer still covers
    // everything.
    applyLayout();
    m_scrim->setGeometry(rect());
}

bool DashboardScreen::eventFilter(QObject* watched, QEvent* event) {
    // The event is passed on unchanged; the filter only reacts to the bar's resizes.
    if (watched == m_appBar && event->type() == QEvent::Resize) fitWelcome();
    return QWidget::eventFilter(watched, event);
}

void DashboardScreen::fitWelcome() {
    if (!m_welcome || !m_profileButton) return;
    // The greeting is cut with an ellipsis (at most 180 wide) so that the
    // page title and the actions keep their room; in a window too narrow
    // for even a short greeting only the avatar stays.
    const QString full = m_welcome->property("fullText").toString();
    QWidget* bar = m_appBar;
    // others is the width the bar's row wants for everything except the profile host. For example,
    // with a bar 700 wide and others 420, room = min(180, 700 − 420 − 72) = 180; with a bar 560
    // wide, room is 68.
    const int others = bar->layout()->sizeHint().width() - m_profileHost->sizeHint().width();
    const int room = std::min(180, bar->width() - others - kAvatarRoom);
    const QString shown = m_welcome->fontMetrics().elidedText(full, Qt::ElideRight, std::max(0, room));
    // The greeting is hidden when room cannot hold a one-letter name with its ellipsis; a negative
    // room is clamped to 0 for eliding.
    const bool fits = room >= m_welcome->fontMetrics().horizontalAdvance(QStringLiteral("Welcome, W…"));
    m_welcome->setText(shown);
    m_welcome->setVisible(fits);
    const QSize hint = m_profileButton->layout()->sizeHint();
    // The button is sized from its inner row's hint, plus 8, and is at least 44 tall.
    m_profileButton->setFixedSize(hint.width() + 8, qMax(44, hint.height()));
}

void DashboardScreen::applyLayout() {
    // A width of exactly 768 counts as wide.
    const bool wide = width() >= kWideBreakpoint;
    m_menuButton->setVisible(!wide);
    // The rail is only reparented when the mode changes; the menu button is updated on every call.
    if (wide != m_wide || !m_rail->parentWidget()) {
        m_wide = wide;
        if (wide) {
            m_scrim->hide();
            m_rail->setParent(m_body);
            // Index 0 puts the rail left of the content column again.
            m_bodyLayout->insertWidget(0, m_rail);
        } else {
            m_bodyLayout->removeWidget(m_rail);
            // As a child of the scrim, the rail is seen only while the drawer is open, and it
            // keeps its own width.
            m_rail->setParent(m_scrim);
        }
        // Reparenting hides a widget, so it must be shown again after either move.
        m_rail->show();
    }
    if (!m_wide) m_rail->setGeometry(0, 0, m_rail->width(), height());
}

void DashboardScreen::openDrawer() {
    if (m_wide) return;
    m_scrim->setGeometry(rect());
    m_rail->setGeometry(0, 0, m_rail->width(), height());
    // Raised so that it lies above the body, app bar included.
    m_scrim->raise();
    m_scrim->show();
}

void DashboardScreen::closeDrawer() { m_scrim->hide(); }

void DashboardScreen::_buildPageContent() {
    // value() gives an empty title for an index out of range instead of failing.
    m_title->setText(_pageTitles.value(selectedIndex_));
    m_rail->setSelectedIndex(selectedIndex_);

    // The hub is found by title, so when its feature is off the index is −1 and hub stays false.
    const int hubIndex = int(_pageTitles.indexOf(QStringLiteral("Radezov Aziz")));
    const bool hub = hubIndex != -1 && selectedIndex_ == hubIndex;
    // A page stays when it is already shown, except that every new hub key
    // makes a new hub.
    if (m_page && m_pageIndex == selectedIndex_ && (!hub || m_pageKey == edTechKey)) return;

    if (m_page) {
        m_pageAreaLayout->removeWidget(m_page);
        m_page->hide();
        // The old page is hidden at once and freed once control returns to the event loop.
        m_page->deleteLater();
        m_page = nullptr;
    }
    QWidget* content;
    bool scroll = false;
    if (hub) {
        content = ScreenDirectory::instance().edtechHub(_getEdTechScreenFromSubSection(virtualLabsSubSection_));
    } else {
        // at() expects a valid index; _onItemTapped and the hub lookup only ever set indexes
        // inside the lists.
        content = _widgetOptions.at(selectedIndex_).build();
        scroll = _needsScrollWrapper.at(selectedIndex_);
    }
    // The wrapper resizes its inner widget to the viewport width, so only vertical scrolling
    // remains; both forms give the content a 24-pixel margin.
    if (scroll) {
        auto* area = new QScrollArea;
        area->setObjectName(QStringLiteral("pageScroll"));
        area->setWidgetResizable(true);
        area->setFrameShape(QFrame::NoFrame);
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto* inner = new QWidget;
        inner->setObjectName(QStringLiteral("pageInner"));
        auto* l = new QVBoxLayout(inner);
        l->setContentsMargins(24, 24, 24, 24);
        l->addWidget(content);
        area->setWidget(inner);
        m_page = area;
    } else {
        auto* frame = new QWidget;
        auto* l = new QVBoxLayout(frame);
        l->setContentsMargins(24, 24, 24, 24);
        l->addWidget(content);
        m_page = frame;
    }
    // The content is stored on the wrapper so that code holding currentPage() can reach the page
    // inside it.
    m_page->setProperty("pageContent", QVariant::fromValue(static_cast<QObject*>(content)));
    m_pageIndex = selectedIndex_;
    // Index and key are recorded for the early-return test at the top.
    m_pageKey = edTechKey;
    m_pageAreaLayout->addWidget(m_page);
}

void DashboardScreen::_onItemTapped(int index) {
    // Out-of-range indexes are ignored, leaving the current page as it is.
    if (index < 0 || index >= _pageTitles.size()) return;
    selectedIndex_ = index;
    // Choosing the hub from the rail always reopens it on courses, and the new key forces a new
    // hub.
    if (index == _pageTitles.indexOf(QStringLiteral("Radezov Aziz"))) {
        virtualLabsSubSection_ = QStringLiteral("courses");
        ++edTechKey;
    }
    _buildPageContent();
    // In wide mode the rail is inline, so there is no drawer to close.
    if (!m_wide) closeDrawer();
}

void DashboardScreen::_navigateToVirtualLabsSubSection(const QString& subSection) {
    // Wide: the hub replaces the current page with the chosen tab; if the hub feature is off,
    // nothing happens.
    if (m_wide) {
        const int hubIndex = int(_pageTitles.indexOf(QStringLiteral("Radezov Aziz")));
        if (hubIndex == -1) return;
        selectedIndex_ = hubIndex;
        virtualLabsSubSection_ = subSection;
        ++edTechKey;
        _buildPageContent();
        return;
    }
    // Narrow: a separate hub screen over the dashboard; the drawer stays open.
    auto* nav = ui::Navigator::of(this);
    // Without a navigator above the screen, the request is dropped.
    if (!nav) return;
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("hubRoute"));
    auto* l = new QVBoxLayout(page);
    l->setContentsMargins(0, 0, 0, 0);
    QWidget* hub = ScreenDirectory::instance().edtechHub(_getEdTechScreenFromSubSection(subSection));
    // A hub whose own bar has a back button needs no second one.
    if (!hub->property("showsBackButton").toBool()) {
        auto* back = new QToolButton(page);
        back->setObjectName(QStringLiteral("appBarAction"));
        back->setIcon(ui::materialIcon(QStringLiteral("arrow_back")));
        back->setToolTip(QStringLiteral("Back"));
        // With the page as the connection context, the slot goes away with the page, and it pops
        // exactly this page.
        connect(back, &QToolButton::clicked, page, [page] {
            if (auto* n = ui::Navigator::of(page)) n->popPage(page);
        });
        l->addWidget(back, 0, Qt::AlignLeft);
    }
    l->addWidget(hub, 1);
    page->setProperty("hub", QVariant::fromValue(static_cast<QObject*>(hub)));
    // The page is pushed under the "/edtech" route name.
    nav->push(page, QStringLiteral("/edtech"));
}

QCoro::Task<void> DashboardScreen::_loadUserProfile() {
    // The screen may be deleted while the query is awaited, so self is checked before any member
    // is touched.
    QPointer<DashboardScreen> self(this);
    std::optional<supa::User> user;
    try {
        // Any exception counts as no signed-in user.
        user = SupabaseManager::instance().client().auth().currentUser();
    } catch (...) {
        user.reset();
    }
    if (!user) co_return;  // no session: the header keeps its progress indicator

    // The fallback names are read before the await, from this local copy of the user.
    const QJsonObject& meta = user->userMetadata;
    const QJsonValue metaName = meta.value(QStringLiteral("full_name"));
    const std::optional<QString> metadataName =
        metaName.isString() ? std::optional<QString>(metaName.toString()) : std::nullopt;
    const std::optional<QString> email = user->email.isEmpty() ? std::nullopt : std::optional<QString>(user->email);
    try {
        // single() is awaited for one row; a missing row or any failure throws and lands in the
        // catch block.
        const QJsonObject row = co_await SupabaseManager::instance()
                                    .client()
                                    .from(QStringLiteral("profiles"))
                                    .select(QStringLiteral("full_name, profile_avatar_url"))
                                    .eq(QStringLiteral("id"), user->id)
                                    .single();
        if (!self) co_return;
        const QJsonValue avatar = row.value(QStringLiteral("profile_avatar_url"));
        const QJsonValue name = row.value(QStringLiteral("full_name"));
        profileAvatarUrl_ = avatar.isString() ? std::optional<QString>(avatar.toString()) : std::nullopt;
        // The name falls back from the profile row to the metadata name to the email, and may end
        // as nullopt. For example, with only the email "a@b", the greeting shows "a@b" and the
        // initials are "A".
        fullName_ = name.isString() ? std::optional<QString>(name.toString()) : metadataName ? metadataName : email;
    } catch (...) {
        if (!self) co_return;
        profileAvatarUrl_.reset();
        // On failure the avatar is dropped and the name falls back as above, ending at the literal
        // "User".
        fullName_ = metadataName ? metadataName : email ? email : std::optional<QString>(QStringLiteral("User"));
    }
    // The flag is cleared before the rebuild, so the header shows the greeting instead of the
    // spinner.
    isLoadingProfile_ = false;
    _buildProfileSection();
    emit profileLoaded();
}

void DashboardScreen::_buildProfileSection() {
    // Old header children are freed later. The QPointer in a pending loadAvatar reply then turns
    // null, so a late picture is not applied.
    while (QLayoutItem* item = m_profileLayout->takeAt(0)) {
        if (item->widget()) item->widget()->deleteLater();
        delete item;
    }
    if (isLoadingProfile_) {
        m_profileLayout->addWidget(new ui::CircularProgressIndicator(m_profileHost, 20));
        return;
    }
    const QColor primary = wstyle::primary();
    auto* button = new QToolButton(m_profileHost);
    button->setObjectName(QStringLiteral("profileButton"));
    // InstantPopup opens the menu on any click, and the menu-indicator rule hides the arrow.
    button->setPopupMode(QToolButton::InstantPopup);
    button->setStyleSheet(QStringLiteral("QToolButton#profileButton { border: none; background: transparent; }"
                                         "QToolButton#profileButton::menu-indicator { image: none; }"));
    // The button carries its own row of child widgets, greeting and avatar ring, in place of its
    // icon and text.
    auto* row = new QHBoxLayout(button);
    row->setContentsMargins(4, 2, 4, 2);
    row->setSpacing(8);
    // The label starts empty; fitWelcome sets the shown text from the fullText property.
    auto* welcome = wstyle::text(QString(), 14, QFont::Medium);
    welcome->setObjectName(QStringLiteral("welcomeText"));
    const QString full = QStringLiteral("Welcome, ") + _getShortName();
    welcome->setProperty("fullText", full);
    welcome->setToolTip(ui::plainToolTip(full));
    row->addWidget(welcome);
    m_welcome = welcome;
    m_profileButton = button;

    const int diameter = 36;
    auto* ring = new QFrame(button);
    ring->setObjectName(QStringLiteral("avatarRing"));
    // The 40×40 ring with radius 20 draws a circle; its 2-pixel margins hold the 36-wide avatar
    // inside the border.
    ring->setFixedSize(diameter + 4, diameter + 4);
    ring->setStyleSheet(QStringLiteral("QFrame#avatarRing { border: 2px solid %1; border-radius: %2px; }")
                            .arg(wstyle::css(wstyle::withOpacity(primary, 0.3)))
                            .arg((diameter + 4) / 2));
    auto* ringLayout = new QHBoxLayout(ring);
    ringLayout->setContentsMargins(2, 2, 2, 2);
    QWidget* avatar = _buildDefaultAvatar(diameter);
    ringLayout->addWidget(avatar);
    row->addWidget(ring);
    // fitWelcome needs m_welcome and m_profileButton, which were both set just above.
    fitWelcome();
    // The cast holds because _buildDefaultAvatar returns a QLabel; with no URL, or an empty one,
    // the initials stay.
    if (profileAvatarUrl_ && !profileAvatarUrl_->isEmpty()) loadAvatar(static_cast<QLabel*>(avatar), diameter);

    m_profileMenu = new QMenu(button);
    m_profileMenu->setObjectName(QStringLiteral("profileMenu"));
    // Each row is a QWidgetAction showing a TapFrame. A tap closes the menu first and then
    // triggers the action, whose data carries the value key.
    auto entry = [this](const QString& icon, const QString& text, const QString& value, const QColor& color) {
        auto* action = new QWidgetAction(m_profileMenu);
        auto* frame = new ui::TapFrame;
        auto* l = new QHBoxLayout(frame);
        l->setContentsMargins(12, 8, 24, 8);
        l->setSpacing(12);
        l->addWidget(wstyle::iconLabel(icon, color, 20));
        l->addWidget(wstyle::text(text, 14, QFont::Normal, color));
        action->setDefaultWidget(frame);
        action->setText(text);
        action->setData(value);
        QMenu* menu = m_profileMenu;
        connect(frame, &ui::TapFrame::tapped, action, [action, menu] {
            menu->close();
            action->trigger();
        });
        m_profileMenu->addAction(action);
        return action;
    };
    entry(QStringLiteral("person"), QStringLiteral("View Profile"), QStringLiteral("profile"), QColor(0x42, 0x42, 0x42));
    entry(QStringLiteral("settings"), QStringLiteral("Settings"), QStringLiteral("settings"), QColor(0x42, 0x42, 0x42));
    m_profileMenu->addSeparator();
    QAction* logout = entry(QStringLiteral("logout"), QStringLiteral("Logout"), QStringLiteral("logout"), ui::Colors::red());
    // The handler captures nothing from the screen. The offline write finishes before the local
    // sign-out starts.
    connect(logout, &QAction::triggered, this, [] {
        base::startDetached([]() -> QCoro::Task<void> {
            // Only the signed-in employee may write their row offline.
            co_await LocationService::instance().stopAndWriteOffline();
            co_await SupabaseManager::instance().client().auth().signOut(supa::SignOutScope::Local);
        }());
    });
    button->setMenu(m_profileMenu);
    m_profileLayout->addWidget(button);
}

QWidget* DashboardScreen::_buildDefaultAvatar(int diameter) {
    const QColor primary = wstyle::primary();
    // The pixmap is twice the size with a device pixel ratio of 2, so drawing coordinates stay in
    // diameter units; at diameter 36 the font size is 36·2/5 = 14.
    QPixmap pm(diameter * 2, diameter * 2);
    pm.setDevicePixelRatio(2);
    pm.fill(Qt::transparent);
    {
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient g(0, 0, diameter, diameter);
        g.setColorAt(0, primary);
        g.setColorAt(1, wstyle::withOpacity(primary, 0.8));
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawEllipse(QRectF(0, 0, diameter, diameter));
        p.setPen(Qt::white);
        p.setFont(wstyle::inter(diameter * 2 / 5, QFont::Bold));
        p.drawText(QRectF(0, 0, diameter, diameter), Qt::AlignCenter, _getInitials());
    }
    auto* label = new QLabel;
    label->setObjectName(QStringLiteral("avatar"));
    // loadAvatar clears this property once a picture replaces the initials.
    label->setProperty("initials", _getInitials());
    label->setFixedSize(diameter, diameter);
    label->setPixmap(pm);
    return label;
}

void DashboardScreen::loadAvatar(QLabel* target, int diameter) {
    QPointer<QLabel> label(target);
    // Each load gets its own network manager, and both it and the reply are freed when the reply
    // finishes.
    auto* nam = http::createClient(this);
    // The optional is dereferenced without a check; _buildProfileSection calls this only when the
    // URL is set and non-empty.
    QNetworkReply* reply = nam->get(QNetworkRequest(QUrl(*profileAvatarUrl_)));
    // With the screen as context, the slot is never run after the screen is destroyed.
    connect(reply, &QNetworkReply::finished, this, [reply, nam, label, diameter] {
        reply->deleteLater();
        nam->deleteLater();
        if (!label || reply->error() != QNetworkReply::NoError) return;  // the initials stay
        QPixmap picture;
        // Data that does not decode as an image leaves the initials in place.
        if (!picture.loadFromData(reply->readAll())) return;
        label->setPixmap(circular(picture, diameter));
        label->setProperty("initials", QVariant());
    });
}
