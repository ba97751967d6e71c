#pragma once
// A round avatar: the person's picture when an address is given, otherwise
// a letter or two on a coloured disc.

#include <QColor>
#include <QString>
#include <QWidget>

namespace ui {

class CircleAvatar : public QWidget {
    Q_OBJECT
public:
    explicit CircleAvatar(int radius, QWidget* parent = nullptr);

    // The letters shown without a picture, in `color` on `background`.
    void setLetters(const QString& letters, const QColor& color = Qt::white, bool bold = true);
    void setBackground(const QColor& background);
    // The picture to show (http or https); empty, or a picture that cannot
    // be loaded, shows the letters.
    void setImageUrl(const QString& url);

    QString letters() const { return m_letters; }
    QString imageUrl() const { return m_imageUrl; }
    int radius() const { return m_radius; }
    // Whether a picture (loading or loaded) covers the letters.
    bool showsImage() const { return m_image != nullptr; }

    QSize sizeHint() const override { return {2 * m_radius, 2 * m_radius}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_radius;
    QString m_letters;
    QColor m_letterColor = Qt::white;
    bool m_bold = true;
    QColor m_background = QColor(0xE0, 0xE0, 0xE0);
    QString m_imageUrl;
    QWidget* m_image = nullptr;   // the picture over the disc, while it can be shown
};

} // namespace ui
