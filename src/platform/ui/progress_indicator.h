#pragma once
// A circular progress indicator: an indeterminate spinning arc, or a
// determinate arc when a value in [0, 1] is set.

#include <QColor>
#include <QIcon>
#include <QWidget>

#include <optional>

class QAbstractButton;
class QPainter;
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

// A small spinner shown in a button's icon place while the button is busy
// ("Saving...", "Uploading..."): the button keeps its text and layout, and
// gets its own icon back when the spinner stops. Owned by the button.
class ButtonSpinner : public QObject {
    Q_OBJECT
public:
    explicit ButtonSpinner(QAbstractButton* button, const QColor& color = Qt::white, int size = 18);

    void setSpinning(bool spinning);
    bool isSpinning() const { return m_spinning; }
    // The spinner of `button`, made on first use.
    static ButtonSpinner* of(QAbstractButton* button, const QColor& color = Qt::white, int size = 18);

private:
    void drawFrame();

    QAbstractButton* m_button;
    QColor m_color;
    int m_size;
    bool m_spinning = false;
    qreal m_phase = 0;
    QIcon m_savedIcon;
    QSize m_savedIconSize;
    QVariantAnimation* m_animation;
};

// Draws the indicator's arc into `r`: determinate when `value` is set, else
// the spinning arc at `phase` (0..1 of one turn of the animation).
void paintProgressArc(QPainter& painter, const QRectF& r, const QColor& color, qreal stroke, std::optional<qreal> value,
                      qreal phase);

// A widget that centres a progress indicator on a blank page.
QWidget* centeredProgress(QWidget* parent = nullptr);

// A linear bar `height` pixels high with round ends, filled in `colour` on
// a light-grey track to `fraction` (clamped to 0..1; not a number: empty).
QProgressBar* roundedProgressBar(double fraction, const QColor& colour, int height);

} // namespace ui
