#pragma once
// One lesson of a course: a header (the topic's video entry, or a plain
// banner), the course and topic titles, facts, the lesson notes, the video
// and quiz entries and the floating "Mark Complete" button. Marking
// complete is written by the page itself, confirmed only once the write
// succeeded (a red bar says why otherwise), and then told to onComplete.

#include "features/edtech_hub/models/course_model.h"
#include "features/edtech_hub/services/supabase_service.h"

#include <QCoroTask>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace ui {
class CollapsingHeaderView;
}

class TopicDetailScreen : public QWidget {
    Q_OBJECT
public:
    // Told after the completion was written (the opener may be gone by then).
    using OnComplete = std::function<void()>;

    TopicDetailScreen(TopicModel topic, QString courseTitle, int topicIndex, OnComplete onComplete,
                      QWidget* parent = nullptr);

    const TopicModel topic;
    const QString courseTitle;
    const int topicIndex;

    // ---- state (read by tests) ----
    bool hasQuiz() const { return m_hasQuiz; }
    bool isCheckingQuiz() const { return m_isCheckingQuiz; }
    bool isCompleted() const { return m_isCompleted; }
    bool isSaving() const { return m_isSaving; }
    bool isVideoDownloaded() const { return m_isVideoDownloaded; }
    ui::CollapsingHeaderView* view() const { return m_view; }
    QPushButton* completeButton() const { return m_fab; }
    QString headerTitle() const;

    QCoro::Task<void> _checkForQuiz();
    QCoro::Task<void> _checkVideoDownloadStatus();
    QCoro::Task<void> _playVideo();
    QCoro::Task<void> _startQuiz();
    QCoro::Task<void> _openQuizEditor();
    QCoro::Task<void> _markAsComplete();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void _buildHeader();
    void _buildContent();
    void _refresh();
    QString signedInUserId() const;

    OnComplete m_onComplete;
    edtech::SupabaseService m_service;
    bool m_hasQuiz = false;
    bool m_isCheckingQuiz = true;
    bool m_isCompleted = false;
    bool m_isSaving = false;
    bool m_isVideoDownloaded = false;

    ui::CollapsingHeaderView* m_view = nullptr;
    QLabel* m_headerTitle = nullptr;
    QWidget* m_offlineBadge = nullptr;
    QWidget* m_completedChip = nullptr;
    QWidget* m_durationFact = nullptr;
    QWidget* m_videoOnlineFact = nullptr;
    QWidget* m_videoOfflineFact = nullptr;
    QWidget* m_quizFact = nullptr;
    QPushButton* m_quizEditButton = nullptr;
    QPushButton* m_watchButton = nullptr;
    QPushButton* m_takeQuizButton = nullptr;
    QWidget* m_checkingQuiz = nullptr;
    QPushButton* m_fab = nullptr;
};
