#pragma once
// The root view: the application's one main window. Its title and theme come
// from the installed flavour; its navigator opens on the route "/".

#include <QWidget>

namespace ui {
class Navigator;
}

class TallowynApp : public QWidget {
    Q_OBJECT
public:
    explicit TallowynApp(QWidget* parent = nullptr);

    ui::Navigator* navigator() const { return m_navigator; }

private:
    ui::Navigator* m_navigator;
};
