/*
 * Builds a horizontally scrolling strip with an add-story tile first and then one tile per user.
 * Each user tile shows that user's first story, plus a count badge when the user has more than
 * one. The constructor groups m_stories with _groupStoriesByUser and builds one tile from each
 * group. Tapping a tile passes a copy of its first story to _showStory, which gathers that user's
 * stories from m_stories and opens a StoryViewerScreen. The viewer is pushed through a Navigator
 * when one exists and opens as a standalone window otherwise.
 */
#include "features/social_feed/feed/stories_section.h"

#include "features/social_feed/feed/social_style.h"
#include "features/social_feed/feed/story_viewer_screen.h"
#include "platform/base/console.h"
#include "platform/ui/circle_avatar.h"
#include "platform/ui/elided_label.h"
#include "platform/ui/navigator.h"
#include "platform/ui/network_image.h"
#include "platform/ui/tap_frame.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Avatar diameter in pixels; the ring is sized from it (72 square) and so are the tiles (76 wide).
constexpr int kCircle = 64;

// A gradient ring around a user's circle.
class StoryRing : public QWidget {
public:
    // The 4-pixel margin on each side leaves room for the ring around a 64-pixel avatar placed at
    // (4, 4).
    explicit StoryRing(QWidget* parent) : QWidget(parent) { setFixedSize(kCircle + 8, kCircle + 8); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Angle 90 starts the sweep at the top, and the first and last stops share a colour, so
        // the ring has no visible seam.
        QConicalGradient gradient(rect().center(), 90);
        gradient.setColorAt(0, QColor(0x9C, 0x27, 0xB0));
        gradient.setColorAt(0.5, QColor(0xFF, 0x98, 0x00));
        gradient.setColorAt(1, QColor(0x9C, 0x27, 0xB0));
        p.setPen(QPen(QBrush(gradient), 3));
        // Insetting by half the 3-pixel pen keeps the whole stroke inside the widget instead of
        // clipping its outer half.
        p.drawEllipse(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5));
    }
};

QLabel* badge(const QString& text, const QColor& background, QWidget* parent) {
    auto* label = social::text(text, 11, QFont::Bold, Qt::white, parent);
    label->setObjectName(QStringLiteral("storyBadge"));
    label->setAlignment(Qt::AlignCenter);
    label->setFixedSize(20, 20);
    // A 10-pixel radius on a 20-pixel square turns the label into a circle with a white outline.
    label->setStyleSheet(QStringLiteral("background: %1; color: white; border: 2px solid white; border-radius: 10px;")
                             .arg(social::css(background)));
    return label;
}

} // namespace

StoriesSection::StoriesSection(QList<StoryModel> stories, std::function<void()> onAddStory, QWidget* parent)
    : QWidget(parent), m_stories(std::move(stories)), m_onAddStory(std::move(onAddStory)) {
    setObjectName(QStringLiteral("storiesSection"));
    setFixedHeight(kHeight);
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Only horizontal scrolling: the strip has the fixed height kHeight and scrolls sideways once
    // the tiles outgrow the width.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* strip = new QWidget(scroll);
    strip->setObjectName(QStringLiteral("storyStrip"));
    strip->setStyleSheet(QStringLiteral("#storyStrip { background: white; }"));
    auto* layout = new QHBoxLayout(strip);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->setSpacing(10);
    layout->addWidget(_buildAddStoryButton());
    // Groups keep the order of each user's first story in m_stories; group.first() is that story,
    // and the group size becomes the count badge.
    for (const auto& [userId, group] : _groupStoriesByUser(m_stories))
        layout->addWidget(_buildStoryItemWithCount(group.first(), int(group.size())));
    // The stretch keeps the tiles packed to the left when they do not fill the strip.
    layout->addStretch(1);
    scroll->setWidget(strip);
    outer->addWidget(scroll);
}

// Linear search over the groups found so far. For stories from users A, B, A the result is [(A,
// [a1, a2]), (B, [b1])]; an empty list gives an empty vector.
std::vector<std::pair<QString, QList<StoryModel>>> StoriesSection::_groupStoriesByUser(const QList<StoryModel>& stories) {
    std::vector<std::pair<QString, QList<StoryModel>>> groups;
    for (const StoryModel& story : stories) {
        auto it = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == story.userId; });
        if (it == groups.end()) groups.push_back({story.userId, {story}});
        else it->second.append(story);
    }
    return groups;
}

QWidget* StoriesSection::_buildAddStoryButton() {
    auto* item = new ui::TapFrame;
    item->setObjectName(QStringLiteral("addStory"));
    item->setAccessibleName(QStringLiteral("Your Story"));
    item->setFixedWidth(kCircle + 12);
    auto* layout = new QVBoxLayout(item);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto* circleBox = new QWidget(item);
    circleBox->setFixedSize(kCircle + 8, kCircle + 8);
    auto* avatar = new ui::CircleAvatar(kCircle / 2, circleBox);
    avatar->move(4, 4);
    avatar->setBackground(social::grey(300));
    auto* person = social::icon(QStringLiteral("person"), social::grey(600), 36, circleBox);
    // Centres the 36-pixel icon on the avatar: 4 + (64 - 36) / 2 = 18 on both axes.
    person->move(4 + (kCircle - 36) / 2, 4 + (kCircle - 36) / 2);
    auto* plus = badge(QStringLiteral("+"), QColor(0x21, 0x96, 0xF3), circleBox);
    // 72 - 22 = 50, so the 20-pixel badge ends 2 pixels inside the bottom-right corner of the
    // 72-pixel box.
    plus->move(kCircle + 8 - 22, kCircle + 8 - 22);
    layout->addWidget(circleBox, 0, Qt::AlignHCenter);
    auto* label = social::text(QStringLiteral("Your Story"), 12);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    // An empty callback is skipped, so the tile can be tapped even when no handler was given.
    connect(item, &ui::TapFrame::tapped, this, [this] {
        if (m_onAddStory) m_onAddStory();
    });
    return item;
}

QWidget* StoriesSection::_buildStoryItemWithCount(const StoryModel& story, int count) {
    auto* item = new ui::TapFrame;
    item->setObjectName(QStringLiteral("storyItem"));
    item->setAccessibleName(story.userName);
    item->setFixedWidth(kCircle + 12);
    auto* layout = new QVBoxLayout(item);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto* ring = new StoryRing(item);
    auto* avatar = new ui::CircleAvatar(kCircle / 2, ring);
    avatar->setObjectName(QStringLiteral("storyPicture"));
    avatar->move(4, 4);
    avatar->setBackground(social::grey(400));
    // A user without a name shows "?" instead of an initial.
    avatar->setLetters(story.userName.isEmpty() ? QStringLiteral("?") : firstCharacter(story.userName).toUpper());
    // The avatar loads the story's media, not a profile picture.
    avatar->setImageUrl(story.mediaUrl);
    // A single story gets no badge.
    if (count > 1) {
        auto* number = badge(QString::number(count), QColor(0x21, 0x96, 0xF3), ring);
        number->move(kCircle + 8 - 22, kCircle + 8 - 22);
    }
    layout->addWidget(ring, 0, Qt::AlignHCenter);
    auto* name = new ui::ElidedLabel(story.userName, 1, item);
    name->setObjectName(QStringLiteral("storyName"));
    name->setTextFormat(Qt::PlainText);
    name->setFont(social::inter(12));
    name->setAlignment(Qt::AlignCenter);
    layout->addWidget(name);
    // A copy is captured because story refers into the group vector, a temporary destroyed when
    // the constructor's loop ends.
    const StoryModel first = story;
    connect(item, &ui::TapFrame::tapped, this, [this, first] { _showStory(first); });
    return item;
}

// Collects the user's stories in m_stories order and notes where the tapped one sits. If none
// matches on media, time and caption, the viewer starts at 0; if several match, the last one wins.
void StoriesSection::_showStory(const StoryModel& story) {
    QList<StoryModel> mine;
    int initial = 0;
    for (const StoryModel& s : m_stories) {
        if (s.userId != story.userId) continue;
        if (s.mediaUrl == story.mediaUrl && s.createdAt == story.createdAt && s.caption == story.caption) initial = int(mine.size());
        mine.append(s);
    }
    base::consolePrint(QStringLiteral("📖 Opening story viewer with %1 stories from ").arg(mine.size()) + story.userName);
    auto* viewer = new StoryViewerScreen(mine, initial);
    // With a Navigator the viewer is pushed as a page under "/story"; otherwise it opens as its
    // own window.
    if (ui::Navigator* navigator = ui::Navigator::of(this)) {
        auto pushed = navigator->push(viewer, QStringLiteral("/story"));
        Q_UNUSED(pushed);
    } else {
        // Nothing else owns the viewer here. _closeViewer calls close() when it finds no
        // navigator, so the window then deletes itself.
        viewer->setAttribute(Qt::WA_DeleteOnClose);
        viewer->resize(window() ? window()->size() : QSize(480, 800));
        viewer->show();
    }
    // Emitted on both paths with the viewer that was just opened.
    emit viewerOpened(viewer);
}
