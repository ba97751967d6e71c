// The chat list, the user search, a conversation and the Discover tab on a
// real X display with the application theme. Set TALLOWYN_SCREENSHOT_DIR to
// keep the pictures.
#include "features/social_feed/chat/chat_list_screen.h"
#include "features/social_feed/chat/chat_screen.h"
#include "features/social_feed/chat/discover_tab.h"
#include "features/social_feed/feed_fixture.h"
#include "platform/ui/fonts.h"
#include "support/screenshot.h"

#include <QDialog>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QTest>

using namespace social_testing;
using testing_support::runTask;
using testing_support::settle;
using testing_support::waitUntil;
using testing_support::saveScreenshot;

namespace {

class ChatScreenshots : public FeedTest {
protected:
    void SetUp() override {
        FeedTest::SetUp();
        ui::loadBundledFonts();
        FlavorConfig::instance().theme->applyTo(*qApp);
    }
};

TEST_F(ChatScreenshots, ListSearchConversationAndDiscover) {
    Member amina = signUp(QStringLiteral("Amina Njeri"));
    Member brian = signUp(QStringLiteral("Brian Otieno"));
    backend().sql(QStringLiteral("insert into public.user_profiles (user_id, bio) values ('%1', 'Robotics club captain. "
                                 "Building line followers and solar chargers with the juniors.')").arg(amina.id));
    SocialFeedApiService aminaChat(*amina.client), brianChat(*brian.client);
    const QString withAmina = runTask(aminaChat.getOrCreateConversation(me));
    runTask(aminaChat.sendMessage(withAmina, QStringLiteral("Hi! Are you bringing the motor drivers on Saturday?")));
    runTask(SocialFeedApiService().sendMessage(withAmina, QStringLiteral("Yes, four of them, and the spare batteries.")));
    runTask(aminaChat.sendMessage(withAmina, QStringLiteral("Perfect.")));
    runTask(aminaChat.sendMessage(withAmina, QStringLiteral("See you at nine!")));
    const QString withBrian = runTask(brianChat.getOrCreateConversation(me));
    runTask(brianChat.sendMessage(withBrian, QStringLiteral("Thanks for the soldering tips yesterday, the board works now.")));

    for (int width : {1400, 480}) {
        ChatListScreen list;
        list.resize(width, 800);
        list.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
        ASSERT_TRUE(waitUntil([&] { return !list.isLoading() && list.conversations().size() == 2; }));
        settle();
        saveScreenshot(&list, QStringLiteral("chat-list-%1.png").arg(width));

        auto search = list._showUserSearchDialog();
        ASSERT_TRUE(waitUntil([] { return ui::activeModal() != nullptr; }));
        QDialog* dialog = ui::activeModal();
        dialog->findChild<QLineEdit*>()->setText(QStringLiteral("i"));
        auto* results = dialog->findChild<UserSearchDialog*>();
        ASSERT_TRUE(waitUntil([&] { return !results->isSearching() && !results->results().isEmpty(); }));
        settle();
        dialog->adjustSize();
        settle();
        saveScreenshot(dialog, QStringLiteral("user-search-%1.png").arg(width));
        ui::closeDialog(dialog);
        ASSERT_TRUE(waitUntil([&] { return search.isReady(); }));

        ConversationModel conversation;
        conversation.id = withAmina;
        conversation.otherUserName = QStringLiteral("Amina Njeri");
        ChatScreen chat(conversation);
        chat.resize(width, 800);
        chat.show();
        ASSERT_TRUE(waitUntil([&] { return !chat.isLoading() && chat.messages().size() == 4; }));
        social_testing::idle(500ms);
        saveScreenshot(&chat, QStringLiteral("conversation-%1.png").arg(width));

        DiscoverTabContent discover;
        discover.resize(width, 800);
        discover.show();
        ASSERT_TRUE(waitUntil([&] { return !discover.isLoading() && discover.users().size() >= 2; }));
        settle();
        saveScreenshot(&discover, QStringLiteral("discover-%1.png").arg(width));
    }
}

} // namespace
