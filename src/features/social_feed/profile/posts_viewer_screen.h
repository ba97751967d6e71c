#pragma once
// A member's posts one per page, full screen on black, paging vertically and
// starting at the tapped post: each post's picture (zoom and pan), caption,
// like and comment numbers and age, with a position badge. Shows only what
// it is given; reads nothing from the backend.

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QWidget>

#include <QCoroTask>

class QLabel;
namespace ui {
class PageView;
}

class PostsViewerScreen : public QWidget {
    Q_OBJECT
public:
    // `posts`: raw `posts` rows in the order the profile shows them.
    PostsViewerScreen(QList<QJsonObject> posts, int initialIndex, QWidget* parent = nullptr);
    ~PostsViewerScreen() override;

    // The age of a post: "" when the value is absent or does not read as an
    // ISO-8601 date-time; then "Ny ago" (over 365 days), "Nmo ago" (over 30
    // days), "Nd ago", "Nh ago", "Nm ago", else "Just now" (also for the future).
    static QString _formatDate(const QJsonValue& createdAt, const QDateTime& now = QDateTime::currentDateTime());

    int currentIndex() const { return _currentIndex; }
    ui::PageView* pager() const { return _pageController; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* _buildPostView(const QJsonObject& post);
    QCoro::Task<void> _showPostOptions();
    void _fillPagesNear(int index);
    void _updateBadge();

    QList<QJsonObject> posts;
    int _currentIndex = 0;
    ui::PageView* _pageController = nullptr;
    QList<bool> m_built;
    QLabel* m_badge = nullptr;
};
