#pragma once
// The sheet in which an author writes one topic of a course: title,
// duration, the lesson in the rich-text editor, PDF resources and a video,
// with a preview. It writes no course table: a successful save hands the
// finished TopicData to `onSave` (once, before the sheet closes). Closing it
// any other way discards the edits. Uploaded files stay in storage.

#include "features/edtech_hub/authoring/topic_data.h"

#include <QCoroTask>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace richtext {
class RichTextEditor;
}
namespace ui {
class TabStrip;
}

namespace authoring {

class FormField;

class TopicEditDialog : public QWidget {
    Q_OBJECT
public:
    using OnSave = std::function<void(const TopicData&)>;
    TopicEditDialog(std::optional<TopicData> topic, OnSave onSave, QWidget* parent = nullptr);

    // Opens a dialog for `topic` (none: a new topic) in a draggable bottom
    // sheet over the window of `from`; completes when the sheet has closed.
    static QCoro::Task<void> open(QWidget* from, std::optional<TopicData> topic, OnSave onSave);

    void _saveTopic();
    QCoro::Task<void> _uploadTopicVideo();
    QCoro::Task<void> _uploadPdfFile();
    void _removeVideo();

    bool isUploading() const { return m_uploading; }
    std::optional<QString> uploadedVideoPath() const { return m_uploadedVideoPath; }
    QStringList pdfUrls() const { return m_pdfUrls; }

    ui::TabStrip* tabs() const { return m_tabs; }
    int currentTab() const;
    FormField* titleField() const { return m_title; }
    FormField* durationField() const { return m_duration; }
    QLineEdit* videoUrlField() const { return m_videoUrl; }
    richtext::RichTextEditor* editor() const { return m_editor; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* cancelButton() const { return m_cancel; }
    QToolButton* closeButton() const { return m_close; }
    QPushButton* addPdfButton() const { return m_addPdf; }
    QPushButton* uploadVideoButton() const { return m_uploadVideo; }
    QPushButton* removeVideoButton() const { return m_removeVideo; }
    QWidget* pdfList() const { return m_pdfList; }
    QWidget* previewPage() const { return m_previewPage; }

private:
    QWidget* buildEditTab();
    QWidget* buildPreviewTab();
    void showTab(int index);
    void rebuildPdfCards();
    void rebuildPreview();
    void setUploading(bool uploading);
    void refreshVideoSection();
    void showBar(const QString& text, const QColor& color, bool floating = false,
                 std::function<void()> retry = {});

    std::optional<TopicData> m_topic;
    OnSave m_onSave;
    bool m_uploading = false;
    std::optional<QString> m_uploadedVideoPath;
    QStringList m_pdfUrls;

    ui::TabStrip* m_tabs;
    QStackedWidget* m_pages;
    FormField* m_title;
    FormField* m_duration;
    QLineEdit* m_videoUrl;
    richtext::RichTextEditor* m_editor;
    QPushButton* m_save;
    QPushButton* m_cancel;
    QToolButton* m_close;
    QPushButton* m_addPdf;
    QWidget* m_pdfList;
    QVBoxLayout* m_pdfLayout;
    QPushButton* m_uploadVideo;
    QWidget* m_orDivider;
    QWidget* m_videoDone;
    QPushButton* m_removeVideo;
    QWidget* m_previewPage;
    QVBoxLayout* m_previewLayout;
};

} // namespace authoring
