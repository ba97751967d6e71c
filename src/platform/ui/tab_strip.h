#pragma once
// A row of equally wide tabs with an underline under the selected one, as
// the pinned bars of scrolling pages use it. Labels are plain text.

#include <QColor>
#include <QStringList>
#include <QWidget>

class QButtonGroup;
class QPushButton;

namespace ui {

class TabStrip : public QWidget {
    Q_OBJECT
public:
    explicit TabStrip(const QStringList& labels, QWidget* parent = nullptr);

    // Selected label and underline colour, underline thickness, others' colour.
    void setColors(const QColor& selected, const QColor& unselected, int indicatorWidth = 3);
    int currentIndex() const { return m_current; }
    void setCurrentIndex(int index);
    QPushButton* tab(int index) const;
    int count() const;

signals:
    void currentChanged(int index);

private:
    void restyle();

    QButtonGroup* m_group;
    int m_current = 0;
    QColor m_selected = QColor(0x21, 0x96, 0xF3);
    QColor m_unselected = QColor(0x9E, 0x9E, 0x9E);
    int m_indicator = 3;
};

} // namespace ui
