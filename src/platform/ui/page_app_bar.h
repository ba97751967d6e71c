#pragma once
// A page's top bar: an optional back button, a title, and room for actions at
// the right. Colours follow the theme (white bar, dark title) unless set.
// Also the pieces of such a bar for a screen that lays out its own.

#include "platform/ui/colors.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>

class QHBoxLayout;
class QLabel;
class QToolButton;

namespace ui {

class PageAppBar : public QWidget {
    Q_OBJECT
public:
    explicit PageAppBar(const QString& title, QWidget* parent = nullptr);

    // Shows a back arrow that runs `onBack`; by default it pops the route
    // that holds the bar from its navigator.
    void showBackButton(std::function<void()> onBack = {});
    // A coloured bar with the title (and back arrow) in `foreground`.
    void setColors(const QColor& background, const QColor& foreground);
    // Adds a widget at the right end.
    void addAction(QWidget* action);
    // Adds an icon button at the right end, drawn in the bar's foreground
    // colour, with `name` as its tool tip and accessible name.
    QToolButton* addIconButton(const QString& icon, const QString& name, const QString& objectName);
    // Draws a thin shadow line under the bar (elevation); on by default.
    void setElevated(bool elevated);

    QString title() const;
    void setTitle(const QString& title);
    QToolButton* backButton() const { return m_back; }

private:
    QLabel* m_title;
    QToolButton* m_back = nullptr;
    QHBoxLayout* m_layout;
    QColor m_foreground;
};

// An icon button for a top bar (object name appBarAction): `icon` at 24 px in
// `colour`, with `name` as its accessible name and tool tip.
QToolButton* appBarButton(const QString& icon, const QString& name, QWidget* parent,
                          const QColor& colour = Colors::black54());

// A screen's own top bar, 60 px high, in the app bar's look (object names
// appBar and appBarTitle): a leading appBarButton, the title (which may be
// set later), and room for actions at the right end of `row`. The caller
// connects the leading button.
struct ScreenBar {
    QWidget* bar = nullptr;
    QHBoxLayout* row = nullptr;
    QToolButton* leading = nullptr;
    QLabel* title = nullptr;
};
ScreenBar screenBar(QWidget* parent, const QString& leadingIcon, const QString& leadingName, const QString& title = {});

} // namespace ui
