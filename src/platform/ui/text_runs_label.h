#pragma once
// One wrapped paragraph made of runs of plain text, each with its own
// weight and colour ("Ada  Great build!" with the name in bold). The runs are
// laid out as text, never read as markup, so text from users is safe in it.

#include <QColor>
#include <QFont>
#include <QList>
#include <QString>
#include <QWidget>

class QTextDocument;

namespace ui {

struct TextRun {
    QString text;
    QFont::Weight weight = QFont::Normal;
    QColor color;   // invalid: the widget's text colour
};

class TextRunsLabel : public QWidget {
    Q_OBJECT
public:
    explicit TextRunsLabel(QWidget* parent = nullptr);

    void setRuns(const QList<TextRun>& runs);
    // The runs joined, as a user reads them.
    QString plainText() const;
    // At most this many lines are shown (0: all).
    void setMaximumLines(int lines);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void rebuild();
    int layoutHeight(int width) const;

    QList<TextRun> m_runs;
    QTextDocument* m_document;
    int m_maxLines = 0;
};

} // namespace ui
