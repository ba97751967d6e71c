/*
 * Spinners and progress bars. spinAnimation gives an endless phase from 0 to 1 to two users:
 * CircularProgressIndicator, a widget that repaints on each frame, and ButtonSpinner, which swaps
 * a button's icon for drawn frames and restores it afterwards. Both draw through paintProgressArc,
 * which shows a fixed arc for a known fraction and a turning arc otherwise. centeredProgress and
 * roundedProgressBar are ready-made uses.
 */
#include "platform/ui/progress_indicator.h"

#include <QAbstractButton>
#include <QPainter>
#include <QProgressBar>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <functional>
#include <cmath>

namespace ui {

namespace {

// One turn of a spinning arc: 0 to 1 over 1.4 s, repeated; `frame` gets the
// phase of each step.
QVariantAnimation* spinAnimation(QObject* owner, std::function<void(qreal)> frame) {
    auto* animation = new QVariantAnimation(owner);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setDuration(1400);
    // A loop count of -1 repeats until stopped.
    animation->setLoopCount(-1);
    // The owner is the connection's context, so frames stop arriving once it is destroyed.
    QObject::connect(animation, &QVariantAnimation::valueChanged, owner,
                     [frame = std::move(frame)](const QVariant& v) { frame(v.toReal()); });
    return animation;
}

} // namespace

// The animation is not started here; showEvent or setValue starts it.
CircularProgressIndicator::CircularProgressIndicator(QWidget* parent, int diameter)
    : QWidget(parent), m_diameter(diameter), m_animation(spinAnimation(this, [this](qreal phase) {
          m_phase = phase;
          update();
      })) {
    setObjectName(QStringLiteral("circularProgress"));
    setFixedSize(diameter, diameter);
}

void CircularProgressIndicator::setColor(const QColor& color) {
    m_color = color;
    update();
}

void CircularProgressIndicator::setStrokeWidth(qreal width) {
    m_stroke = width;
    update();
}

void CircularProgressIndicator::setValue(std::optional<qreal> value) {
    m_value = value;
    if (m_value) m_animation->stop();
    else if (isVisible()) m_animation->start();
    update();
}

bool CircularProgressIndicator::isAnimating() const {
    return m_animation->state() == QAbstractAnimation::Running;
}

void CircularProgressIndicator::showEvent(QShowEvent*) {
    if (!m_value) m_animation->start();
}

void CircularProgressIndicator::hideEvent(QHideEvent*) { m_animation->stop(); }

void CircularProgressIndicator::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QColor color = m_color.isValid() ? m_color : palette().color(QPalette::Highlight);
    // Keeps the round caps inside the widget: a stroke of 4 insets 3 px on each side, so a 40 px
    // widget draws in 34 px.
    const qreal inset = m_stroke / 2 + 1;
    paintProgressArc(p, QRectF(rect()).adjusted(inset, inset, -inset, -inset), color, m_stroke, m_value, m_phase);
}

void paintProgressArc(QPainter& p, const QRectF& r, const QColor& color, qreal stroke, std::optional<qreal> value,
                      qreal phase) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, stroke, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    if (value) {
        // Angles are in sixteenths of a degree from three o'clock. 90*16 starts at twelve, and a
        // negative span runs clockwise, so 0.25 gives -1440, a quarter turn.
        p.drawArc(r, 90 * 16, -int(std::clamp(*value, 0.0, 1.0) * 360 * 16));
        return;
    }
    // Indeterminate: an arc whose length breathes while it turns.
    const qreal sweep = 30 + 240 * (0.5 - 0.5 * std::cos(phase * 2 * M_PI));
    const qreal start = -phase * 720;
    p.drawArc(r, int(start * 16), int(sweep * 16));
}

ButtonSpinner::ButtonSpinner(QAbstractButton* button, const QColor& color, int size)
    : QObject(button), m_button(button), m_color(color), m_size(size), m_animation(spinAnimation(this, [this](qreal phase) {
          m_phase = phase;
          drawFrame();
      })) {
    setObjectName(QStringLiteral("buttonSpinner"));
}

ButtonSpinner* ButtonSpinner::of(QAbstractButton* button, const QColor& color, int size) {
    // Reuses the button's spinner, so repeated calls share one, and colour and size stay as the
    // first call set them.
    if (auto* existing = button->findChild<ButtonSpinner*>(QString(), Qt::FindDirectChildrenOnly)) return existing;
    return new ButtonSpinner(button, color, size);
}

void ButtonSpinner::setSpinning(bool spinning) {
    // Without this guard a second start would save a spinner frame as the icon to restore.
    if (spinning == m_spinning) return;
    m_spinning = spinning;
    if (spinning) {
        m_savedIcon = m_button->icon();
        m_savedIconSize = m_button->iconSize();
        m_button->setIconSize(QSize(m_size, m_size));
        drawFrame();
        m_animation->start();
    } else {
        m_animation->stop();
        m_button->setIcon(m_savedIcon);
        m_button->setIconSize(m_savedIconSize);
    }
}

void ButtonSpinner::drawFrame() {
    const qreal ratio = m_button->devicePixelRatioF();
    // Drawn at the screen's pixel ratio: size 18 at ratio 2 gives a 36 px pixmap shown at 18.
    QPixmap frame(QSize(m_size, m_size) * ratio);
    frame.setDevicePixelRatio(ratio);
    frame.fill(Qt::transparent);
    {
        QPainter p(&frame);
        // Size 27 gives a stroke of 3; any size up to 18 gets 2.
        const qreal stroke = std::max<qreal>(2.0, m_size / 9.0);
        const qreal inset = stroke / 2 + 0.5;
        paintProgressArc(p, QRectF(0, 0, m_size, m_size).adjusted(inset, inset, -inset, -inset), m_color, stroke,
                         std::nullopt, m_phase);
    }
    // Both modes draw the same frame, so a disabled (busy) button keeps the
    // spinner's colour rather than a greyed-out copy.
    QIcon icon;
    icon.addPixmap(frame, QIcon::Normal);
    icon.addPixmap(frame, QIcon::Disabled);
    m_button->setIcon(icon);
}

QWidget* centeredProgress(QWidget* parent) {
    auto* page = new QWidget(parent);
    auto* layout = new QVBoxLayout(page);
    layout->addStretch();
    layout->addWidget(new CircularProgressIndicator(page), 0, Qt::AlignHCenter);
    layout->addStretch();
    return page;
}

QProgressBar* roundedProgressBar(double fraction, const QColor& colour, int height) {
    // NaN or infinity counts as empty; 0.4567 gives 457 of 1000.
    const double filled = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
    auto* bar = new QProgressBar;
    bar->setRange(0, 1000);
    bar->setValue(int(std::lround(filled * 1000)));
    bar->setTextVisible(false);
    bar->setFixedHeight(height);
    bar->setStyleSheet(QStringLiteral("QProgressBar { background: #E0E0E0; border: none; border-radius: %1px; }"
                                      "QProgressBar::chunk { background: %2; border-radius: %1px; }")
                           .arg(height / 2)
                           .arg(colour.name()));
    return bar;
}

} // namespace ui
