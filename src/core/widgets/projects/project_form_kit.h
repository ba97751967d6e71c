#pragma once
// Pieces shared by the project form, the project page and the home page's
// project lists: the look of their fields and dropdowns, their dialogs' frame
// and actions, one-line chip texts, and the colours of a project's status and
// difficulty.

#include <QColor>
#include <QWidget>
#include <QString>

class QDialog;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace projectkit {

// Style sheet for widgets marked with the property formField: filled,
// outlined, a focus ring in `primary`, a red outline when the property
// error is true.
QString formStyleSheet(const QColor& primary);

// Gives `dialog` a white frame with `title` at the top, about 440 px wide
// (less in a narrow `window`), and returns the column for its content.
QVBoxLayout* dialogFrame(QDialog* dialog, const QString& title, const QWidget* window);

// Adds the actions row ("Cancel", which closes the dialog, and a filled
// `primaryText` button) under `content` and returns the primary button.
QPushButton* dialogActions(QDialog* dialog, QVBoxLayout* content, const QString& primaryText);

// One line of plain text, cut with an ellipsis when its room is narrower
// than the text; text() and the tool tip keep the whole text.
QLabel* chipText(const QString& text, QWidget* parent = nullptr);

// The colour of a project status, ignoring case: "active" green, "planning"
// blue, "completed" purple, "on-hold" orange, "cancelled" red, else grey.
QColor statusColor(const QString& status);
// The colour of a difficulty level, ignoring case: "beginner" green,
// "intermediate" orange, "advanced" red, else grey.
QColor difficultyColor(const QString& difficultyLevel);

} // namespace projectkit
