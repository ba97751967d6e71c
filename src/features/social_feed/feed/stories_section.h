#pragma once
// The strip of stories at the top of the feed: "Your Story", then one item
// per user with stories (newest first), each opening that user's stories.

#include "features/social_feed/data/story_model.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <utility>
#include <vector>

class StoriesSection : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 110;

    StoriesSection(QList<StoryModel> stories, std::function<void()> onAddStory, QWidget* parent = nullptr);

    // The stories grouped by user in the order of each user's first story.
    static std::vector<std::pair<QString, QList<StoryModel>>> _groupStoriesByUser(const QList<StoryModel>& stories);
    // Opens the viewer on `story`'s user, at that story.
    void _showStory(const StoryModel& story);

    const QList<StoryModel>& stories() const { return m_stories; }

signals:
    // The viewer was opened (for tests): the page shown.
    void viewerOpened(QWidget* viewer);

private:
    QWidget* _buildAddStoryButton();
    QWidget* _buildStoryItemWithCount(const StoryModel& story, int count);

    QList<StoryModel> m_stories;
    std::function<void()> m_onAddStory;
};
