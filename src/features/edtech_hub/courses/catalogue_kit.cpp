/*
 * Holds shared helpers for the catalogue screens. Some build small widgets: icon and text labels,
 * an error page with a retry button, and a white icon box for a framework. Others turn names into
 * bundled resource paths and count texts. PictureBox paints its base colour, a covering picture,
 * an optional darkening and a gradient, in that order, clipped to its corner radius. The openers
 * either start the course sheet without waiting or push a placeholder page and turn the page's
 * result into a bool.
 */
#include "features/edtech_hub/courses/catalogue_kit.h"

#include "core/widgets/placeholder_page.h"
#include "features/edtech_hub/course_detail/course_detail_screen.h"
#include "platform/base/async.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/fonts.h"
#include "platform/ui/navigator.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>
#include <QStackedWidget>
#include <QPushButton>

namespace catalogue {

QString countText(qint64 count, const QString& word) {
    // Only a count of exactly 1 drops the "s": (1, "Topic") gives "1 Topic", while (0, "Topic")
    // and (12, "Topic") give "0 Topics" and "12 Topics".
    return QString::number(count) + QLatin1Char(' ') + word + (count == 1 ? QString() : QStringLiteral("s"));
}

// Prefixes the Qt resource root, so "assets/x.png" is read from ":/assets/x.png".
QPixmap assetPicture(const QString& assetName) { return QPixmap(QStringLiteral(":/") + assetName); }

QString brandingBackground(const QString& code) {
    // The code is lower-cased first, so "AB" and "ab" both give
    // "assets/images/branding/ab_bg.jpg".
    return QStringLiteral("assets/images/branding/") + code.toLower() + QStringLiteral("_bg.jpg");
}

PictureBox::PictureBox(QWidget* parent) : QWidget(parent) {}

void PictureBox::setGradient(const QColor& from, const QColor& to, bool diagonal) {
    m_from = from;
    m_to = to;
    m_diagonal = diagonal;
    update();
}

void PictureBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box = rect();
    // With a radius set, the clip path keeps every later fill, including the picture, inside the
    // rounded corners.
    if (m_radius > 0) {
        QPainterPath clip;
        clip.addRoundedRect(box, m_radius, m_radius);
        p.setClipPath(clip);
    }
    if (m_base.isValid() && m_base.alpha() > 0) p.fillRect(box, m_base);
    if (!m_picture.isNull()) {
        // Cover fit keeps the aspect ratio, fills the whole box and centres the overflow. A
        // 400x200 picture in a 100x100 box scales to 200x100 and is drawn at x = -50, so 50 px are
        // cropped on each side.
        const QSize scaled = m_picture.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
        const QRect target(QPoint((width() - scaled.width()) / 2, (height() - scaled.height()) / 2), scaled);
        p.setOpacity(m_opacity);
        p.drawPixmap(target, m_picture);
        p.setOpacity(1.0);
        // Darkening is applied only when a picture is drawn. A darken of 0.4 fills black with
        // alpha int(0.4 * 255) = 102.
        if (m_darken > 0) p.fillRect(box, QColor(0, 0, 0, int(m_darken * 255)));
    }
    // The gradient is skipped when both ends are fully transparent.
    if (m_from.alpha() > 0 || m_to.alpha() > 0) {
        // The gradient always starts at the top-left corner; diagonal ends it at the bottom-right,
        // otherwise at the bottom-left, which makes it vertical.
        QLinearGradient gradient(m_diagonal ? box.topLeft() : box.topLeft(),
                                 m_diagonal ? box.bottomRight() : box.bottomLeft());
        gradient.setColorAt(0, m_from);
        gradient.setColorAt(1, m_to);
        p.fillRect(box, gradient);
    }
}

QLabel* iconLabel(const QString& ligature, const QColor& color, int size, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setPixmap(ui::materialIcon(ligature, color, size).pixmap(size, size));
    label->setFixedSize(size, size);
    label->setAttribute(Qt::WA_TranslucentBackground);
    return label;
}

QLabel* textLabel(const QString& text, const QString& style, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(style);
    return label;
}

QWidget* errorPage(const QString& error, std::function<void()> retry, QWidget* parent) {
    auto* page = new QWidget(parent);
    auto* column = new QVBoxLayout(page);
    column->addStretch(1);
    column->addWidget(iconLabel(QStringLiteral("error_outline"), QColor(0xE5, 0x39, 0x35), 60, page), 0,
                      Qt::AlignHCenter);
    auto* text = textLabel(QStringLiteral("Error: ") + error, QStringLiteral("font-size: 14px; color: #424242;"), page);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    column->addWidget(text);
    auto* button = new QPushButton(QStringLiteral("Retry"), page);
    // Using the page as the connection context means the retry stops being called once the page is
    // deleted.
    QObject::connect(button, &QPushButton::clicked, page, std::move(retry));
    column->addWidget(button, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return page;
}

void replacePage(QStackedWidget* stack, QWidget* page) {
    // Every old page is removed, so the new page ends up as the only one. deleteLater lets a
    // handler running inside an old page, such as its Retry button, return before that page is
    // destroyed.
    while (stack->count() > 0) {
        QWidget* old = stack->widget(0);
        stack->removeWidget(old);
        old->deleteLater();
    }
    stack->addWidget(page);
}

QWidget* frameworkIconBox(const FrameworkStats& framework, int size, QWidget* parent) {
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("frameworkIconBox"));
    box->setAttribute(Qt::WA_StyledBackground, true);
    box->setStyleSheet(QStringLiteral("#frameworkIconBox { background: white; border-radius: 12px; }"));
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->addWidget(iconLabel(framework.icon, framework.color.primary, size, box));
    return box;
}

void showCourseDetail(QWidget* from, const CourseModel& course) {
    // Starts the sheet's task without awaiting it, so the caller returns at once.
    base::startDetached(CourseDetailScreen::showAsSheet(from, course));
}

namespace {

QCoro::Task<bool> pushPlaceholder(QWidget* from, QString title) {
    ui::Navigator* nav = ui::Navigator::of(from);
    // Without a navigator there is nothing to push on, and the answer is false.
    if (!nav) co_return false;
    const QVariant result = co_await nav->push(new PlaceholderPage(title, true));
    // Only a valid result that converts to true counts as success; an empty result or false gives
    // false.
    co_return result.isValid() && result.toBool();
}

} // namespace

QCoro::Task<bool> openAddCourse(QWidget* from) { return pushPlaceholder(from, QStringLiteral("Create New Course")); }

QCoro::Task<bool> openEditCourse(QWidget* from, const CourseModel& course) {
    Q_UNUSED(course);
    return pushPlaceholder(from, QStringLiteral("Edit Course"));
}

} // namespace catalogue
