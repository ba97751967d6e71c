#pragma once
// Pieces shared by the catalogue screens: the count texts, the pictures
// bundled with the application, a box that paints a picture under a
// gradient, and the openers of screens other modules build.

#include "features/edtech_hub/models/course_model.h"

#include <QCoroTask>
#include <QColor>
#include <QPixmap>
#include <QWidget>

#include <functional>

class QLabel;
class QStackedWidget;

class QLabel;

namespace catalogue {

// "<n> <word>" with "s" unless n is exactly 1 ("1 Course", "0 Courses").
QString countText(qint64 count, const QString& word);

// The bundled picture at an "assets/..." name; a null pixmap when missing.
QPixmap assetPicture(const QString& assetName);
// "assets/images/branding/<code in lower case>_bg.jpg"
QString brandingBackground(const QString& code);

// Paints a picture covering the box, optionally darkened, under a gradient
// from transparent to a colour (vertical or diagonal); without a picture only
// the base colour and the gradient show. Children are laid out on top.
class PictureBox : public QWidget {
    Q_OBJECT
public:
    explicit PictureBox(QWidget* parent = nullptr);
    void setPicture(const QPixmap& picture) { m_picture = picture; update(); }
    void setBaseColor(const QColor& color) { m_base = color; update(); }
    void setPictureOpacity(qreal opacity) { m_opacity = opacity; update(); }
    void setDarken(qreal alpha) { m_darken = alpha; update(); }
    void setGradient(const QColor& from, const QColor& to, bool diagonal = false);
    void setCornerRadius(qreal radius) { m_radius = radius; update(); }
    bool hasPicture() const { return !m_picture.isNull(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap m_picture;
    QColor m_base = Qt::transparent;
    qreal m_opacity = 1.0;
    qreal m_darken = 0.0;
    QColor m_from = Qt::transparent;
    QColor m_to = Qt::transparent;
    bool m_diagonal = false;
    qreal m_radius = 0;
};

// A Material icon as a label.
QLabel* iconLabel(const QString& ligature, const QColor& color, int size, QWidget* parent);
// A plain-text label with a style sheet.
QLabel* textLabel(const QString& text, const QString& style, QWidget* parent);
// "Error: <error>" under a red icon, with "Retry" running `retry`.
QWidget* errorPage(const QString& error, std::function<void()> retry, QWidget* parent);
// Shows `page` as the stack's only page (the old ones are deleted later).
void replacePage(QStackedWidget* stack, QWidget* page);
// The framework's icon in its colour on a white rounded box.
QWidget* frameworkIconBox(const FrameworkStats& framework, int size, QWidget* parent);

// Screens of other modules, opened from the catalogue. The course viewer,
// shown in a full-height bottom sheet.
void showCourseDetail(QWidget* from, const CourseModel& course);
// The add-course screen as a pushed page; true when a course was created.
QCoro::Task<bool> openAddCourse(QWidget* from);
// The course editor as a pushed page; true when the course was changed or deleted.
QCoro::Task<bool> openEditCourse(QWidget* from, const CourseModel& course);

} // namespace catalogue
