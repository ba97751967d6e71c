/*
 * Shared helpers for project forms and dialogs. formStyleSheet styles widgets tagged with the
 * formField or error dynamic property, using the primary colour. dialogFrame styles, sizes and
 * titles a dialog and returns its layout; the caller adds fields to that layout, then
 * dialogActions appends the Cancel and primary buttons at the end. chipText makes an eliding
 * label, and statusColor and difficultyColor map strings to colours without regard to case.
 */
#include "core/widgets/projects/project_form_kit.h"

#include "core/widgets/style/widget_style.h"
#include "platform/ui/colors.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/elided_label.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace projectkit {

QString formStyleSheet(const QColor& primary) {
    // Only widgets whose dynamic property formField or error is true are matched. %1 is the
    // primary colour, used for focus borders and the add-entry button; %2 is the red error border;
    // %3 is the primary colour at 8% opacity for hover.
    return QStringLiteral(
               "QLineEdit[formField=\"true\"], QPlainTextEdit[formField=\"true\"], QComboBox[formField=\"true\"] {"
               " background: #FAFAFA; border: 1px solid #D0D0D0; border-radius: 12px; padding: 10px 12px;"
               " color: rgba(0,0,0,222); font-size: 14px; }"
               "QLineEdit[formField=\"true\"]:focus, QPlainTextEdit[formField=\"true\"]:focus,"
               " QComboBox[formField=\"true\"]:focus { border: 2px solid %1; }"
               "QLineEdit[error=\"true\"], QPlainTextEdit[error=\"true\"] { border: 2px solid %2; }"
               "QPushButton#addEntryButton { color: %1; background: transparent; border: 1px solid %1;"
               " border-radius: 10px; padding: 8px 14px; font-weight: 600; }"
               "QPushButton#addEntryButton:hover { background: %3; }")
        .arg(primary.name(), QColor(0xF4, 0x43, 0x36).name(), wstyle::css(wstyle::withOpacity(primary, 0.08)));
}

QVBoxLayout* dialogFrame(QDialog* dialog, const QString& title, const QWidget* window) {
    dialog->setAttribute(Qt::WA_StyledBackground, true);
    dialog->setStyleSheet(QStringLiteral("QDialog { background: white; }") + formStyleSheet(wstyle::primary()));
    // Without a window the width is 440. Otherwise it is the window width less 48, held between
    // 280 and 440: 500 gives 440, and 320 gives 280.
    const int room = window ? window->width() - 48 : 440;
    dialog->setFixedWidth(std::clamp(room, 280, 440));
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(24, 24, 24, 16);
    layout->setSpacing(10);
    auto* heading = wstyle::text(title, 20, QFont::Bold);
    heading->setObjectName(QStringLiteral("dialogTitle"));
    heading->setWordWrap(true);
    layout->addWidget(heading);
    layout->addSpacing(6);
    return layout;
}

QPushButton* dialogActions(QDialog* dialog, QVBoxLayout* content, const QString& primaryText) {
    content->addSpacing(8);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), dialog);
    cancel->setObjectName(QStringLiteral("dialogCancel"));
    cancel->setCursor(Qt::PointingHandCursor);
    cancel->setAutoDefault(false);
    cancel->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none;"
                                         " padding: 10px 16px; font-weight: 600; }")
                              .arg(wstyle::primary().name()));
    // Cancel closes the dialog through ui::closeDialog rather than reject.
    QObject::connect(cancel, &QPushButton::clicked, dialog, [dialog] { ui::closeDialog(dialog); });
    row->addWidget(cancel);
    auto* primary = new QPushButton(primaryText, dialog);
    primary->setObjectName(QStringLiteral("dialogPrimary"));
    primary->setAccessibleName(primaryText);
    primary->setCursor(Qt::PointingHandCursor);
    // The primary button is the default, so Enter triggers it; the caller connects it through the
    // returned pointer.
    primary->setDefault(true);
    primary->setMinimumWidth(96);
    primary->setStyleSheet(QStringLiteral("QPushButton { color: white; background: %1; border: none; border-radius: 10px;"
                                          " padding: 10px 18px; font-weight: 600; }"
                                          "QPushButton:disabled { background: %2; }")
                               .arg(wstyle::primary().name(), wstyle::css(wstyle::withOpacity(wstyle::primary(), 0.6))));
    row->addWidget(primary);
    content->addLayout(row);
    return primary;
}

QLabel* chipText(const QString& text, QWidget* parent) {
    auto* label = new ui::ElidedLabel(text, 1, parent);
    // Plain-text format keeps markup in the text from being rendered, and the tooltip shows the
    // full text when the label elides it.
    label->setTextFormat(Qt::PlainText);
    label->setToolTip(text);
    label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    return label;
}

QColor statusColor(const QString& status) {
    // Lowercasing first makes "Active" and "ACTIVE" match; any unlisted or empty status, such as
    // "archived", falls through to grey.
    const QString s = status.toLower();
    if (s == QLatin1String("active")) return ui::Colors::green();
    if (s == QLatin1String("planning")) return ui::Colors::blue();
    if (s == QLatin1String("completed")) return QColor(0x9C, 0x27, 0xB0);
    if (s == QLatin1String("on-hold")) return ui::Colors::orange();
    if (s == QLatin1String("cancelled")) return ui::Colors::red();
    return ui::Colors::grey();
}

QColor difficultyColor(const QString& difficultyLevel) {
    // Difficulty is matched the same way, lowercased first, and unknown or empty levels are grey.
    const QString d = difficultyLevel.toLower();
    if (d == QLatin1String("beginner")) return ui::Colors::green();
    if (d == QLatin1String("intermediate")) return ui::Colors::orange();
    if (d == QLatin1String("advanced")) return ui::Colors::red();
    return ui::Colors::grey();
}

} // namespace projectkit
