#pragma once
// The sheet in which a member writes a forum post (shown in the draggable
// bottom sheet, which draws the handle and the rounded top): a category, a title, the
// content and optionally a related course. "Post" validates the form, inserts
// one forum_posts row as the signed-in member, runs the caller's callback,
// closes the sheet and confirms; a failure keeps everything entered. The
// course list comes from the ed-tech data access (the local cache offline).

#include "features/edtech_hub/models/course_model.h"
#include "features/edtech_hub/services/supabase_service.h"

#include <QCoroTask>
#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class CreatePostDialog : public QWidget {
    Q_OBJECT
public:
    explicit CreatePostDialog(std::function<void()> onPostCreated, QWidget* parent = nullptr);

    // The categories in order: value and label.
    static const QList<QPair<QString, QString>>& categories();

    // State, for tests.
    const QString& category() const { return m_category; }
    const std::optional<QString>& selectedCourseId() const { return m_selectedCourseId; }
    const QList<CourseModel>& courses() const { return m_courses; }
    bool isSubmitting() const { return m_isSubmitting; }
    QLineEdit* titleField() const { return m_title; }
    QPlainTextEdit* contentField() const { return m_content; }
    QComboBox* courseField() const { return m_course; }
    QPushButton* postButton() const { return m_postButton; }

    void selectCategory(const QString& value);
    QCoro::Task<void> _loadCourses();
    QCoro::Task<void> _createPost();

signals:
    // The course list was filled (or its load failed).
    void coursesLoaded();

private:
    QWidget* _buildCategoryChip(const QString& value, const QString& label, const QString& icon, const QColor& color);
    QWidget* _buildForm();
    bool _validate();
    void _showCategory();
    void _showSubmitting();
    void _fillCourses();

    std::function<void()> m_onPostCreated;
    edtech::SupabaseService m_service;
    QList<CourseModel> m_courses;
    QString m_category = QStringLiteral("discussion");
    std::optional<QString> m_selectedCourseId;
    bool m_isSubmitting = false;

    QList<QPushButton*> m_chips;
    QLineEdit* m_title = nullptr;
    QLabel* m_titleCounter = nullptr;
    QLabel* m_titleError = nullptr;
    QPlainTextEdit* m_content = nullptr;
    QLabel* m_contentError = nullptr;
    QComboBox* m_course = nullptr;
    QPushButton* m_postButton = nullptr;
    QWidget* m_postSpinner = nullptr;
};
