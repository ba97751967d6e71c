#pragma once
// One cell of a framework's course grid: the course picture with its badges,
// title, category, description, the button that keeps the course on the
// device (or deletes that copy) and the topic count.
//
// The card asks the local store whether the course is downloaded and where
// its picture is when it is created, again when its download service
// reports a change that ends a download, and after a delete; never while
// painting. Each card owns its own download service.

#include "features/edtech_hub/models/course_model.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>

class CourseDownloadService;
class QLabel;
class QPushButton;
class QToolButton;

namespace ui {
class NetworkImage;
class TapFrame;
}

class CourseCard : public QWidget {
    Q_OBJECT
public:
    CourseCard(CourseModel course, std::function<void()> onTap, std::function<void()> onEdit, bool isOwner,
               QWidget* parent = nullptr);

    const CourseModel& course() const { return m_course; }
    bool isDownloaded() const { return m_downloaded; }
    // True once the first look-up in the local store has finished.
    bool isReady() const { return m_ready; }
    CourseDownloadService* downloadService() const { return m_service; }
    QPushButton* downloadButton() const { return m_button; }
    QToolButton* editButton() const { return m_edit; }
    QWidget* videoBadge() const { return m_videoBadge; }
    QWidget* downloadedBadge() const { return m_downloadedBadge; }
    ui::NetworkImage* picture() const { return m_picture; }

    // The picture source: the downloaded file when it is there, else `networkUrl`.
    static QCoro::Task<QString> _getImageSource(QString courseId, QString networkUrl);
    // A small row: an open-book icon and `text`.
    static QWidget* _buildStatItem(const QString& text, QWidget* parent = nullptr);

    // Reads of the local store made by cards (for tests that check no card
    // reads the store while painting).
    static int storeReads();

    // The addresses the download uses: a topic video's object name or path
    // becomes its course_videos URL, a PDF's its course_pdfs URL (the rules
    // by which the viewers look them up); web addresses stay.
    static QString topicVideoAddress(const QString& stored);
    static QString topicPdfAddress(const QString& stored);

signals:
    // The store was read and the card shows what it found.
    void refreshed();

private:
    void _build();
    QCoro::Task<void> _refresh();
    void _showPicture(const QString& source);
    void _updateButton();
    QCoro::Task<void> _onButtonPressed();
    QCoro::Task<void> _download();
    QCoro::Task<void> _deleteDownload();

    CourseModel m_course;
    std::function<void()> m_onTap;
    std::function<void()> m_onEdit;
    bool m_isOwner;
    bool m_downloaded = false;
    bool m_ready = false;
    bool m_wasDownloading = false;
    CourseDownloadService* m_service;
    ui::TapFrame* m_frame = nullptr;
    ui::NetworkImage* m_picture = nullptr;
    QWidget* m_videoBadge = nullptr;
    QWidget* m_downloadedBadge = nullptr;
    QToolButton* m_edit = nullptr;
    QPushButton* m_button = nullptr;
};
