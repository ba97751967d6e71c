#include "platform/ui/progress_indicator.h"

#include <QPainter>
#include <QProgressBar>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace ui {

CircularProgressIndicator::CircularProgressIndicator(QWidget* parent, int diameter)
    : QWidget(parent), m_diameter(diameter), m_animation(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("circularProgress"));
    setFixedSize(diameter, diameter);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    m_animation->setDuration(1400);
    m_animation->setLoopCount(-1);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_phase = v.toReal();
        update();
    });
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
    p.setRenderHint(QPainter::Antialiasing);
    const QColor color = m_color.isValid() ? m_color : palette().color(QPalette::Highlight);
    QPen pen(color, m_stroke, Qt::SolidLine, Qt::RoundCap);
    p.setPen(pen);
    const qreal inset = m_stroke / 2 + 1;
    const QRectF r = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    if (m_value) {
        p.drawArc(r, 90 * 16, -int(std::clamp(*m_value, 0.0, 1.0) * 360 * 16));
        return;
    }
    // Indeterminate: an arc whose length breathes while it turns.
    const qreal sweep = 30 + 240 * (0.5 - 0.5 * std::cos(m_phase * 2 * M_PI));
    const qreal start = -m_phase * 720;
    p.drawArc(r, int(start * 16), int(sweep * 16));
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
