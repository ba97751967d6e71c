#pragma once
// The place of a page or screen whose module is not built yet: its title,
// centred. As a pushed route it has a back button that pops it.

#include <QWidget>

class PlaceholderPage : public QWidget {
    Q_OBJECT
public:
    PlaceholderPage(const QString& title, bool withBackButton, QWidget* parent = nullptr);
    QString title() const { return m_title; }

private:
    QString m_title;
};
