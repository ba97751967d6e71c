#pragma once
// A label that wraps its text over at most `maxLines` lines (at word
// boundaries, or anywhere in a word wider than the label) and ends the last
// one with an ellipsis when the text does not fit. Line breaks in the text
// start new lines. text() stays the whole text.

#include <QFont>
#include <QLabel>

namespace ui {

class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(const QString& text = {}, int maxLines = 1, QWidget* parent = nullptr);

    void setMaxLines(int lines);
    int maxLines() const { return m_maxLines; }
    // Whether the text is cut at the current width.
    bool isElided() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The lines as drawn at `width` (the last one elided when needed).
    QStringList layoutLines(int width, bool* elided = nullptr) const;
    QStringList wrapLines(int width, bool* elided) const;

    int m_maxLines;
    // The lines last laid out at two widths, with what they were laid out
    // for: measuring and painting at the label's width, and the size hint at
    // the text's own, lay the text out once each.
    struct Laid {
        int width = -1;
        int maxLines = 0;
        QString text;
        QFont font;
        QStringList lines;
        bool elided = false;
    };
    mutable Laid m_laid[2];
    mutable int m_older = 0;  // the entry a new layout replaces
};

} // namespace ui
