/*
 * Two screens share this file. ChatListScreen shows, in one stacked area, a spinner while loading,
 * an empty page when there are no conversations, or a scrolling list of conversation tiles, and it
 * rebuilds those tiles from m_conversations on every refresh. Tapping a tile opens the chat; the
 * floating button or the empty page's button opens a dialog that hosts UserSearchDialog. That
 * dialog runs a name query on `profiles` on each keystroke and uses a sequence counter so that
 * only the newest answer is shown. Choosing a user closes the dialog and starts a chat, and a chat
 * that was shown causes the conversation list to reload.
 */
#include "features/social_feed/chat/chat_list_screen.h"

#include "features/social_feed/chat/chat_opener.h"
#include "features/social_feed/data/user_profile_info.h"
#include "features/social_feed/feed/social_style.h"
#include "platform/base/app_exception.h"
#include "platform/base/async.h"
#include "platform/base/console.h"
#include "platform/base/json_fields.h"
#include "platform/base/relative_time.h"
#include "platform/supabase/filter.h"
#include "platform/supabase/supabase_client.h"
#include "platform/ui/circle_avatar.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/elided_label.h"
#include "platform/ui/fonts.h"
#include "platform/ui/progress_indicator.h"
#include "platform/ui/pull_to_refresh.h"
#include "platform/ui/tap_frame.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

// The typed text goes through supa::escapeLike and is then wrapped in % wildcards, so the ilike
// filter matches the text anywhere in the name: typing "ann" gives "%ann%", which matches "Joanna"
// as well as "Ann".
QString nameSearchPattern(const QString& text) {
    return QStringLiteral("%") + supa::escapeLike(text) + QStringLiteral("%");
}

namespace {

// Gives the avatar initial, the upper-cased first character of the name, so "alice" gives "A"; an
// absent or empty name falls back to "U".
QString letterOf(const std::optional<QString>& name) {
    return name && !name->isEmpty() ? firstCharacter(*name).toUpper() : QStringLiteral("U");
}

// Takes items from the front until only `keep` remain, so the trailing stretch that the lists
// append last is kept when keep is 1. Each widget is hidden and unparented before deleteLater so
// that it disappears at once instead of lingering until the event loop deletes it, and the layout
// item itself is deleted here.
void clearLayout(QVBoxLayout* layout, int keep) {
    while (layout->count() > keep) {
        QLayoutItem* item = layout->takeAt(0);
        if (QWidget* w = item->widget()) {
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
        delete item;
    }
}

} // namespace

// ------------------------------------------------------------ chat list

ChatListScreen::ChatListScreen(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("chatListScreen"));
    social::paintBackground(this, Qt::white);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* bar = new QWidget(this);
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(16, 10, 8, 10);
    barLayout->addWidget(social::text(QStringLiteral("Chats"), 22, QFont::Bold, Qt::black, bar), 1);
    barLayout->addWidget(social::iconButton(QStringLiteral("search"), social::grey(800), 24, QStringLiteral("Search"), bar));
    layout->addWidget(bar);

    // The stacked pages are added in the order spinner (0), empty page (1), list (2); refresh
    // selects them by widget.
    auto* area = new QWidget(this);
    m_pages = new QStackedLayout(area);
    m_spinner = ui::centeredProgress(area);
    m_pages->addWidget(m_spinner);

    m_empty = new QWidget(area);
    m_empty->setObjectName(QStringLiteral("noConversations"));
    auto* emptyLayout = new QVBoxLayout(m_empty);
    emptyLayout->addStretch(1);
    emptyLayout->addWidget(social::icon(QStringLiteral("chat_bubble_outline"), social::grey(400), 72, m_empty), 0,
                           Qt::AlignHCenter);
    emptyLayout->addWidget(social::text(QStringLiteral("No conversations yet"), 17, QFont::DemiBold, social::grey(700)), 0,
                           Qt::AlignHCenter);
    emptyLayout->addSpacing(12);
    auto* start = new QPushButton(ui::materialIcon(QStringLiteral("add"), Qt::white, 20), QStringLiteral("Start a Conversation"),
                                  m_empty);
    start->setObjectName(QStringLiteral("startConversation"));
    start->setCursor(Qt::PointingHandCursor);
    start->setFont(social::inter(14, QFont::DemiBold));
    start->setStyleSheet(QStringLiteral("QPushButton { background: #2196F3; color: white; border: none; border-radius: 20px;"
                                        " padding: 10px 20px; }"));
    // The dialog coroutine is detached; the click handler returns at once while the dialog stays
    // open.
    connect(start, &QPushButton::clicked, this, [this] { base::startDetached(_showUserSearchDialog()); });
    emptyLayout->addWidget(start, 0, Qt::AlignHCenter);
    emptyLayout->addStretch(1);
    m_pages->addWidget(m_empty);

    m_scroll = new ui::PullToRefresh(area);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    auto* list = new QWidget(m_scroll);
    social::paintBackground(list, Qt::white);
    m_listLayout = new QVBoxLayout(list);
    // The 80-pixel bottom margin exceeds the floating button's 56 pixels plus its 20-pixel offset,
    // so the last tile can be scrolled clear of the button.
    m_listLayout->setContentsMargins(0, 0, 0, 80);
    m_listLayout->setSpacing(0);
    // The stretch stays last, and tiles are inserted before it, so a short list sits at the top.
    m_listLayout->addStretch(1);
    m_scroll->setWidget(list);
    // Pulling to refresh awaits a full reload, which ends in refresh().
    m_scroll->setOnRefresh([this]() -> QCoro::Task<void> { co_await _loadConversations(); });
    m_pages->addWidget(m_scroll);
    layout->addWidget(area, 1);

    // The floating button is a child of the screen but is not in any layout; resizeEvent positions
    // it.
    m_fab = new QToolButton(this);
    m_fab->setObjectName(QStringLiteral("chatFab"));
    m_fab->setAccessibleName(QStringLiteral("New conversation"));
    m_fab->setIcon(ui::materialIcon(QStringLiteral("add"), Qt::white, 28));
    m_fab->setIconSize(QSize(28, 28));
    m_fab->setFixedSize(56, 56);
    m_fab->setCursor(Qt::PointingHandCursor);
    m_fab->setStyleSheet(QStringLiteral("QToolButton#chatFab { background: #2196F3; border: none; border-radius: 28px; }"));
    connect(m_fab, &QToolButton::clicked, this, [this] { base::startDetached(_showUserSearchDialog()); });

    // Shows the page that matches the initial state before the first fetch answers, then starts
    // that fetch without waiting.
    refresh();
    base::startDetached(_loadConversations());
}

void ChatListScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Keeps the button 28 pixels from the right and 20 from the bottom: a 400×700 screen puts its
    // corner at (316, 624).
    m_fab->move(width() - m_fab->width() - 28, height() - m_fab->height() - 20);
    // Raised so that the stacked area, added earlier, never paints over it.
    m_fab->raise();
}

void ChatListScreen::refresh() {
    clearLayout(m_listLayout, 1);
    for (const ConversationModel& c : m_conversations) m_listLayout->insertWidget(m_listLayout->count() - 1, buildTile(c));
    // Loading takes precedence, then an empty list, then the list itself.
    m_pages->setCurrentWidget(m_isLoading ? m_spinner : m_conversations.isEmpty() ? m_empty : m_scroll);
    emit conversationsChanged();
}

QWidget* ChatListScreen::buildTile(const ConversationModel& conversation) {
    auto* tile = new ui::TapFrame;
    tile->setObjectName(QStringLiteral("conversationTile"));
    tile->setAccessibleName(conversation.otherUserName.value_or(QStringLiteral("User")));
    auto* layout = new QHBoxLayout(tile);
    layout->setContentsMargins(16, 10, 16, 10);
    layout->setSpacing(12);
    auto* avatar = new ui::CircleAvatar(24, tile);
    avatar->setBackground(social::grey(400));
    avatar->setLetters(letterOf(conversation.otherUserName));
    if (conversation.otherUserAvatarUrl && !conversation.otherUserAvatarUrl->isEmpty())
        avatar->setImageUrl(*conversation.otherUserAvatarUrl);
    layout->addWidget(avatar);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* name = social::text(conversation.otherUserName.value_or(QStringLiteral("User")), 15, QFont::Bold, Qt::black, tile);
    name->setObjectName(QStringLiteral("conversationName"));
    texts->addWidget(name);
    auto* last = new ui::ElidedLabel(conversation.lastMessage.value_or(QStringLiteral("No messages")), 1, tile);
    last->setObjectName(QStringLiteral("lastMessage"));
    last->setTextFormat(Qt::PlainText);
    last->setFont(social::inter(13));
    QPalette palette = last->palette();
    palette.setColor(QPalette::WindowText, social::grey(600));
    last->setPalette(palette);
    texts->addWidget(last);
    layout->addLayout(texts, 1);
    if (conversation.lastMessageAt) {
        auto* when = social::text(base::relativeTimeWords(*conversation.lastMessageAt), 12, QFont::Normal, social::grey(600), tile);
        when->setObjectName(QStringLiteral("lastMessageAt"));
        layout->addWidget(when, 0, Qt::AlignTop);
    }
    // The tap handler captures its own copy, so it does not depend on the referenced conversation,
    // which refresh may replace.
    const ConversationModel model = conversation;
    connect(tile, &ui::TapFrame::tapped, this, [this, model] { base::startDetached(openConversation(model)); });
    return tile;
}

QCoro::Task<void> ChatListScreen::_loadConversations() {
    // The coroutine can resume after the screen is destroyed; `self` turns null then, and no
    // member is touched.
    QPointer<ChatListScreen> self(this);
    // A local copy of the service is used for the call, so the await does not rely on the member
    // surviving.
    const SocialFeedApiService api = m_api;
    try {
        const QList<ConversationModel> conversations = co_await api.fetchConversations();
        if (!self) co_return;
        m_conversations = conversations;
        m_isLoading = false;
    } catch (const std::exception& e) {
        base::consolePrint(QStringLiteral("Error loading conversations: ") + base::errorText(e));
        if (!self) co_return;
        // On failure the previous conversations stay as they were; only the spinner is dropped, so
        // the empty page or the old list shows.
        m_isLoading = false;
    }
    // Both paths reach here only while the screen still exists.
    refresh();
}

QCoro::Task<void> ChatListScreen::openConversation(ConversationModel conversation) {
    QPointer<ChatListScreen> self(this);
    co_await ChatOpener::showChat(this, conversation);
    // Reloads after the chat is closed, so that its last message and time appear on the tile.
    if (self) co_await _loadConversations();
}

QCoro::Task<void> ChatListScreen::_showUserSearchDialog() {
    QPointer<ChatListScreen> self(this);
    // Parented to the top-level window, so its width below follows the window and not this screen.
    auto* dialog = new QDialog(window());
    dialog->setObjectName(QStringLiteral("userSearchDialog"));
    dialog->setWindowTitle(QStringLiteral("Search Users"));
    dialog->setStyleSheet(QStringLiteral("QDialog#userSearchDialog { background: white; }"));
    // 90% of the window width, at least 280: a 400-wide window gives 360, and a 250-wide one gives
    // 280.
    dialog->setFixedWidth(std::max(280, int(window()->width() * 0.9)));
    dialog->setMaximumHeight(500);
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    // Lives in the coroutine frame; the selection callback writes it by reference, which stays
    // valid because the frame is suspended in showDialog until the dialog closes.
    std::optional<std::tuple<QString, QString, std::optional<QString>>> chosen;
    auto* search = new UserSearchDialog(
        [dialog, &chosen](const QString& id, const QString& name, const std::optional<QString>& avatar) {
            chosen = std::make_tuple(id, name, avatar);
            ui::closeDialog(dialog, true);
        },
        dialog);
    layout->addWidget(search);
    co_await ui::showDialog(dialog);
    // A cancelled dialog leaves `chosen` empty, and nothing else happens.
    if (!chosen || !self) co_return;
    const auto [id, name, avatar] = *chosen;
    co_await _startNewChat(id, name, avatar);
}

QCoro::Task<void> ChatListScreen::_startNewChat(QString userId, QString name, std::optional<QString> avatarUrl) {
    QPointer<ChatListScreen> self(this);
    const bool shown = co_await ChatOpener::startChat(this, m_api, userId, name, avatarUrl);
    // Only a chat that was actually shown triggers a reload.
    if (shown && self) co_await _loadConversations();
}

// ------------------------------------------------------------ user search

UserSearchDialog::UserSearchDialog(OnUserSelected onUserSelected, QWidget* parent)
    : QWidget(parent), m_onUserSelected(std::move(onUserSelected)) {
    setObjectName(QStringLiteral("userSearch"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 12);
    layout->setSpacing(12);
    auto* title = social::text(QStringLiteral("Search Users"), 20, QFont::Bold);
    title->setObjectName(QStringLiteral("dialogTitle"));
    layout->addWidget(title);
    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("userSearchField"));
    m_field->setPlaceholderText(QStringLiteral("Search by name..."));
    m_field->addAction(ui::materialIcon(QStringLiteral("search"), social::grey(600), 20), QLineEdit::LeadingPosition);
    m_field->setFont(social::inter(15));
    m_field->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid #BDBDBD; border-radius: 10px; padding: 8px; }"
                                          "QLineEdit:focus { border: 2px solid #2196F3; }"));
    // Every edit starts its own search; _searchUsers discards the answers of all but the newest.
    connect(m_field, &QLineEdit::textChanged, this, [this](const QString& text) { base::startDetached(_searchUsers(text)); });
    layout->addWidget(m_field);

    auto* area = new QWidget(this);
    // Pages: spinner (0), message (1), results scroll area (2); refresh selects the last by index.
    m_area = new QStackedLayout(area);
    m_spinner = new QWidget(area);
    auto* spinnerLayout = new QVBoxLayout(m_spinner);
    spinnerLayout->addWidget(new ui::CircularProgressIndicator(m_spinner, 28), 0, Qt::AlignCenter);
    m_area->addWidget(m_spinner);
    m_message = social::text(QString(), 14, QFont::Normal, social::grey(600), area);
    m_message->setObjectName(QStringLiteral("searchMessage"));
    // The cast relies on social::text having produced a QLabel.
    static_cast<QLabel*>(m_message)->setAlignment(Qt::AlignCenter);
    m_message->setMinimumHeight(80);
    m_area->addWidget(m_message);
    auto* scroll = new QScrollArea(area);
    scroll->setObjectName(QStringLiteral("userResults"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list = new QWidget(scroll);
    social::paintBackground(m_list, Qt::white);
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_listLayout->setSpacing(0);
    m_listLayout->addStretch(1);
    scroll->setWidget(m_list);
    m_area->addWidget(scroll);
    layout->addWidget(area, 1);

    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setFlat(true);
    cancel->setCursor(Qt::PointingHandCursor);
    cancel->setFont(social::inter(14, QFont::DemiBold));
    cancel->setStyleSheet(QStringLiteral("QPushButton { color: #2196F3; border: none; padding: 8px 12px; }"));
    connect(cancel, &QPushButton::clicked, this, [this] { ui::closeDialog(this); });
    layout->addWidget(cancel, 0, Qt::AlignRight);
    refresh();
}

void UserSearchDialog::refresh() {
    clearLayout(m_listLayout, 1);
    for (const QJsonObject& row : m_results) {
        auto* tile = new ui::TapFrame(m_list);
        tile->setObjectName(QStringLiteral("userTile"));
        const auto name = base::json::looseText(row, QStringLiteral("full_name"));
        const auto avatar = base::json::looseText(row, QStringLiteral("profile_avatar_url"));
        tile->setAccessibleName(name.value_or(QStringLiteral("Unknown User")));
        auto* tileLayout = new QHBoxLayout(tile);
        tileLayout->setContentsMargins(4, 8, 4, 8);
        tileLayout->setSpacing(12);
        auto* circle = new ui::CircleAvatar(20, tile);
        circle->setBackground(social::grey(400));
        circle->setLetters(letterOf(name));
        if (avatar && !avatar->isEmpty()) circle->setImageUrl(*avatar);
        tileLayout->addWidget(circle);
        tileLayout->addWidget(social::text(name.value_or(QStringLiteral("Unknown User")), 15, QFont::Medium), 1);
        // The id is read as a string; a missing key gives an empty string.
        const QString id = row.value(QStringLiteral("id")).toString();
        // The name handed to the chat falls back to "User", while the tile itself shows "Unknown
        // User".
        const QString chosenName = name && !name->isEmpty() ? *name : QStringLiteral("User");
        connect(tile, &ui::TapFrame::tapped, this, [this, id, chosenName, avatar] {
            if (m_onUserSelected) m_onUserSelected(id, chosenName, avatar);
        });
        m_listLayout->insertWidget(m_listLayout->count() - 1, tile);
    }
    // A running search hides any results still held from the previous text.
    if (m_isSearching) {
        m_area->setCurrentWidget(m_spinner);
    } else if (m_results.isEmpty()) {
        // The same empty state gives different hints: an untouched field invites typing, and typed
        // text with no rows means no match.
        static_cast<QLabel*>(m_message)->setText(m_field->text().isEmpty() ? QStringLiteral("Start typing to search users")
                                                                           : QStringLiteral("No users found"));
        m_area->setCurrentWidget(m_message);
    } else {
        m_area->setCurrentIndex(2);
    }
    // The list takes the height it needs; the dialog stops at 500 and scrolls.
    auto* scroll = m_list->parentWidget() ? qobject_cast<QScrollArea*>(m_list->parentWidget()->parentWidget()) : nullptr;
    // The results area grows with its rows up to 330 pixels; beyond that it scrolls. With 5 rows
    // of 60 pixels it takes 300.
    if (scroll) scroll->setMinimumHeight(std::min(m_listLayout->sizeHint().height(), 330));
    // Lets the dialog shrink or grow to the new content, within its 500-pixel maximum height.
    if (QWidget* dialog = window(); dialog && dialog != this) dialog->adjustSize();
    emit resultsChanged();
}

QCoro::Task<void> UserSearchDialog::_searchUsers(QString text) {
    QPointer<UserSearchDialog> self(this);
    // The counter moves on every call, including an empty text, so a search still running for
    // older text is discarded when it answers.
    const quint64 sequence = ++m_sequence;
    // Whitespace-only text clears the results without querying and shows the typing hint.
    if (text.trimmed().isEmpty()) {
        m_results.clear();
        m_isSearching = false;
        refresh();
        co_return;
    }
    m_isSearching = true;
    refresh();
    try {
        supa::SupabaseClient& db = supa::SupabaseClient::instance();
        const auto me = db.auth().currentUser();
        supa::Query query = db.from(QStringLiteral("profiles"))
                                .select(QStringLiteral("id, full_name, profile_avatar_url"))
                                .ilike(QStringLiteral("full_name"), nameSearchPattern(text));
        // Signed out there is nobody to leave out.
        if (me) query = query.neq(QStringLiteral("id"), me->id);
        // At most 20 matches are fetched, so a broad text such as "a" shows only the first 20.
        query = query.limit(20);
        const QJsonArray rows = (co_await query.execute()).rows();
        if (!self || sequence != m_sequence) co_return;   // a newer text has been typed
        m_results.clear();
        for (const QJsonValue& row : rows) m_results.append(row.toObject());
        m_isSearching = false;
    } catch (const std::exception& e) {
        base::consolePrint(QStringLiteral("Error searching users: ") + base::errorText(e));
        // A failed stale search is only logged; the newer search owns the spinner and the results.
        if (!self || sequence != m_sequence) co_return;
        m_isSearching = false;
    }
    refresh();
}
