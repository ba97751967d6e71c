/*
 * Builds the side navigation rail and throws away and rebuilds its whole content widget whenever
 * the selection, the expanded state or the sub-menu state changes. The content is a header with
 * logo and toggle, a scrolling list and a "Logout" foot under a separator. The list holds the
 * dashboard at index 0, then each enabled feature numbered on from 1. One QVariantAnimation moves
 * the rail's width between the two widths by flipping its direction. Taps pass an index to
 * onItemTapped or a sub-entry key to onSubSection. Logout signs out in a detached coroutine and
 * then emits signOutFinished.
 */
#include "core/widgets/home/app_drawer.h"

#include "core/api/supabase_manager.h"
#include "core/services/location_service.h"
#include "core/widgets/style/widget_style.h"
#include "flavour/flavor_config.h"
#include "platform/base/async.h"
#include "platform/supabase/supabase_client.h"
#include "platform/ui/colors.h"
#include "platform/ui/fonts.h"
#include "platform/ui/tap_frame.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>
#include <QVariantAnimation>
#include <QVBoxLayout>

namespace {

// Colour of the toggle icon and of the icons and arrow of entries that are not highlighted.
const QColor kDarkGrey(0x61, 0x61, 0x61);

// One feature's rail entry. label is shown when expanded and shortLabel, which may hold a line
// break, when collapsed. icon is a name passed to wstyle::iconLabel.
struct FeatureEntry {
    Feature feature;
    QString label;
    QString shortLabel;
    QString icon;
};

// The order of this list sets the entries' indices: rebuild numbers only the enabled entries, from
// 1, in this order. The list is built once, on first use.
const QList<FeatureEntry>& featureEntries() {
    static const QList<FeatureEntry> entries = {
        {Feature::donorManagement, QStringLiteral("Donor Management"), QStringLiteral("DONOR\nMGMT"), QStringLiteral("volunteer_activism")},
        {Feature::hrAndPayroll, QStringLiteral("HR & Payroll"), QStringLiteral("HR &\nPAY"), QStringLiteral("groups")},
        {Feature::monitoringAndEvaluation, QStringLiteral("M & E"), QStringLiteral("M & E"), QStringLiteral("show_chart")},
        {Feature::inventory, QStringLiteral("Inventory"), QStringLiteral("STOCK"), QStringLiteral("inventory_2")},
        {Feature::socialFeed, QStringLiteral("Social Feed"), QStringLiteral("SOCIAL"), QStringLiteral("chat_bubble_outline")},
        {Feature::virtualLabs, QStringLiteral("Radezov Aziz"), QStringLiteral("R-AZIZ"), QStringLiteral("science")},
        {Feature::personalProfile, QStringLiteral("Profile"), QStringLiteral("PROFILE"), QStringLiteral("account_circle")},
    };
    return entries;
}

// An ease-in-out cubic from (0,0) to (1,1) with control points (0.42,0) and (0.58,1), used for the
// rail's width animation.
QEasingCurve easeInOut() {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.42, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
    return curve;
}

// The rail's white surface with a soft shadow along its right edge.
class RailSurface : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // The last 6 pixels fade from transparent to black at alpha 18. m_layout's right margin of 6
    // keeps the content off this strip.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        QLinearGradient shade(width() - 6, 0, width(), 0);
        shade.setColorAt(0, QColor(0, 0, 0, 0));
        shade.setColorAt(1, QColor(0, 0, 0, 18));
        p.fillRect(QRect(width() - 6, 0, 6, height()), shade);
    }
};

} // namespace

// The animation runs forward from the expanded width to the collapsed width. Each step sets a
// fixed width rounded from its double value, so the layout follows the animation frame by frame.
AppDrawer::AppDrawer(int selectedIndex, std::function<void(int)> onItemTapped_, std::function<void(QString)> onSubSection_,
                     QWidget* parent)
    : QWidget(parent),
      m_selectedIndex(selectedIndex),
      onItemTapped(std::move(onItemTapped_)),
      onSubSection(std::move(onSubSection_)),
      _widthAnimation(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("appDrawer"));
    _widthAnimation->setDuration(300);
    _widthAnimation->setEasingCurve(easeInOut());
    _widthAnimation->setStartValue(double(kExpandedWidth));
    _widthAnimation->setEndValue(double(kCollapsedWidth));
    connect(_widthAnimation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { setFixedWidth(qRound(v.toDouble())); });
    // Starts expanded, matching isExpanded_'s default of true.
    setFixedWidth(kExpandedWidth);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);

    // The surface fills the drawer. m_layout, set on the surface, holds only m_content, which
    // rebuild replaces.
    auto* surface = new RailSurface(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(surface);
    m_layout = new QVBoxLayout(surface);
    m_layout->setContentsMargins(0, 0, 6, 0);
    m_layout->setSpacing(0);
    rebuild();
}

void AppDrawer::setSelectedIndex(int index) {
    if (index == m_selectedIndex) return;
    m_selectedIndex = index;
    rebuild();
}

// Collapsing also closes the sub-menu, so the next expansion starts with it shut. The content is
// rebuilt for the new state before the width starts to move.
void AppDrawer::_toggleDrawer() {
    isExpanded_ = !isExpanded_;
    if (!isExpanded_) isVirtualLabsExpanded_ = false;
    rebuild();
    // Towards 300 when expanding (backwards), towards 120 when collapsing;
    // a running animation simply turns around.
    _widthAnimation->setDirection(isExpanded_ ? QAbstractAnimation::Backward : QAbstractAnimation::Forward);
    if (_widthAnimation->state() != QAbstractAnimation::Running) _widthAnimation->start();
}

// The old content is removed from the layout and deleted later, not at once, because rebuild runs
// from click and tap handlers of widgets inside that content (the toggle button, the sub-menu
// entry).
void AppDrawer::rebuild() {
    if (m_content) {
        m_layout->removeWidget(m_content);
        m_content->deleteLater();
    }
    m_content = new QWidget;
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(_buildHeader());

    auto* scroll = new QScrollArea(m_content);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    auto* list = new QWidget;
    list->setObjectName(QStringLiteral("railList"));
    list->setStyleSheet(QStringLiteral("QWidget#railList { background: white; }"));
    auto* items = new QVBoxLayout(list);
    items->setContentsMargins(12, 12, 12, 12);
    items->setSpacing(4);
    // The dashboard is always present and always has index 0.
    items->addWidget(_buildNavItem(QStringLiteral("speed"), QStringLiteral("Dashboard"), QStringLiteral("DASH\nBRD"), 0));
    // Only enabled features take an index. For example, with "HR & Payroll" disabled, Donor
    // Management is 1, M & E is 2 and Inventory is 3.
    int index = 1;
    for (const FeatureEntry& e : featureEntries()) {
        bool enabled = false;
        // A feature whose check throws is treated as disabled and gets no entry or index.
        try {
            enabled = FlavorConfig::isFeatureEnabled(e.feature);
        } catch (...) {
        }
        if (!enabled) continue;
        if (e.feature == Feature::virtualLabs) {
            items->addWidget(_buildVirtualLabsDropdown(e.icon, e.label, e.shortLabel, index));
            // The three sub-entries appear only while the rail is expanded and the sub-menu is
            // open.
            if (isExpanded_ && isVirtualLabsExpanded_) {
                items->addWidget(_buildSubNavItem(QStringLiteral("school"), QStringLiteral("Courses"), QStringLiteral("courses")));
                items->addWidget(_buildSubNavItem(QStringLiteral("groups"), QStringLiteral("Social Forum"), QStringLiteral("social_forum")));
                items->addWidget(_buildSubNavItem(QStringLiteral("leaderboard"), QStringLiteral("Leaderboard"), QStringLiteral("leaderboard")));
            }
        } else {
            items->addWidget(_buildNavItem(e.icon, e.label, e.shortLabel, index));
        }
        ++index;
    }
    // The stretch keeps the entries packed at the top of the scroll area.
    items->addStretch(1);
    scroll->setWidget(list);
    column->addWidget(scroll, 1);

    auto* separator = new QFrame(m_content);
    separator->setFixedHeight(1);
    separator->setStyleSheet(QStringLiteral("background: #EEEEEE;"));
    column->addWidget(separator);
    auto* foot = new QWidget(m_content);
    auto* footLayout = new QVBoxLayout(foot);
    footLayout->setContentsMargins(12, 8, 12, 12);
    // Logout takes index -1 and isLogout, so it is never highlighted and its tap signs out instead
    // of navigating.
    footLayout->addWidget(_buildNavItem(QStringLiteral("logout"), QStringLiteral("Logout"), QStringLiteral("LOG\nOUT"), -1, true));
    column->addWidget(foot);
    m_layout->addWidget(m_content);
}

// A 100-pixel header tinted with the primary colour at 5% opacity. The logo is 48 pixels when
// expanded and 36 when collapsed. Expanded, logo, titles and toggle sit in one row; collapsed,
// logo and toggle are stacked and centred.
QWidget* AppDrawer::_buildHeader() {
    const QColor primary = wstyle::primary();
    auto* header = new QFrame;
    header->setObjectName(QStringLiteral("railHeader"));
    header->setFixedHeight(100);
    header->setStyleSheet(QStringLiteral("QFrame#railHeader { background: %1; }").arg(wstyle::css(wstyle::withOpacity(primary, 0.05))));
    const int logoSize = isExpanded_ ? 48 : 36;
    auto* logo = new QLabel(header);
    logo->setObjectName(QStringLiteral("railLogo"));
    logo->setFixedSize(logoSize, logoSize);
    logo->setPixmap(QPixmap(QStringLiteral(":/assets/LetterT.png")).scaled(logoSize, logoSize, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    logo->setStyleSheet(QStringLiteral("border-radius: 10px;"));
    auto* toggle = new QToolButton(header);
    toggle->setObjectName(QStringLiteral("railToggle"));
    toggle->setAutoRaise(true);
    toggle->setIcon(ui::materialIcon(isExpanded_ ? QStringLiteral("menu_open") : QStringLiteral("menu"), kDarkGrey, 20));
    toggle->setToolTip(isExpanded_ ? QStringLiteral("Collapse") : QStringLiteral("Expand"));
    // A click rebuilds the content, including this header, which is then deleted later.
    connect(toggle, &QToolButton::clicked, this, &AppDrawer::_toggleDrawer);
    if (isExpanded_) {
        auto* row = new QHBoxLayout(header);
        row->setContentsMargins(16, 0, 8, 0);
        row->setSpacing(12);
        row->addWidget(logo);
        auto* titles = new QVBoxLayout;
        titles->setSpacing(0);
        titles->addStretch(1);
        titles->addWidget(wstyle::text(QStringLiteral("TALLOWYN"), 18, QFont::Bold, primary));
        titles->addWidget(wstyle::text(QStringLiteral("MANAGEMENT"), 11, QFont::DemiBold, kDarkGrey));
        titles->addStretch(1);
        row->addLayout(titles, 1);
        row->addWidget(toggle);
    } else {
        auto* col = new QVBoxLayout(header);
        col->setContentsMargins(0, 8, 0, 4);
        col->setSpacing(2);
        col->addWidget(logo, 0, Qt::AlignHCenter);
        col->addWidget(toggle, 0, Qt::AlignHCenter);
    }
    return header;
}

QWidget* AppDrawer::_buildNavItem(const QString& icon, const QString& label, const QString& shortLabel, int index,
                                  bool isLogout) {
    const QColor primary = wstyle::primary();
    // An entry is highlighted only when its index equals the selection. Its icon and text then use
    // the primary colour; other entries use dark grey icons and a darker grey text, and Logout
    // uses red for both.
    const bool highlighted = !isLogout && index == m_selectedIndex;
    const QColor fg = isLogout ? ui::Colors::red() : highlighted ? primary : kDarkGrey;
    auto* item = new ui::TapFrame;
    item->setObjectName(QStringLiteral("navItem"));
    item->setAccessibleName(label);
    item->setProperty("highlighted", highlighted);
    // entry() matches against this property as well as the accessible name, so either label finds
    // the widget.
    item->setProperty("shortLabel", shortLabel);
    // Both styles keep a 1-pixel border, transparent when not highlighted, so highlighting does
    // not shift the content.
    item->setStyleSheet(highlighted ? QStringLiteral("QFrame#navItem { background: %1; border: 1px solid %2; border-radius: 12px; }")
                                          .arg(wstyle::css(wstyle::withOpacity(primary, 0.1)), wstyle::css(wstyle::withOpacity(primary, 0.3)))
                                    : QStringLiteral("QFrame#navItem { background: transparent; border: 1px solid transparent; border-radius: 12px; }"));
    const QFont::Weight weight = highlighted ? QFont::DemiBold : QFont::Normal;
    if (isExpanded_) {
        auto* row = new QHBoxLayout(item);
        row->setContentsMargins(16, 12, 16, 12);
        row->setSpacing(14);
        row->addWidget(wstyle::iconLabel(icon, fg, 22));
        auto* text = wstyle::text(label, 14, weight, isLogout || highlighted ? fg : QColor(0x42, 0x42, 0x42));
        text->setObjectName(QStringLiteral("navLabel"));
        // A minimum width of 1 lets the label be squeezed below its text width while the rail
        // narrows.
        text->setMinimumWidth(1);
        row->addWidget(text, 1);
    } else {
        // Collapsed: a larger icon (28) stacked over the centred short label.
        auto* col = new QVBoxLayout(item);
        col->setContentsMargins(4, 10, 4, 10);
        col->setSpacing(4);
        col->addWidget(wstyle::iconLabel(icon, fg, 28), 0, Qt::AlignHCenter);
        auto* text = wstyle::text(shortLabel, 10, weight, isLogout || highlighted ? fg : QColor(0x42, 0x42, 0x42));
        text->setObjectName(QStringLiteral("navLabel"));
        text->setAlignment(Qt::AlignHCenter);
        col->addWidget(text, 0, Qt::AlignHCenter);
    }
    // onItemTapped may be empty and is checked on each tap.
    connect(item, &ui::TapFrame::tapped, this, [this, index, isLogout] {
        if (isLogout) signOut();
        else if (onItemTapped) onItemTapped(index);
    });
    return item;
}

QWidget* AppDrawer::_buildVirtualLabsDropdown(const QString& icon, const QString& label, const QString& shortLabel,
                                              int index) {
    // Builds a normal entry, then replaces its tap behaviour. disconnect(this) drops every
    // connection from the frame to this drawer, which is the navigation handler _buildNavItem
    // made.
    QWidget* item = _buildNavItem(icon, label, shortLabel, index);
    auto* frame = static_cast<ui::TapFrame*>(item);
    frame->disconnect(this);
    // When expanded, the entry gets an up or down arrow and a tap only opens or closes the
    // sub-menu, never navigating. When collapsed, a tap navigates to its index like any other
    // entry.
    if (isExpanded_) {
        const bool highlighted = index == m_selectedIndex;
        // In the expanded state _buildNavItem gave the frame a QHBoxLayout, so this cast matches
        // it.
        auto* row = static_cast<QHBoxLayout*>(frame->layout());
        auto* arrow = wstyle::iconLabel(isVirtualLabsExpanded_ ? QStringLiteral("keyboard_arrow_up") : QStringLiteral("keyboard_arrow_down"),
                                        highlighted ? wstyle::primary() : kDarkGrey, 20);
        row->addWidget(arrow);
        connect(frame, &ui::TapFrame::tapped, this, [this] {
            isVirtualLabsExpanded_ = !isVirtualLabsExpanded_;
            rebuild();
        });
    } else {
        connect(frame, &ui::TapFrame::tapped, this, [this, index] {
            if (onItemTapped) onItemTapped(index);
        });
    }
    return frame;
}

// Sub-entries are indented 40 pixels, never highlighted, and pass their key, not an index, to
// onSubSection.
QWidget* AppDrawer::_buildSubNavItem(const QString& icon, const QString& label, const QString& key) {
    auto* item = new ui::TapFrame;
    item->setObjectName(QStringLiteral("subNavItem"));
    item->setAccessibleName(label);
    item->setStyleSheet(QStringLiteral("QFrame#subNavItem { background: #FAFAFA; border-radius: 10px; }"));
    auto* row = new QHBoxLayout(item);
    row->setContentsMargins(40, 8, 12, 8);
    row->setSpacing(10);
    row->addWidget(wstyle::iconLabel(icon, kDarkGrey, 18));
    auto* text = wstyle::text(label, 13, QFont::Normal, QColor(0x42, 0x42, 0x42));
    text->setObjectName(QStringLiteral("navLabel"));
    text->setMinimumWidth(1);
    row->addWidget(text, 1);
    connect(item, &ui::TapFrame::tapped, this, [this, key] {
        if (onSubSection) onSubSection(key);
    });
    return item;
}

void AppDrawer::mousePressEvent(QMouseEvent* event) { event->accept(); }

// The coroutine gets the drawer through a QPointer, so it can check after both awaits that the
// drawer still exists before emitting. The location is written offline before signing out, and the
// sign-out uses local scope.
void AppDrawer::signOut() {
    QPointer<AppDrawer> self(this);
    base::startDetached([](QPointer<AppDrawer> self) -> QCoro::Task<void> {
        // Only the signed-in employee may write their row offline.
        co_await LocationService::instance().stopAndWriteOffline();
        co_await SupabaseManager::instance().client().auth().signOut(supa::SignOutScope::Local);
        if (self) emit self->signOutFinished();
    }(self));
}

// Searches every descendant of the current content for a navItem or subNavItem whose accessible
// name (full label) or shortLabel property equals label, and returns the first found in
// findChildren order.
QWidget* AppDrawer::entry(const QString& label) const {
    if (!m_content) return nullptr;
    for (QWidget* w : m_content->findChildren<QWidget*>()) {
        const QString name = w->objectName();
        if ((name == QLatin1String("navItem") || name == QLatin1String("subNavItem")) &&
            (w->accessibleName() == label || w->property("shortLabel").toString() == label)) {
            return w;
        }
    }
    return nullptr;
}

// Collects the text of every navLabel in the current content, Logout's included, so collapsed
// entries report their short labels.
QStringList AppDrawer::entryLabels() const {
    QStringList labels;
    if (!m_content) return labels;
    for (QLabel* l : m_content->findChildren<QLabel*>(QStringLiteral("navLabel"))) labels.append(l->text());
    return labels;
}
