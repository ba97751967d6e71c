/*
 * Builds a row of checkable buttons in an exclusive group, where each button's id is its position,
 * and checks the first one. Clicks go through setCurrentIndex, which emits currentChanged only
 * when the index changes. setColors rebuilds one style sheet in which the checked tab gets the
 * selected color and a bottom border as thick as the indicator width.
 */
#include "platform/ui/tab_strip.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPushButton>

namespace ui {

TabStrip::TabStrip(const QStringList& labels, QWidget* parent) : QWidget(parent), m_group(new QButtonGroup(this)) {
    setObjectName(QStringLiteral("tabStrip"));
    setAttribute(Qt::WA_StyledBackground, true);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_group->setExclusive(true);
    for (int i = 0; i < labels.size(); ++i) {
        auto* tab = new QPushButton(labels[i], this);
        tab->setObjectName(QStringLiteral("tab"));
        tab->setCheckable(true);
        tab->setCursor(Qt::PointingHandCursor);
        tab->setFocusPolicy(Qt::TabFocus);
        tab->setFixedHeight(48);
        m_group->addButton(tab, i);
        row->addWidget(tab, 1);
    }
    // With no labels, no tab exists and none is checked.
    if (auto* first = m_group->button(0)) first->setChecked(true);
    connect(m_group, &QButtonGroup::idClicked, this, &TabStrip::setCurrentIndex);
    restyle();
}

void TabStrip::setColors(const QColor& selected, const QColor& unselected, int indicatorWidth) {
    m_selected = selected;
    m_unselected = unselected;
    m_indicator = indicatorWidth;
    restyle();
}

void TabStrip::setCurrentIndex(int index) {
    // Out-of-range indexes are ignored without a signal.
    if (index < 0 || index >= count()) return;
    // Checked even when the index is already current, so a programmatic call brings the buttons
    // back in line.
    m_group->button(index)->setChecked(true);
    if (index == m_current) return;
    m_current = index;
    emit currentChanged(index);
}

QPushButton* TabStrip::tab(int index) const { return qobject_cast<QPushButton*>(m_group->button(index)); }

int TabStrip::count() const { return int(m_group->buttons().size()); }

void TabStrip::restyle() {
    // The two-string arg fills %1 and %2 with the #RRGGBB names; the next arg fills %3, the lowest
    // marker left.
    setStyleSheet(QStringLiteral(
                      "#tabStrip { background: white; }"
                      "QPushButton#tab { background: transparent; border: none; border-bottom: %3px solid transparent;"
                      " color: %2; font-size: 14px; font-weight: 500; padding: 0 8px; }"
                      "QPushButton#tab:checked { color: %1; font-weight: 700; border-bottom: %3px solid %1; }")
                      .arg(m_selected.name(), m_unselected.name())
                      .arg(m_indicator));
}

} // namespace ui
