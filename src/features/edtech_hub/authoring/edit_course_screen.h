#pragma once
// The page on which the creator of a course changes its details and its
// topics, or deletes it. The topics are read from the backend only, and
// "Update Course" stays disabled until that read succeeded; the update keeps
// the ids of the topics it keeps and writes back every row the author did
// not change exactly as it was stored. Closes with true after an update or
// a delete.

#include "features/edtech_hub/authoring/course_writes.h"
#include "features/edtech_hub/models/course_model.h"

#include <QCoroTask>
#include <QHash>
#include <QSet>
#include <QWidget>

#include <memory>
#include <optional>

class QPushButton;
class QStackedWidget;
class QToolButton;

namespace ui {
class TabStrip;
class NetworkImage;
} // namespace ui

namespace authoring {

class BusyButton;
class BusyCounter;
class FormField;
class TopicListEditor;

class EditCourseScreen : public QWidget {
    Q_OBJECT
public:
    explicit EditCourseScreen(CourseModel course, QWidget* parent = nullptr);
    ~EditCourseScreen() override;

    QCoro::Task<void> _loadTopics();
    QCoro::Task<void> _updateCourse();
    QCoro::Task<void> _deleteCourse();
    QCoro::Task<void> _uploadCourseImage();
    QCoro::Task<void> _uploadCourseVideo();

    bool topicsLoaded() const { return m_topicsLoaded; }
    ui::TabStrip* tabs() const { return m_tabs; }
    QPushButton* updateButton() const;
    QToolButton* deleteButton() const { return m_delete; }
    FormField* titleField() const { return m_title; }
    FormField* descriptionField() const { return m_description; }
    FormField* videoUrlField() const { return m_videoUrl; }
    TopicListEditor* topicList() const { return m_topics; }
    QPushButton* changeImageButton() const { return m_changeImage; }
    QPushButton* uploadVideoButton() const { return m_uploadVideo; }
    QString imageAddress() const { return m_imageUrl; }

private:
    QWidget* _buildCourseDetailsTab();
    QWidget* _buildTopicsTab();
    void showTab(int index);
    void refreshUpdateButton();
    void _showErrorSnackBar(const QString& text);
    bool closeWithSuccess(const QString& message);
    QList<QJsonObject> topicsToWrite() const;

    CourseModel m_course;
    ui::TabStrip* m_tabs;
    QStackedWidget* m_pages;
    QToolButton* m_delete;
    BusyButton* m_update;
    std::unique_ptr<BusyCounter> m_busy;
    FormField* m_title;
    FormField* m_description;
    FormField* m_videoUrl;
    QString m_initialVideoText;
    QString m_imageUrl;                       // what the preview shows
    std::optional<QString> m_uploadedImageUrl;
    ui::NetworkImage* m_image;
    QPushButton* m_changeImage;
    QPushButton* m_uploadVideo;
    QStackedWidget* m_topicsStack;
    TopicListEditor* m_topics;
    bool m_topicsLoaded = false;
    std::optional<StoredCourse> m_stored;
    QHash<QString, QJsonObject> m_storedRows;
    QSet<QString> m_savedInEditor;
};

} // namespace authoring
