#pragma once
// A circular progress indicator: an indeterminate spinning arc, or a
// determinate arc when a value in [0, 1] is set.

#include <QColor>
#include <QWidget>

#include <optional>

class QProgressBar;
class QVariantAnimation;

namespace ui {

class CircularProgressIndicator : public QWidget {
    Q_OBJECT
public:
    explicit CircularProgressIndicator(QWidget* parent = nullptr, int diameter = 36);

    void setColor(const QColor& color);
    void setStrokeWidth(qreal width);
    // nullopt: indeterminate (spinning).
    void setValue(std::optional<qreal> value);
    std::optional<qreal> value() const { return m_value; }
    bool isAnimating() const;

    QSize sizeHint() const override { return {m_diameter, m_diameter}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    int m_diameter;
    QColor m_color;
    qreal m_stroke = 4.0;
    std::optional<qreal> m_value;
    qreal m_phase = 0;
    QVariantAnimation* m_animation;
};

// A widget that centres a progress indicator on a blank page.
QWidget* centeredProgress(QWidget* parent = nullptr);

// A linear bar `height` pixels high with round ends, filled in `colour` on
// a light-grey track to `fraction` (clamped to 0..1; not a number: empty).
QProgressBar* roundedProgressBar(double fraction, const QColor& colour, int height);

} // namespace ui
