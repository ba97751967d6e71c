// The chat list, the user search, a conversation and the Discover tab on a
// real X display with the application theme. Set TALLOWYN_SCREENSHOT_DIR to
// keep the pictures.
#include "features/social_feed/chat/chat_list_screen.h"
#include "features/social_feed/chat/chat_screen.h"
#include "features/social_feed/chat/discover_tab.h"
#include "features/social_feed/chat/message_bubble.h"
#include "features/social_feed/feed_fixture.h"
#include "platform/ui/fonts.h"
#include "support/screenshot.h"

#include <QDialog>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace social_testing;
using testing_support::runTask;
using testing_support::settle;
using testing_support::waitUntil;
using testing_support::saveScreenshot;

namespace {

// Unlike the profile fixture, the base set-up runs first here, and the fonts and theme are applied
// after it.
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
    // Only Amina gets a bio, so her entry carries extra text in the pictures.
    backend().sql(QStringLiteral("insert into public.user_profiles (user_id, bio) values ('%1', 'Robotics club captain. "
                                 "Building line followers and solar chargers with the juniors.')").arg(amina.id));
    SocialFeedApiService aminaChat(*amina.client), brianChat(*brian.client);
    // Amina's conversation is given four messages, the third sent through a service built without
    // her client; the conversation view below waits for exactly these four.
    const QString withAmina = runTask(aminaChat.getOrCreateConversation(me));
    runTask(aminaChat.sendMessage(withAmina, QStringLiteral("Hi! Are you bringing the motor drivers on Saturday?")));
    runTask(SocialFeedApiService().sendMessage(withAmina, QStringLiteral("Yes, four of them, and the spare batteries.")));
    runTask(aminaChat.sendMessage(withAmina, QStringLiteral("Perfect.")));
    runTask(aminaChat.sendMessage(withAmina, QStringLiteral("See you at nine!")));
    // Brian's single message gives the signed-in member a second conversation, which is why the
    // list waits for two.
    const QString withBrian = runTask(brianChat.getOrCreateConversation(me));
    runTask(brianChat.sendMessage(withBrian, QStringLiteral("Thanks for the soldering tips yesterday, the board works now.")));

    // Every screen is rebuilt for each width, so each picture shows a fresh load at that size.
    for (int width : {1400, 480}) {
        ChatListScreen list;
        list.resize(width, 800);
        list.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
        ASSERT_TRUE(waitUntil([&] { return !list.isLoading() && list.conversations().size() == 2; }));
        settle();
        saveScreenshot(&list, QStringLiteral("chat-list-%1.png").arg(width));

        // The returned task is kept so the test can wait at the end of this block until the
        // dialog's task has finished after the dialog is closed.
        auto search = list._showUserSearchDialog();
        ASSERT_TRUE(waitUntil([] { return ui::activeModal() != nullptr; }));
        QDialog* dialog = ui::activeModal();
        // The letter "i" appears in both "Amina Njeri" and "Brian Otieno", so the search has
        // results to show.
        dialog->findChild<QLineEdit*>()->setText(QStringLiteral("i"));
        auto* results = dialog->findChild<UserSearchDialog*>();
        ASSERT_TRUE(waitUntil([&] { return !results->isSearching() && !results->results().isEmpty(); }));
        settle();
        // The dialog is resized to fit its contents only once the results are in, then settled
        // again before the capture.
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
        // At least two, because other members may also appear among the users listed.
        ASSERT_TRUE(waitUntil([&] { return !discover.isLoading() && discover.users().size() >= 2; }));
        settle();
        saveScreenshot(&discover, QStringLiteral("discover-%1.png").arg(width));
    }
}

// The newest bubble stands whole above the input bar once the list has
// settled (its end, when it is taller than the list), after a message
// arrives and after one is sent; a word longer
// than the bubble wraps inside it instead of being cut.
TEST_F(ChatScreenshots, TheNewestBubbleIsShownWhole) {
    Member amina = signUp(QStringLiteral("Amina Njeri"));
    SocialFeedApiService aminaChat(*amina.client);
    const QString id = runTask(aminaChat.getOrCreateConversation(me));
    for (int n = 1; n <= 12; ++n) runTask(aminaChat.sendMessage(id, QStringLiteral("Message %1 of the morning").arg(n)));
    // A single 3000-character word with no space, so the label has no break opportunity.
    const QString longWord = QString(3000, QLatin1Char('w'));

    // True only when the bubble for the last message is visible, its bottom lies inside the
    // viewport, its top is not above the viewport unless the bubble is taller than it, and the
    // list is scrolled to its maximum; false when no such bubble is found.
    const auto lastBubbleWhole = [](ChatScreen& chat) {
        const auto bubbles = chat.findChildren<MessageBubble*>();
        QWidget* viewport = chat.messageList()->viewport();
        for (MessageBubble* b : bubbles)
            if (b->isVisible() && b->message().id == chat.messages().last().id) {
                // Its end above the input bar, and its start too unless it
                // is taller than the list.
                const QRect shown(b->mapTo(viewport, QPoint(0, 0)), b->size());
                return shown.bottom() <= viewport->rect().bottom() &&
                       (shown.top() >= 0 || shown.height() > viewport->height()) &&
                       chat.messageList()->verticalScrollBar()->value() == chat.messageList()->verticalScrollBar()->maximum();
            }
        return false;
    };
    for (int width : {1400, 480}) {
        // Removes the two messages the previous width added, the one starting "Line" and the
        // 3000-character one, so each width starts again from the twelve messages.
        backend().sql(QStringLiteral("delete from public.messages where message like 'Line%' or length(message) = 3000"));
        ConversationModel conversation;
        conversation.id = id;
        conversation.otherUserName = QStringLiteral("Amina Njeri");
        ChatScreen chat(conversation);
        chat.resize(width, 700);
        chat.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&chat));
        ASSERT_TRUE(waitUntil([&] { return !chat.isLoading() && chat.messages().size() == 12; }));
        // The idle wait gives the screen time to join its channel, so the next message can reach
        // it while it is open.
        social_testing::idle(1200ms);   // the channel joins meanwhile

        // A four-line message from the other side, the thirteenth, tests a tall bubble that
        // arrives while the screen is open.
        runTask(aminaChat.sendMessage(id, QStringLiteral("Line one\nLine two\nLine three\nLine four")));
        ASSERT_TRUE(waitUntil([&] { return chat.messages().size() == 13 && lastBubbleWhole(chat); })) << width;
        saveScreenshot(&chat, QStringLiteral("conversation-received-%1.png").arg(width));

        chat.messageField()->setPlainText(longWord);
        // The long word is sent through the screen's own send path, making fourteen messages.
        runTask(chat._sendMessage());
        ASSERT_TRUE(waitUntil([&] { return chat.messages().size() == 14 && lastBubbleWhole(chat); })) << width;
        saveScreenshot(&chat, QStringLiteral("conversation-sent-long-word-%1.png").arg(width));
        QLabel* text = nullptr;
        for (MessageBubble* b : chat.findChildren<MessageBubble*>())
            if (b->isVisible() && b->message().message == longWord) text = b->findChild<QLabel*>(QStringLiteral("messageText"));
        ASSERT_NE(text, nullptr);
        const QFontMetrics metrics(text->font());
        // Every line of the word, once the label's height has settled.
        EXPECT_TRUE(waitUntil([&] {
            // Expected line count: the word's width divided by the label's content width, plus
            // one; a word 30000 pixels wide in a 600-pixel label gives 51 lines, and the height
            // must reach 51 line spacings. The max with 1 keeps the division defined while the
            // width is zero.
            const int lines = metrics.horizontalAdvance(longWord) / std::max(1, text->contentsRect().width()) + 1;
            return text->height() >= lines * metrics.lineSpacing() && lastBubbleWhole(chat);
        })) << width;
        // The label's right edge, mapped into the screen, must not pass the window width, so the
        // wrapped word is not cut off.
        EXPECT_LE(text->mapTo(&chat, QPoint(text->width(), 0)).x(), width) << width;
    }
}

} // namespace
