#include "features/social_feed/feed/social_style.h"

#include "platform/ui/fonts.h"
#include "platform/ui/progress_indicator.h"

#include <QDialog>
#include <QPointer>
#include <QVBoxLayout>

#include <QLabel>
#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QToolButton>

namespace social {

QFont inter(int px, QFont::Weight weight) {
    QFont f(QStringLiteral("Inter"));
    f.setPixelSize(px);
    f.setWeight(weight);
    return f;
}

QString css(const QColor& c) {
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

QLabel* text(const QString& t, int px, QFont::Weight weight, const QColor& color, QWidget* parent) {
    auto* label = new QLabel(t, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(inter(px, weight));
    // A palette, not a style sheet: lists build many of these.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

QLabel* icon(const QString& name, const QColor& color, int px, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setPixmap(ui::materialIcon(name, color, px).pixmap(px, px));
    label->setFixedSize(px, px);
    label->setObjectName(QStringLiteral("icon:") + name);
    return label;
}

QToolButton* iconButton(const QString& name, const QColor& color, int px, const QString& accessibleName, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setIcon(ui::materialIcon(name, color, px));
    button->setIconSize(QSize(px, px));
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setAccessibleName(accessibleName);
    button->setToolTip(accessibleName);
    button->setObjectName(QStringLiteral("iconButton"));
    return button;
}

void paintBackground(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, color);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

void bindDocument(QPlainTextEdit* edit, QTextDocument* document) {
    if (!qobject_cast<QPlainTextDocumentLayout*>(document->documentLayout()))
        document->setDocumentLayout(new QPlainTextDocumentLayout(document));
    edit->setDocument(document);
}

class ProgressDialog::Dialog : public QDialog {
public:
    using QDialog::QDialog;
    void reject() override {}   // Escape and the close button do nothing
};

ProgressDialog::ProgressDialog(QWidget* parent, const QString& text)
    : m_dialog(new Dialog(parent ? parent->window() : nullptr, Qt::Dialog | Qt::FramelessWindowHint)) {
    QDialog* dialog = m_dialog;
    dialog->setObjectName(QStringLiteral("progressDialog"));
    dialog->setAttribute(Qt::WA_TranslucentBackground);
    dialog->setWindowModality(Qt::WindowModal);
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(16);
    auto* spinner = new ui::CircularProgressIndicator(dialog, 44);
    spinner->setColor(Qt::white);
    layout->addWidget(spinner, 0, Qt::AlignCenter);
    if (!text.isEmpty()) layout->addWidget(social::text(text, 15, QFont::Medium, Qt::white, dialog), 0, Qt::AlignCenter);
    dialog->setStyleSheet(QStringLiteral("QDialog#progressDialog { background: rgba(0,0,0,150); border-radius: 16px; }"));
    dialog->setAttribute(Qt::WA_StyledBackground, true);
    dialog->adjustSize();
    if (QWidget* w = dialog->parentWidget())
        dialog->move(w->mapToGlobal(w->rect().center()) - QPoint(dialog->width() / 2, dialog->height() / 2));
    dialog->show();
}

ProgressDialog::~ProgressDialog() { close(); }

void ProgressDialog::close() {
    if (!m_dialog) return;
    QDialog* dialog = m_dialog;
    m_dialog = nullptr;
    dialog->hide();
    dialog->deleteLater();
}

QWidget* ProgressDialog::widget() const { return m_dialog; }

} // namespace social
