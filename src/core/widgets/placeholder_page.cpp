/*
 * Builds a page that shows only its title, centred in large grey text, optionally under an app bar
 * whose back button asks the enclosing navigator to pop this page.
 */
#include "core/widgets/placeholder_page.h"

#include "core/widgets/style/widget_style.h"
#include "platform/ui/fonts.h"
#include "platform/ui/navigator.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

PlaceholderPage::PlaceholderPage(const QString& title, bool withBackButton, QWidget* parent)
    : QWidget(parent), m_title(title) {
    // The object name joins the prefix and the title, so a page titled "Chat" can be found as
    // "placeholder:Chat".
    setObjectName(QStringLiteral("placeholder:") + title);
    auto* layout = new QVBoxLayout(this);
    if (withBackButton) {
        auto* bar = new QWidget(this);
        bar->setObjectName(QStringLiteral("appBar"));
        auto* row = new QHBoxLayout(bar);
        auto* back = new QToolButton(bar);
        back->setObjectName(QStringLiteral("appBarAction"));
        back->setIcon(ui::materialIcon(QStringLiteral("arrow_back")));
        back->setToolTip(QStringLiteral("Back"));
        connect(back, &QToolButton::clicked, this, [this] {
            // When no navigator encloses the page, Navigator::of yields null and the click does
            // nothing.
            if (auto* nav = ui::Navigator::of(this)) nav->popPage(this);
        });
        row->addWidget(back);
        auto* heading = new QLabel(title, bar);
        heading->setObjectName(QStringLiteral("appBarTitle"));
        row->addWidget(heading, 1);
        // Margins are zeroed only when the bar exists, so the bar runs edge to edge; a page
        // without it keeps the layout's default margins.
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(bar);
    }
    auto* label = wstyle::text(title, 22, QFont::DemiBold, QColor(0, 0, 0, 138), this);
    label->setAlignment(Qt::AlignCenter);
    label->setMinimumHeight(200);
    layout->addWidget(label, 1);
}
