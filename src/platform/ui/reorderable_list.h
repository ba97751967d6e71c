#pragma once
// A vertical list of rows the user reorders by dragging a row's handle (at
// its right end). The list does not move rows itself: when a drag ends on a
// new place it reports the dragged row's index and the gap it was dropped
// in, counted over the list as it stood before the move (0 is above the
// first row, count() below the last). Dropping the first of three rows below
// the last reports (0, 3); the last dropped on top reports (2, 0). The owner
// applies the move to its data (lowering newIndex by one when it is greater
// than oldIndex) and rebuilds the rows.

#include <QWidget>

class QVBoxLayout;

namespace ui {

class ReorderableList : public QWidget {
    Q_OBJECT
public:
    explicit ReorderableList(QWidget* parent = nullptr);

    // Appends `row` with a drag handle; the list takes ownership.
    void addRow(QWidget* row);
    // Removes and deletes every row.
    void clear();
    int count() const;
    QWidget* row(int index) const;
    // The drag handle of a row.
    QWidget* handle(int index) const;

signals:
    void reordered(int oldIndex, int newIndex);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int gapAt(int y) const;
    void showIndicator(int gap);

    QVBoxLayout* m_layout;
    QList<QWidget*> m_frames;
    QWidget* m_indicator;
    int m_dragIndex = -1;
};

} // namespace ui
