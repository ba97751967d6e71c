/*
 * Shows one course as a tappable card. The card has a picture with badges, the title, category,
 * description, topic count and one button that downloads the course, shows a download in progress,
 * or deletes the offline copy. After building placeholder widgets, the card runs _refresh, which
 * asks the local store whether the course is downloaded and which picture to show, then updates
 * the badge, picture and button. The card owns a CourseDownloadService; each change signal
 * restyles the button, and a download that just ended triggers another refresh. Downloading first
 * reads the course's topic rows from the backend, normalises and counts their video and PDF
 * addresses, then hands them to the service; deleting asks for confirmation first. Coroutines keep
 * a QPointer to the card and stop touching it if it was deleted while suspended.
 */
#include "features/edtech_hub/courses/course_card.h"

#include "core/storage/course_download_service.h"
#include "core/storage/isar_service.h"
#include "features/edtech_hub/courses/catalogue_kit.h"
#include "features/edtech_hub/models/course_links.h"
#include "platform/base/app_exception.h"
#include "platform/base/async.h"
#include "platform/base/console.h"
#include "platform/base/json_fields.h"
#include "platform/supabase/supabase_client.h"
#include "platform/ui/colors.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/elided_label.h"
#include "platform/ui/fonts.h"
#include "platform/ui/message_bar.h"
#include "platform/ui/network_image.h"
#include "platform/ui/tap_frame.h"

#include <QDialog>
#include <QFile>
#include <QHBoxLayout>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using base::consolePrint;

namespace {

// Counts local-store reads made by every card, returned by storeReads(). _refresh adds one and
// _getImageSource adds one more, or two when the course is downloaded. So one refresh costs 2
// reads, or 3 for a downloaded course.
int g_storeReads = 0;

// Builds a rounded pill with a white icon and label. The object-name selector keeps the background
// on the box instead of passing it to the child labels. The callers below rename the box and set a
// new sheet, so their sheet decides the colour.
QWidget* badge(const QString& icon, const QString& text, const QColor& background, QWidget* parent) {
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("courseBadge"));
    box->setAttribute(Qt::WA_StyledBackground, true);
    box->setStyleSheet(QStringLiteral("#courseBadge { background: %1; border-radius: 12px; }")
                           .arg(background.name(QColor::HexArgb)));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(8, 4, 10, 4);
    row->setSpacing(4);
    row->addWidget(catalogue::iconLabel(icon, Qt::white, 14, box));
    auto* label = new QLabel(text, box);
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(QStringLiteral("color: white; font-size: 11px; font-weight: 600;"));
    row->addWidget(label);
    box->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return box;
}

// Treats the text as a bare storage object name only when it has no slash, backslash or colon.
// "notes.pdf" qualifies, while "dir/notes.pdf" and anything with a scheme like "https:" do not.
bool isObjectName(const QString& text) {
    return !text.contains(QLatin1Char('/')) && !text.contains(QLatin1Char('\\')) && !text.contains(QLatin1Char(':'));
}

// What the download counts as one item (a video or PDF address with text).
std::optional<QString> itemText(const QJsonValue& value) {
    // Values without a text form, and empty texts, give nullopt. Such blank entries are neither
    // stored as addresses nor counted.
    const auto text = base::json::textForm(value);
    if (!text || text->isEmpty()) return std::nullopt;
    return text;
}

} // namespace

CourseCard::CourseCard(CourseModel course, std::function<void()> onTap, std::function<void()> onEdit, bool isOwner,
                       QWidget* parent)
    : QWidget(parent), m_course(std::move(course)), m_onTap(std::move(onTap)), m_onEdit(std::move(onEdit)),
      m_isOwner(isOwner), m_service(new CourseDownloadService(this)) {
    setObjectName(QStringLiteral("courseCard"));
    _build();
    // changed can fire for any course the service handles. Comparing with m_wasDownloading picks
    // out the moment this course's run goes from downloading to not downloading.
    connect(m_service, &CourseDownloadService::changed, this, [this] {
        const bool downloading = m_service->isDownloading(m_course.id);
        _updateButton();
        // A run that just ended changed what the store holds.
        if (m_wasDownloading && !downloading) base::startDetached(_refresh());
        // Remembered for the next signal, so each finished run triggers exactly one extra refresh.
        m_wasDownloading = downloading;
    });
    // The first store lookup. Until it answers, the card keeps the grey placeholder and the
    // not-downloaded button from _build.
    base::startDetached(_refresh());
}

int CourseCard::storeReads() { return g_storeReads; }

// An empty string means processVideoUrl rejected the stored text; otherwise the processed form
// goes through resolveTopicVideoUrl.
QString CourseCard::topicVideoAddress(const QString& stored) {
    const auto processed = course_links::processVideoUrl(stored);
    return processed ? course_links::resolveTopicVideoUrl(*processed) : QString();
}

QString CourseCard::topicPdfAddress(const QString& stored) {
    const auto processed = course_links::processPdfUrl(stored);
    if (!processed) return {};
    return isObjectName(*processed) ? course_links::publicUrl(course_links::kPdfsBucket, *processed) : *processed;
}

void CourseCard::_build() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_frame = new ui::TapFrame(this);
    m_frame->setObjectName(QStringLiteral("courseCardFrame"));
    m_frame->setStyleSheet(QStringLiteral("#courseCardFrame { background: white; border-radius: 16px;"
                                          " border: 1px solid #E0E0E0; }"));
    // The whole frame is the tap target. A card built without an onTap callback ignores taps.
    connect(m_frame, &ui::TapFrame::tapped, this, [this] {
        if (m_onTap) m_onTap();
    });
    outer->addWidget(m_frame);

    auto* column = new QVBoxLayout(m_frame);
    // A 1 px margin keeps children inside the frame's 1 px border, so the picture does not cover
    // it.
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);

    // Picture with its badges.
    m_picture = new ui::NetworkImage(m_frame);
    m_picture->setObjectName(QStringLiteral("coursePicture"));
    m_picture->setFixedHeight(200);
    m_picture->setFit(ui::NetworkImage::Fit::cover);
    m_picture->setCornerRadius(15);
    // The overlay layout sits on the picture itself, so the badges are drawn over it. The left
    // column holds the video badge and edit button, and the right column holds the downloaded
    // badge.
    auto* overlay = new QHBoxLayout(m_picture);
    overlay->setContentsMargins(10, 10, 10, 10);
    auto* left = new QVBoxLayout;
    left->setSpacing(8);
    // The video badge depends only on the course's own video address at build time; topic videos
    // play no part.
    if (m_course.videoUrl && !m_course.videoUrl->isEmpty()) {
        m_videoBadge = badge(QStringLiteral("play_circle"), QStringLiteral("Video"), QColor(0, 0, 0, 180), m_picture);
        m_videoBadge->setObjectName(QStringLiteral("videoBadge"));
        m_videoBadge->setStyleSheet(QStringLiteral("#videoBadge { background: rgba(0,0,0,180); border-radius: 12px; }"));
        left->addWidget(m_videoBadge, 0, Qt::AlignLeft);
    }
    // The edit button exists only for owners who were also given an edit callback; otherwise
    // m_edit stays null.
    if (m_isOwner && m_onEdit) {
        m_edit = new QToolButton(m_picture);
        m_edit->setObjectName(QStringLiteral("editCourseButton"));
        m_edit->setToolTip(QStringLiteral("Edit Course"));
        m_edit->setAccessibleName(QStringLiteral("Edit Course"));
        m_edit->setIcon(ui::materialIcon(QStringLiteral("edit"), Qt::white, 18));
        m_edit->setIconSize(QSize(18, 18));
        m_edit->setFixedSize(36, 36);
        m_edit->setCursor(Qt::PointingHandCursor);
        m_edit->setStyleSheet(QStringLiteral("QToolButton { background: #2196F3; border: none; border-radius: 18px; }"
                                             "QToolButton:hover { background: #1E88E5; }"));
        connect(m_edit, &QToolButton::clicked, this, [this] {
            if (m_onEdit) m_onEdit();
        });
        left->addWidget(m_edit, 0, Qt::AlignLeft);
    }
    left->addStretch(1);
    overlay->addLayout(left);
    overlay->addStretch(1);
    auto* right = new QVBoxLayout;
    // Built hidden; only _refresh shows it, once the store confirms a download.
    m_downloadedBadge = badge(QStringLiteral("download_done"), QStringLiteral("Downloaded"), QColor(0x43, 0xA0, 0x47),
                              m_picture);
    m_downloadedBadge->setObjectName(QStringLiteral("downloadedBadge"));
    m_downloadedBadge->setStyleSheet(QStringLiteral("#downloadedBadge { background: #43A047; border-radius: 12px; }"));
    m_downloadedBadge->hide();
    right->addWidget(m_downloadedBadge, 0, Qt::AlignRight);
    right->addStretch(1);
    overlay->addLayout(right);
    column->addWidget(m_picture);

    auto* body = new QVBoxLayout;
    body->setContentsMargins(12, 10, 12, 10);
    body->setSpacing(6);
    auto* title = new ui::ElidedLabel(m_course.title, 2, m_frame);
    title->setObjectName(QStringLiteral("courseTitle"));
    title->setTextFormat(Qt::PlainText);
    title->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: 700; color: #212121;"));
    body->addWidget(title);
    auto* chip = new QLabel(m_course.categoryDisplay(), m_frame);
    chip->setObjectName(QStringLiteral("categoryChip"));
    chip->setTextFormat(Qt::PlainText);
    chip->setStyleSheet(QStringLiteral("#categoryChip { background: #E3F2FD; color: #1565C0; font-size: 11px;"
                                       " font-weight: 600; border-radius: 8px; padding: 3px 8px; }"));
    body->addWidget(chip, 0, Qt::AlignLeft);
    auto* description = new ui::ElidedLabel(m_course.description, 2, m_frame);
    description->setObjectName(QStringLiteral("courseDescription"));
    description->setTextFormat(Qt::PlainText);
    description->setStyleSheet(QStringLiteral("font-size: 13px; color: #616161;"));
    body->addWidget(description);
    body->addStretch(1);

    m_button = new QPushButton(m_frame);
    m_button->setObjectName(QStringLiteral("downloadButton"));
    m_button->setCursor(Qt::PointingHandCursor);
    m_button->setMinimumHeight(36);
    // Each click starts a detached task. While downloading the button is disabled, and
    // _onButtonPressed checks again anyway.
    connect(m_button, &QPushButton::clicked, this, [this] { base::startDetached(_onButtonPressed()); });
    body->addWidget(m_button);

    auto* stats = new QHBoxLayout;
    stats->addWidget(_buildStatItem(QString::number(m_course.topicsCount) + QStringLiteral(" Topics"), m_frame));
    stats->addStretch(1);
    stats->addWidget(catalogue::iconLabel(QStringLiteral("arrow_forward"), QColor(0x1E, 0x88, 0xE5), 18, m_frame));
    body->addLayout(stats);
    column->addLayout(body, 1);

    // Until the store answers: a grey box with a spinner, not yet downloaded.
    m_picture->setUrl(QString());
    m_picture->setPlaceholderColor(QColor(0xEE, 0xEE, 0xEE));
    _updateButton();
}

QWidget* CourseCard::_buildStatItem(const QString& text, QWidget* parent) {
    auto* item = new QWidget(parent);
    item->setObjectName(QStringLiteral("statItem"));
    auto* row = new QHBoxLayout(item);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addWidget(catalogue::iconLabel(QStringLiteral("menu_book"), QColor(0x75, 0x75, 0x75), 16, item));
    auto* label = new QLabel(text, item);
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(QStringLiteral("font-size: 12px; color: #757575;"));
    row->addWidget(label);
    return item;
}

// Returns the stored local image path only when the store says the course is downloaded, the
// record has a non-empty path, and that file exists. Every other case, including exceptions, falls
// back to networkUrl. The parameters are taken by value so they live in the coroutine frame across
// its suspensions.
QCoro::Task<QString> CourseCard::_getImageSource(QString courseId, QString networkUrl) {
    try {
        IsarService& store = IsarService::instance();
        ++g_storeReads;
        if (co_await store.isCourseDownloaded(courseId)) {
            ++g_storeReads;
            // A direct query by course id for the downloaded-course record, used to read its local
            // image path.
            const auto record = store.isar().collection<storage::DownloadedCourse>().findFirst(
                objectdb::Query().textEquals(storage::DownloadedCourseProp::courseId, courseId));
            if (!record || !record->localImagePath || record->localImagePath->isEmpty()) {
                consolePrint(QStringLiteral("⚠️ Course downloaded but no local image path stored"));
            } else if (QFile::exists(*record->localImagePath)) {
                consolePrint(QStringLiteral("✅ CourseCard using local image: ") + *record->localImagePath);
                co_return *record->localImagePath;
            } else {
                consolePrint(QStringLiteral("⚠️ Local image file missing: ") + *record->localImagePath);
            }
        }
    } catch (const std::exception& e) {
        consolePrint(QStringLiteral("❌ Error getting local image for course ") + courseId + QStringLiteral(": ") +
                     base::errorText(e));
    }
    consolePrint(QStringLiteral("🌐 CourseCard using network image: ") + networkUrl);
    co_return networkUrl;
}

QCoro::Task<void> CourseCard::_refresh() {
    // The id and address are copied before any await, and self tells whether the card survived the
    // awaits.
    QPointer<CourseCard> self(this);
    const QString id = m_course.id;
    const QString imageUrl = m_course.imageUrl;
    bool downloaded = false;
    try {
        ++g_storeReads;
        downloaded = co_await IsarService::instance().isCourseDownloaded(id);
    } catch (const std::exception& e) {
        consolePrint(QStringLiteral("❌ Error checking download of course ") + id + QStringLiteral(": ") +
                     base::errorText(e));
    }
    const QString source = co_await _getImageSource(id, imageUrl);
    // If the card was destroyed during the awaits, none of its widgets are touched.
    if (!self) co_return;
    m_downloaded = downloaded;
    // Everything below runs only after both lookups have answered, so the badge, picture and
    // button change together and refreshed reports a finished update.
    m_ready = true;
    m_downloadedBadge->setVisible(downloaded);
    _showPicture(source);
    _updateButton();
    emit refreshed();
}

void CourseCard::_showPicture(const QString& sourceOrEmpty) {
    // An empty source falls back to the course's network address.
    const QString source = sourceOrEmpty.isEmpty() ? m_course.imageUrl : sourceOrEmpty;
    const bool local = course_links::isLocalPath(source);
    consolePrint(QStringLiteral("🎨 Image source: ") + source);
    consolePrint(QStringLiteral("🎨 Detected as: ") + (local ? QStringLiteral("LOCAL FILE") : QStringLiteral("NETWORK URL")));
    if (!local) {
        m_picture->setUrl(source);
        return;
    }
    // The reader only probes the local file so an unreadable one is logged. The picture still gets
    // the local path, with the network address passed alongside.
    QImageReader reader(source);
    if (!reader.canRead()) consolePrint(QStringLiteral("❌ Local image error: ") + reader.errorString());
    m_picture->setSource(source, m_course.imageUrl);
}

void CourseCard::_updateButton() {
    struct Look { const char* icon; const char* text; QColor fg; QColor bg; bool enabled; };
    // Downloaded wins over downloading, and downloading wins over the default. Only the
    // downloading look disables the button.
    Look look;
    if (m_downloaded)
        look = {"delete", "Delete Download", QColor(0xC6, 0x28, 0x28), QColor(0xFF, 0xEB, 0xEE), true};
    else if (m_service->isDownloading(m_course.id))
        look = {"downloading", "Downloading...", QColor(0x15, 0x65, 0xC0), QColor(0xE3, 0xF2, 0xFD), false};
    else
        look = {"download", "Download for Offline", QColor(0x2E, 0x7D, 0x32), QColor(0xE8, 0xF5, 0xE9), true};
    m_button->setText(QString::fromUtf8(look.text));
    m_button->setIcon(ui::materialIcon(QString::fromLatin1(look.icon), look.fg, 18));
    m_button->setEnabled(look.enabled);
    m_button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3;"
                                           " border-radius: 8px; font-weight: 600; padding: 6px 10px; }")
                                .arg(look.bg.name(), look.fg.name(), look.fg.lighter(160).name()));
}

QCoro::Task<void> CourseCard::_onButtonPressed() {
    // A press while this course is downloading does nothing.
    if (m_downloaded) co_await _deleteDownload();
    else if (!m_service->isDownloading(m_course.id)) co_await _download();
}

QCoro::Task<void> CourseCard::_deleteDownload() {
    QPointer<CourseCard> self(this);
    // The dialog answers true only through Delete. Cancel, or closing it any other way, gives an
    // answer that is not true, and nothing is removed.
    auto* dialog = new QDialog(window());
    dialog->setWindowTitle(QStringLiteral("Delete Download"));
    dialog->setObjectName(QStringLiteral("deleteDownloadDialog"));
    auto* layout = new QVBoxLayout(dialog);
    auto* heading = new QLabel(QStringLiteral("Delete Download"), dialog);
    heading->setStyleSheet(QStringLiteral("font-size: 20px; font-weight: 600;"));
    layout->addWidget(heading);
    auto* text = new QLabel(
        QStringLiteral("This will remove offline access to this course. You can download it again anytime."), dialog);
    text->setWordWrap(true);
    layout->addWidget(text);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), dialog);
    auto* remove = new QPushButton(QStringLiteral("Delete"), dialog);
    remove->setStyleSheet(QStringLiteral("color: #D32F2F; font-weight: 600;"));
    connect(cancel, &QPushButton::clicked, dialog, [cancel] { ui::closeDialog(cancel, false); });
    connect(remove, &QPushButton::clicked, dialog, [remove] { ui::closeDialog(remove, true); });
    buttons->addWidget(cancel);
    buttons->addWidget(remove);
    layout->addLayout(buttons);
    const QVariant answer = co_await ui::showDialog(dialog);
    if (!self || !answer.toBool()) co_return;
    QString error;
    try {
        // The error is caught and kept rather than rethrown, so the user still gets a bar and the
        // card still refreshes after a partial removal.
        co_await m_service->deleteCourseDownload(m_course.id);
    } catch (const std::exception& e) {
        error = base::errorText(e);
        consolePrint(QStringLiteral("❌ Error deleting download of course ") + m_course.id + QStringLiteral(": ") + error);
    }
    if (!self) co_return;
    if (error.isEmpty())
        ui::showWarningBar(this, QStringLiteral("Download deleted successfully"), 4000);
    else
        ui::showErrorBar(this, QStringLiteral("Failed to delete download: ") + error);
    // Whatever part of the removal happened, the card shows what is stored now.
    co_await _refresh();
}

QCoro::Task<void> CourseCard::_download() {
    QPointer<CourseCard> self(this);
    // The course and service are copied to locals so the request and the download use them across
    // awaits. The card itself is used only after checking self.
    const CourseModel course = m_course;
    CourseDownloadService* service = m_service;
    ui::MessageBarSpec preparing;
    preparing.text = QStringLiteral("Preparing download...");
    preparing.spinner = true;
    // The preparing bar disappears by itself after 2000 ms, whether or not the download has
    // finished.
    preparing.durationMs = 2000;
    ui::MessageBarHost::of(this)->show(preparing);
    try {
        // Reads every topic row whose course_id equals this course's id, with only the fields the
        // download needs.
        const auto response = co_await supa::SupabaseClient::instance()
                                  .from(QStringLiteral("topics"))
                                  .select(QStringLiteral("id, title, video_url, pdf_urls"))
                                  .eq(QStringLiteral("course_id"), course.id)
                                  .execute();
        QJsonArray topics;
        // The course's own video counts as one item. For example, a course video plus three
        // topics, two with videos and one with two PDFs, gives videos = 3 and pdfs = 2, so the bar
        // says "Downloaded 3 videos and 2 PDFs!".
        int videos = course.videoUrl && !course.videoUrl->isEmpty() ? 1 : 0;
        int pdfs = 0;
        for (const QJsonValue& value : response.rows()) {
            const QJsonObject row = value.toObject();
            QJsonObject topic;
            topic.insert(QStringLiteral("id"), row.value(QStringLiteral("id")));
            topic.insert(QStringLiteral("title"), row.value(QStringLiteral("title")));
            if (const auto video = itemText(row.value(QStringLiteral("video_url")))) {
                topic.insert(QStringLiteral("video_url"), topicVideoAddress(*video));
                ++videos;
            } else {
                // Topics without a usable video still go into the list, with a null address, so
                // every topic row reaches the service.
                topic.insert(QStringLiteral("video_url"), QJsonValue::Null);
            }
            QJsonArray addresses;
            const QJsonValue links = row.value(QStringLiteral("pdf_urls"));
            // A pdf_urls value that is not an array contributes nothing and leaves an empty
            // address list.
            if (links.isArray())
                for (const QJsonValue& link : links.toArray())
                    if (const auto text = itemText(link)) {
                        addresses.append(topicPdfAddress(*text));
                        ++pdfs;
                    }
            topic.insert(QStringLiteral("pdf_urls"), addresses);
            topics.append(topic);
        }
        // With nothing to fetch, the service is never called and only a warning is shown.
        if (videos == 0 && pdfs == 0) {
            if (self) ui::showWarningBar(this, QStringLiteral("No videos or PDFs to download"), 4000);
            co_return;
        }
        // The service answers with a bool; false leads to the error bar rather than an exception.
        const bool saved = co_await service->downloadCourse(course.id, course.title, course.imageUrl, topics,
                                                            course.videoUrl);
        if (!self) co_return;
        if (saved)
            ui::showSuccessBar(this, QStringLiteral("Downloaded ") + QString::number(videos) +
                                         QStringLiteral(" videos and ") + QString::number(pdfs) +
                                         QStringLiteral(" PDFs!"),
                               3000);
        else
            ui::showErrorBar(this, QStringLiteral("Download failed - check logs"), 3000);
    } catch (const std::exception& e) {
        // Exceptions from either the query or the service end here. The error bar appears only if
        // the card still exists.
        const QString error = base::errorText(e);
        consolePrint(QStringLiteral("❌ Download error: ") + error);
        if (self) ui::showErrorBar(this, QStringLiteral("Download failed: ") + error, 4000);
    }
}
