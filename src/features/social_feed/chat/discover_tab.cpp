/*
 * Builds the Discover People tab: a centred column under a collapsing app bar, holding a search
 * field and a stacked area. That area switches between a spinner, an empty notice and a list of
 * DiscoverUserCard rows. With no search, the tab loads the 50 newest profiles other than the
 * signed-in member, then fetches their bios in a second query. A non-blank search instead runs a
 * case-insensitive name match. Both paths share m_sequence, and only the newest request's result
 * is applied. refresh rebuilds every card from m_users and picks the page.
 */
#include "features/social_feed/chat/discover_tab.h"

#include "features/social_feed/chat/chat_list_screen.h"
#include "features/social_feed/chat/chat_opener.h"
#include "features/social_feed/data/user_profile_info.h"
#include "features/social_feed/feed/social_style.h"
#include "platform/base/app_exception.h"
#include "platform/base/async.h"
#include "platform/base/console.h"
#include "platform/base/json_fields.h"
#include "platform/supabase/supabase_client.h"
#include "platform/ui/circle_avatar.h"
#include "platform/ui/collapsing_app_bar.h"
#include "platform/ui/elided_label.h"
#include "platform/ui/fonts.h"
#include "platform/ui/message_bar.h"
#include "platform/ui/progress_indicator.h"

#include <QHBoxLayout>
#include <QHash>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// This is the widest the card column grows. The app bar's title uses the same width to line up
// with it.
constexpr int kColumnWidth = 760;

// These are the columns read from profiles. The bio comes from user_profiles in a separate query.
const QString kColumns = QStringLiteral("id, full_name, username, profile_avatar_url");

// Sets the text colour through the palette and returns the same label, so the call can wrap a
// construction.
QLabel* label(QLabel* l, const QColor& color) {
    QPalette palette = l->palette();
    palette.setColor(QPalette::WindowText, color);
    l->setPalette(palette);
    return l;
}

} // namespace

DiscoverUserCard::DiscoverUserCard(const QString& fullName, const std::optional<QString>& profileAvatarUrl,
                                   const std::optional<QString>& bio, std::function<void()> onFollow,
                                   std::function<void()> onChat, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("discoverUserCard"));
    setAccessibleName(fullName);
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("#discoverUserCard { background: white; border-radius: 12px; }"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(14, 12, 14, 12);
    layout->setSpacing(14);
    auto* avatar = new ui::CircleAvatar(28, this);
    avatar->setBackground(social::grey(400));
    // The avatar shows the uppercased first character of the name, or "?" when the name is empty.
    avatar->setLetters(fullName.isEmpty() ? QStringLiteral("?") : firstCharacter(fullName).toUpper());
    if (profileAvatarUrl && !profileAvatarUrl->isEmpty()) avatar->setImageUrl(*profileAvatarUrl);
    layout->addWidget(avatar);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* name = new ui::ElidedLabel(fullName, 1, this);
    name->setObjectName(QStringLiteral("personName"));
    name->setTextFormat(Qt::PlainText);
    name->setFont(social::inter(16, QFont::Bold));
    texts->addWidget(name);
    if (bio && !bio->isEmpty()) {
        auto* bioLabel = label(new ui::ElidedLabel(*bio, 2, this), social::grey(600));
        bioLabel->setObjectName(QStringLiteral("personBio"));
        bioLabel->setTextFormat(Qt::PlainText);
        bioLabel->setFont(social::inter(13));
        texts->addWidget(bioLabel);
    }
    texts->addStretch(1);
    layout->addLayout(texts, 1);
    auto* buttons = new QVBoxLayout;
    buttons->setSpacing(6);
    auto* chat = new QPushButton(ui::materialIcon(QStringLiteral("message"), Qt::white, 18), QStringLiteral("Chat"), this);
    chat->setCursor(Qt::PointingHandCursor);
    chat->setFont(social::inter(13, QFont::DemiBold));
    chat->setStyleSheet(QStringLiteral("QPushButton { background: #2196F3; color: white; border: none; border-radius: 14px;"
                                       " padding: 6px 16px; min-height: 16px; }"));
    // A null callback is tolerated: the click then does nothing.
    connect(chat, &QPushButton::clicked, this, [onChat] {
        if (onChat) onChat();
    });
    auto* follow = new QPushButton(ui::materialIcon(QStringLiteral("person_add"), QColor(0x21, 0x96, 0xF3), 18),
                                   QStringLiteral("Follow"), this);
    follow->setCursor(Qt::PointingHandCursor);
    follow->setFont(social::inter(13, QFont::DemiBold));
    follow->setStyleSheet(QStringLiteral("QPushButton { background: white; color: #2196F3; border: 1px solid #2196F3;"
                                         " border-radius: 14px; padding: 6px 16px; min-height: 16px; }"));
    connect(follow, &QPushButton::clicked, this, [onFollow] {
        if (onFollow) onFollow();
    });
    buttons->addWidget(chat);
    buttons->addWidget(follow);
    layout->addLayout(buttons);
}

// The pinned, floating bar over the list with the large title, which shrinks
// with the bar and stays in line with the column below it.
void DiscoverTabContent::_buildAppBar(QScrollArea* scroll, QVBoxLayout* page) {
    auto* bar = new ui::CollapsingAppBar(scroll, 104, 56, /*floating=*/true);
    bar->setObjectName(QStringLiteral("discoverAppBar"));
    bar->setStyleSheet(QStringLiteral("QWidget#discoverAppBar { background: %1; }").arg(social::grey(100).name()));
    page->insertWidget(0, bar->spacer());
    QLabel* title = social::text(QStringLiteral("Discover People"), 26, QFont::Bold, Qt::black, bar);
    title->setObjectName(QStringLiteral("discoverTitle"));
    // The title's size and position interpolate with the bar's collapse value t. At t 0 the title
    // is 26 points and bottom-aligned 10 pixels above the bar's extent. At t 1 it is 20 points and
    // vertically centred in the collapsed height; at t 0.5 it is 23 points.
    auto place = [bar, title] {
        const double t = bar->collapse();
        title->setFont(social::inter(int(std::lround(26 - 6 * t)), QFont::Bold));
        title->adjustSize();
        // This matches the column's 16-pixel margin. Example: a 1000-pixel bar gives (1000 - 760)
        // / 2 + 16 = 136. Any bar narrower than 760 gives 16.
        const int left = std::max(0, (bar->width() - kColumnWidth) / 2) + 16;
        const double expandedTop = bar->extent() - title->height() - 10;
        const double collapsedTop = (bar->collapsedHeight() - title->height()) / 2.0;
        title->move(left, int(std::lround(expandedTop + (collapsedTop - expandedTop) * t)));
    };
    connect(bar, &ui::CollapsingAppBar::resized, title, place);
    place();
}

DiscoverTabContent::DiscoverTabContent(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("discoverTab"));
    social::paintBackground(this, social::grey(100));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* page = new QWidget(scroll);
    social::paintBackground(page, social::grey(100));
    auto* pageColumn = new QVBoxLayout(page);
    pageColumn->setContentsMargins(0, 0, 0, 0);
    pageColumn->setSpacing(0);
    auto* centre = new QHBoxLayout;
    centre->setContentsMargins(0, 0, 0, 0);
    auto* column = new QWidget(page);
    column->setMaximumWidth(kColumnWidth);
    centre->addWidget(column);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(16, 4, 16, 16);
    layout->setSpacing(12);

    m_field = new QLineEdit(column);
    m_field->setObjectName(QStringLiteral("discoverSearch"));
    m_field->setPlaceholderText(QStringLiteral("Search people by name..."));
    m_field->addAction(ui::materialIcon(QStringLiteral("search"), social::grey(600), 20), QLineEdit::LeadingPosition);
    m_field->setFont(social::inter(15));
    m_field->setStyleSheet(QStringLiteral("QLineEdit { background: white; border: 1px solid #E0E0E0; border-radius: 12px;"
                                          " padding: 10px; } QLineEdit:focus { border: 2px solid #2196F3; }"));
    auto* clear = m_field->addAction(ui::materialIcon(QStringLiteral("clear"), social::grey(600), 20), QLineEdit::TrailingPosition);
    clear->setToolTip(QStringLiteral("Clear"));
    clear->setVisible(false);
    // Signals are blocked, so clearing does not start a search for the empty text. The full list
    // is loaded directly instead.
    connect(clear, &QAction::triggered, this, [this, clear] {
        m_field->blockSignals(true);
        m_field->clear();
        m_field->blockSignals(false);
        // Cleared without its signals: the icon follows by hand.
        clear->setVisible(false);
        base::startDetached(_loadUsers());
        refresh();
    });
    // Every edit starts a search. m_sequence makes sure that replies to earlier text are
    // discarded.
    connect(m_field, &QLineEdit::textChanged, this, [this, clear](const QString& text) {
        clear->setVisible(!text.isEmpty());
        base::startDetached(_searchUsers(text));
    });
    layout->addWidget(m_field);

    auto* area = new QWidget(column);
    m_pages = new QStackedLayout(area);
    m_spinner = new QWidget(area);
    auto* spinnerLayout = new QVBoxLayout(m_spinner);
    spinnerLayout->setContentsMargins(0, 40, 0, 40);
    spinnerLayout->addWidget(new ui::CircularProgressIndicator(m_spinner, 36), 0, Qt::AlignHCenter | Qt::AlignTop);
    m_pages->addWidget(m_spinner);
    m_empty = new QWidget(area);
    m_empty->setObjectName(QStringLiteral("noPeople"));
    auto* emptyLayout = new QVBoxLayout(m_empty);
    emptyLayout->setContentsMargins(0, 40, 0, 40);
    emptyLayout->addWidget(social::icon(QStringLiteral("people_outline"), social::grey(400), 64, m_empty), 0, Qt::AlignHCenter);
    emptyLayout->addWidget(social::text(QString(), 15, QFont::Normal, social::grey(600), m_empty), 0, Qt::AlignHCenter);
    emptyLayout->addStretch(1);
    m_pages->addWidget(m_empty);
    m_list = new QWidget(area);
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_listLayout->setSpacing(10);
    m_listLayout->addStretch(1);
    m_pages->addWidget(m_list);
    layout->addWidget(area, 1);
    scroll->setWidget(page);
    _buildAppBar(scroll, pageColumn);
    pageColumn->addLayout(centre, 1);
    outer->addWidget(scroll);

    refresh();
    base::startDetached(_loadUsers());
}

void DiscoverTabContent::refresh() {
    // Removes every card but keeps the trailing stretch, which is the layout's last item.
    while (m_listLayout->count() > 1) {
        QLayoutItem* item = m_listLayout->takeAt(0);
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    for (const QJsonObject& row : m_users) {
        const QString id = row.value(QStringLiteral("id")).toString();
        const auto fullName = base::json::looseText(row, QStringLiteral("full_name"));
        const auto avatar = base::json::looseText(row, QStringLiteral("profile_avatar_url"));
        const auto bio = base::json::looseText(row, QStringLiteral("bio"));
        const QString name = fullName.value_or(QStringLiteral("User"));
        auto* card = new DiscoverUserCard(
            fullName.value_or(QStringLiteral("Unknown User")), avatar, bio, [this, name] { _followUser(name); },
            [this, id, name, avatar] { base::startDetached(_startChat(id, name, avatar)); }, m_list);
        m_listLayout->insertWidget(m_listLayout->count() - 1, card);
    }
    if (m_isLoading) {
        m_pages->setCurrentWidget(m_spinner);
    } else if (m_users.isEmpty()) {
        // value(1) picks the second QLabel found under the empty page. If there is none, it yields
        // null and the text stays as it was.
        if (auto* text = m_empty->findChildren<QLabel*>().value(1))
            text->setText(m_field->text().isEmpty() ? QStringLiteral("No users found") : QStringLiteral("No users match your search"));
        m_pages->setCurrentWidget(m_empty);
    } else {
        m_pages->setCurrentWidget(m_list);
    }
    emit usersChanged();
}

QCoro::Task<void> DiscoverTabContent::_loadUsers() {
    QPointer<DiscoverTabContent> self(this);
    // Example: a load takes 1, then a search for "an" takes 2. When the load's answer arrives
    // later, 1 differs from 2, so it returns without touching the list.
    const quint64 sequence = ++m_sequence;
    m_isLoading = true;
    refresh();
    try {
        supa::SupabaseClient& db = supa::SupabaseClient::instance();
        const auto me = db.auth().currentUser();
        supa::Query query = db.from(QStringLiteral("profiles")).select(kColumns);
        // The signed-in member is excluded only when someone is signed in.
        if (me) query = query.neq(QStringLiteral("id"), me->id);
        query = query.order(QStringLiteral("created_at"), supa::Desc, supa::NullsLast).limit(50);
        const QJsonArray rows = (co_await query.execute()).rows();
        QList<QJsonObject> users;
        // No bio query is made when there are no profiles.
        if (!rows.isEmpty()) {
            QList<supa::Value> ids;
            for (const QJsonValue& row : rows) ids.append(supa::Value(row.toObject().value(QStringLiteral("id")).toString()));
            const supa::Query bios = db.from(QStringLiteral("user_profiles"))
                                         .select(QStringLiteral("user_id, bio"))
                                         .in(QStringLiteral("user_id"), ids);
            const QJsonArray bioRows = (co_await bios.execute()).rows();
            QHash<QString, QString> bioByUser;
            // A bio row without a usable bio stores an empty string.
            for (const QJsonValue& b : bioRows)
                bioByUser.insert(b.toObject().value(QStringLiteral("user_id")).toString(),
                                 base::json::looseText(b.toObject(), QStringLiteral("bio")).value_or(QString()));
            for (const QJsonValue& row : rows) {
                QJsonObject user = row.toObject();
                // A profile without a user_profiles row gets an empty bio from the hash's default.
                // The card then shows no bio line.
                user.insert(QStringLiteral("bio"), bioByUser.value(user.value(QStringLiteral("id")).toString()));
                users.append(user);
            }
        }
        if (!self || sequence != m_sequence) co_return;
        m_users = users;
        m_isLoading = false;
    } catch (const std::exception& e) {
        base::consolePrint(QStringLiteral("Error loading users: ") + base::errorText(e));
        // A failed load keeps the previous m_users but leaves the spinner.
        if (!self || sequence != m_sequence) co_return;
        m_isLoading = false;
    }
    refresh();
}

QCoro::Task<void> DiscoverTabContent::_searchUsers(QString text) {
    // Blank or whitespace-only text loads the full list instead. Otherwise the untrimmed text goes
    // into the pattern.
    if (text.trimmed().isEmpty()) {
        co_await _loadUsers();
        co_return;
    }
    QPointer<DiscoverTabContent> self(this);
    const quint64 sequence = ++m_sequence;
    m_isLoading = true;
    refresh();
    try {
        supa::SupabaseClient& db = supa::SupabaseClient::instance();
        const auto me = db.auth().currentUser();
        supa::Query query = db.from(QStringLiteral("profiles")).select(kColumns).ilike(QStringLiteral("full_name"),
                                                                                        nameSearchPattern(text));
        if (me) query = query.neq(QStringLiteral("id"), me->id);
        // Unlike the full load, search results have no explicit order.
        query = query.limit(50);
        const QJsonArray rows = (co_await query.execute()).rows();
        if (!self || sequence != m_sequence) co_return;
        m_users.clear();
        for (const QJsonValue& row : rows) m_users.append(row.toObject());
        m_isLoading = false;
    } catch (const std::exception&) {
        if (!self || sequence != m_sequence) co_return;
        m_isLoading = false;
    }
    refresh();
}

QCoro::Task<void> DiscoverTabContent::_startChat(QString userId, QString name, std::optional<QString> avatarUrl) {
    // The tab's own service is passed along, and startChat copies it. A failure is reported by
    // startChat's error bar.
    co_await ChatOpener::startChat(this, m_api, userId, name, avatarUrl);
}

void DiscoverTabContent::_followUser(const QString& name) {
    // Follow sends nothing to the backend. It only shows this message, with the given name.
    ui::showMessageBar(this, QStringLiteral("Follow feature coming soon for ") + name + QStringLiteral("!"), {}, 2000);
}
