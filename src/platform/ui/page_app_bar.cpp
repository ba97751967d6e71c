/*
 * Builds the top bars of pages. PageAppBar puts an optional back arrow, a stretching title and
 * right-hand actions in one row, and it keeps a foreground colour so that icons added later match
 * the title. The object names appBar, appBarTitle and appBarAction are what the style sheet in
 * setColors selects on. appBarButton makes the shared icon button, and screenBar returns the same
 * look as loose parts for screens that build their own row.
 */
#include "platform/ui/page_app_bar.h"

#include "platform/ui/fonts.h"
#include "platform/ui/navigator.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace ui {

PageAppBar::PageAppBar(const QString& title, QWidget* parent)
    : QWidget(parent), m_title(new QLabel(title, this)), m_layout(new QHBoxLayout(this)),
      m_foreground(0, 0, 0, 222) {
    setObjectName(QStringLiteral("appBar"));
    // Without this attribute a style-sheet background does not paint on a plain QWidget subclass.
    setAttribute(Qt::WA_StyledBackground, true);
    setFixedHeight(56);
    m_title->setObjectName(QStringLiteral("appBarTitle"));
    m_title->setTextFormat(Qt::PlainText);
    m_layout->setContentsMargins(16, 0, 16, 0);
    m_layout->setSpacing(16);
    // Stretch 1 lets the title take the spare room, so actions appended later sit at the right
    // end.
    m_layout->addWidget(m_title, 1);
}

void PageAppBar::showBackButton(std::function<void()> onBack) {
    if (!m_back) {
        m_back = new QToolButton(this);
        m_back->setObjectName(QStringLiteral("appBarAction"));
        m_back->setIcon(materialIcon(QStringLiteral("arrow_back"), m_foreground, 24));
        m_back->setIconSize(QSize(24, 24));
        m_back->setToolTip(QStringLiteral("Back"));
        m_back->setCursor(Qt::PointingHandCursor);
        // Index 0 puts the arrow before the title.
        m_layout->insertWidget(0, m_back);
    }
    // Drops the handler from an earlier call, so a second call replaces it instead of adding
    // another.
    m_back->disconnect(this);
    connect(m_back, &QToolButton::clicked, this, [this, onBack] {
        if (onBack) {
            onBack();
            return;
        }
        // With no handler, the walk goes up from the bar's parent and stops at the first ancestor
        // the navigator agrees to pop, so the bar may sit deep inside its page.
        if (Navigator* nav = Navigator::of(this)) {
            for (QWidget* w = parentWidget(); w; w = w->parentWidget())
                if (nav->popPage(w)) return;
        }
    });
}

void PageAppBar::setColors(const QColor& background, const QColor& foreground) {
    m_foreground = foreground;
    // Replaces the whole style sheet; HexArgb keeps each colour's alpha.
    setStyleSheet(QStringLiteral("QWidget#appBar { background: %1; border: none; }"
                                 "QLabel#appBarTitle { color: %2; }")
                      .arg(background.name(QColor::HexArgb), foreground.name(QColor::HexArgb)));
    // The arrow's icon was made in the old colour, so it is made again.
    if (m_back) m_back->setIcon(materialIcon(QStringLiteral("arrow_back"), foreground, 24));
}

void PageAppBar::setTitle(const QString& title) { m_title->setText(title); }

void PageAppBar::addAction(QWidget* action) {
    m_layout->addWidget(action);
}

QToolButton* PageAppBar::addIconButton(const QString& icon, const QString& name, const QString& objectName) {
    // Uses the foreground as it stands now, so setColors must come first for the button to match.
    QToolButton* button = appBarButton(icon, name, this, m_foreground);
    button->setObjectName(objectName);
    button->setAutoRaise(true);
    m_layout->addWidget(button);
    return button;
}

void PageAppBar::setElevated(bool elevated) {
    if (!elevated) {
        // Appended rather than replacing, so the colours set through setColors stay.
        setStyleSheet(styleSheet() + QStringLiteral("QWidget#appBar { border-bottom: none; }"));
    }
}

QString PageAppBar::title() const {
    return m_title->text();
}

QToolButton* appBarButton(const QString& icon, const QString& name, QWidget* parent, const QColor& colour) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QStringLiteral("appBarAction"));
    button->setIcon(materialIcon(icon, colour, 24));
    button->setIconSize(QSize(24, 24));
    button->setAccessibleName(name);
    button->setToolTip(name);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

ScreenBar screenBar(QWidget* parent, const QString& leadingIcon, const QString& leadingName, const QString& title) {
    ScreenBar parts;
    parts.bar = new QWidget(parent);
    parts.bar->setObjectName(QStringLiteral("appBar"));
    parts.bar->setAttribute(Qt::WA_StyledBackground, true);
    parts.bar->setFixedHeight(60);
    parts.row = new QHBoxLayout(parts.bar);
    parts.row->setContentsMargins(8, 4, 16, 4);
    // Left at appBarButton's default colour and unconnected; the caller wires it up.
    parts.leading = appBarButton(leadingIcon, leadingName, parts.bar);
    parts.row->addWidget(parts.leading);
    parts.title = new QLabel(title, parts.bar);
    parts.title->setObjectName(QStringLiteral("appBarTitle"));
    parts.row->addWidget(parts.title);
    // The stretch after the title keeps actions added to row at the right end.
    parts.row->addStretch();
    return parts;
}

} // namespace ui
