/*
 * Builds a page stack and a bottom bar of four tap items. Item i and page i share the same index,
 * so tapping an item calls selectTab(i), which switches the stack and restyles the bar. The
 * stack's current index is the only selection state. Each item carries its icon name as a property
 * and two child labels found by object name, which _redrawNavigation repaints on every change.
 */
#include "features/social_feed/shell/social_feed_screen.h"

#include "core/widgets/placeholder_page.h"
#include "features/social_feed/profile/social_profile_screen.h"
#include "platform/ui/colors.h"
#include "platform/ui/fonts.h"
#include "platform/ui/tap_frame.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

struct Tab {
    const char* label;
    const char* icon;
};
// The order here must match the order the pages are added below, because one index picks both the
// bar item and the page.
const Tab kTabs[] = {{"Feed", "home"}, {"Discover", "explore"}, {"Chat", "chat_bubble_outline"}, {"Profile", "person"}};

} // namespace

SocialFeedScreen::SocialFeedScreen(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("socialFeedScreen"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    m_pages = new QStackedWidget(this);
    m_pages->setObjectName(QStringLiteral("socialPages"));
    m_pages->addWidget(new PlaceholderPage(QStringLiteral("Feed"), false));
    m_pages->addWidget(new PlaceholderPage(QStringLiteral("Discover"), false));
    m_pages->addWidget(new PlaceholderPage(QStringLiteral("Chat"), false));
    // The profile screen is created without a parent, and the stack takes ownership when it is
    // added.
    m_pages->addWidget(new SocialProfileScreen);
    root->addWidget(m_pages, 1);

    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("socialNavigation"));
    bar->setAttribute(Qt::WA_StyledBackground, true);
    bar->setStyleSheet(QStringLiteral("QWidget#socialNavigation { background: white; border-top: 1px solid #E0E0E0; }"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 6, 0, 6);
    row->setSpacing(0);
    // The bound of 4 equals both the kTabs entries and the pages added, so adding a tab means
    // changing all three.
    for (int i = 0; i < 4; ++i) {
        auto* item = new ui::TapFrame(bar);
        item->setObjectName(QStringLiteral("socialTab"));
        item->setAccessibleName(QString::fromLatin1(kTabs[i].label));
        // The icon name is kept on the item so _redrawNavigation can render it again in another
        // colour without going back to kTabs.
        item->setProperty("icon", QString::fromLatin1(kTabs[i].icon));
        auto* column = new QVBoxLayout(item);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(2);
        auto* icon = new QLabel(item);
        // _redrawNavigation looks up these labels by object name; if either name changed,
        // findChild would return null there.
        icon->setObjectName(QStringLiteral("socialTabIcon"));
        icon->setAlignment(Qt::AlignCenter);
        column->addWidget(icon);
        auto* text = new QLabel(QString::fromLatin1(kTabs[i].label), item);
        text->setObjectName(QStringLiteral("socialTabLabel"));
        text->setAlignment(Qt::AlignCenter);
        column->addWidget(text);
        // i is captured by value, so each item selects its own page.
        connect(item, &ui::TapFrame::tapped, this, [this, i] { selectTab(i); });
        row->addWidget(item, 1);
        m_items.append(item);
    }
    root->addWidget(bar);
    // The icons stay empty until this first redraw, which shows page 0 (the first page added, and
    // current by default) as selected.
    _redrawNavigation();
}

int SocialFeedScreen::selectedTab() const { return m_pages->currentIndex(); }

QWidget* SocialFeedScreen::page(int index) const { return m_pages->widget(index); }

void SocialFeedScreen::selectTab(int index) {
    // An index out of range is ignored, leaving both the page and the bar unchanged; for example,
    // selectTab(4) with four pages does nothing.
    if (index < 0 || index >= m_pages->count()) return;
    m_pages->setCurrentIndex(index);
    _redrawNavigation();
}

void SocialFeedScreen::_redrawNavigation() {
    for (int i = 0; i < m_items.size(); ++i) {
        const bool selected = i == m_pages->currentIndex();
        const QColor colour = selected ? ui::Colors::blue() : QColor(0x75, 0x75, 0x75);
        auto* icon = m_items[i]->findChild<QLabel*>(QStringLiteral("socialTabIcon"));
        // The pixmap is rebuilt at 24 px in the new colour on every redraw.
        icon->setPixmap(ui::materialIcon(m_items[i]->property("icon").toString(), colour, 24).pixmap(24, 24));
        auto* text = m_items[i]->findChild<QLabel*>(QStringLiteral("socialTabLabel"));
        QPalette palette = text->palette();
        palette.setColor(QPalette::WindowText, colour);
        text->setPalette(palette);
        QFont font = text->font();
        font.setPixelSize(12);
        font.setBold(selected);
        text->setFont(font);
        m_items[i]->setProperty("selected", selected);
    }
}
