/*
 * Builds the two consent widgets of the sign-up page and the support number they quote. Both
 * widgets keep what they show in m_value and let compactBox undo every tap, so a box changes only
 * when the owner answers onChanged by calling setValue. The terms widget sends its two rich-text
 * links to optional callbacks. The payment widget puts its box beside a heading and a plain-text
 * notice that embeds the number read from the settings when the widget is built.
 */
#include "core/screens/auth/legal_consent.h"

#include "flavour/app_settings.h"
#include "flavour/flavor_config.h"
#include "platform/ui/fonts.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// Uses the theme's primary colour, or the fallback green when FlavorConfig::instance() throws a
// std::exception.
QColor primaryColour() {
    try {
        return FlavorConfig::instance().theme->primary;
    } catch (const std::exception&) {
        return ui::Colors::green();
    }
}

// A check box that reports a tap without changing what it shows: the owner
// decides and passes the new value back.
QCheckBox* compactBox(QWidget* parent, bool* shown, std::function<void(std::optional<bool>)>* onChanged) {
    auto* box = new QCheckBox(parent);
    box->setCursor(Qt::PointingHandCursor);
    box->setFixedSize(box->sizeHint());
    // onChanged runs first, so an owner that calls setValue has already updated *shown before the
    // box is reset to it. Example: ticking an unticked box sends true; if the owner calls
    // setValue(true) the box stays ticked, otherwise it drops back to unticked. *onChanged is read
    // at click time, so a callback assigned after construction still runs.
    QObject::connect(box, &QCheckBox::clicked, parent, [box, shown, onChanged](bool checked) {
        if (*onChanged) (*onChanged)(checked ? std::optional<bool>(true) : std::nullopt);
        const QSignalBlocker block(box);
        box->setChecked(*shown);
    });
    return box;
}

} // namespace

QString supportWhatsAppNumber() {
    // Trimmed, so a value made only of spaces counts as unset.
    return AppSettings::value(Setting::supportWhatsAppNumber).trimmed();
}

LegalCheckboxWidget::LegalCheckboxWidget(QWidget* parent) : QWidget(parent) {
    m_box = compactBox(this, &m_value, &onChanged);
    // The hrefs are the keys "terms" and "privacy" that the linkActivated handler matches, not
    // addresses; %2 gives both links the theme colour.
    const QString link = QStringLiteral("<a href=\"%1\" style=\"color:%2; text-decoration: underline;\">%3</a>");
    const QString colour = primaryColour().name();
    m_text = new QLabel(QStringLiteral("I agree to the ") + link.arg("terms", colour, "Terms of Service") +
                            QStringLiteral(" and ") + link.arg("privacy", colour, "Privacy Policy") +
                            QStringLiteral(" *"),
                        this);
    m_text->setTextFormat(Qt::RichText);
    m_text->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    m_text->setWordWrap(true);
    connect(m_text, &QLabel::linkActivated, this, [this](const QString& target) {
        // Each callback is optional, and a target other than the two keys is ignored.
        if (target == QLatin1String("terms") && onTermsTap) onTermsTap();
        if (target == QLatin1String("privacy") && onPrivacyTap) onPrivacyTap();
    });

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(m_box, 0, Qt::AlignTop);
    row->addWidget(m_text, 1);
}

void LegalCheckboxWidget::setValue(bool value) {
    m_value = value;
    // Blocks the box's signals while it is set, so a programmatic update raises no toggled or
    // stateChanged.
    const QSignalBlocker block(m_box);
    m_box->setChecked(value);
}

QString PaymentConsentWidget::noticeText() {
    const QString number = supportWhatsAppNumber();
    // Without a configured number the sentence still reads as a whole.
    const QString contact = number.isEmpty() ? QStringLiteral("via WhatsApp")
                                             : QStringLiteral("via WhatsApp (") + number + QStringLiteral(")");
    return QStringLiteral("Payment processing is currently being set up. By checking this box, you acknowledge "
                          "that you will be contacted ") +
           contact +
           QStringLiteral(" before any payment is processed. No charges will be made without your explicit "
                          "confirmation. *");
}

PaymentConsentWidget::PaymentConsentWidget(QWidget* parent) : QWidget(parent) {
    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("paymentNotice"));
    // The object-name selector styles only this frame, and the second rule keeps the labels inside
    // it transparent and borderless.
    frame->setStyleSheet(QStringLiteral(
        "QFrame#paymentNotice { background: #FFF8E1; border: 1px solid #FFC107; border-radius: 8px; }"
        "QFrame#paymentNotice QLabel { background: transparent; border: none; }"));
    m_box = compactBox(frame, &m_value, &onChanged);

    auto* icon = new QLabel(frame);
    icon->setPixmap(ui::materialIcon(QStringLiteral("info"), QColor(0xFF, 0x8F, 0x00), 18).pixmap(18, 18));
    auto* heading = new QLabel(QStringLiteral("Payment Notice"), frame);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    auto* headingRow = new QHBoxLayout;
    headingRow->setSpacing(6);
    headingRow->addWidget(icon);
    headingRow->addWidget(heading, 1);

    auto* text = new QLabel(noticeText(), frame);
    // Plain text, so the configured number is shown as typed and never read as markup.
    text->setTextFormat(Qt::PlainText);
    text->setObjectName(QStringLiteral("paymentNoticeText"));
    text->setWordWrap(true);
    QFont small = text->font();
    // Scales the label's default size by 0.9; a 10-point font becomes 9 points.
    small.setPointSizeF(small.pointSizeF() * 0.9);
    text->setFont(small);

    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    column->addLayout(headingRow);
    column->addWidget(text);

    auto* row = new QHBoxLayout(frame);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(8);
    row->addWidget(m_box, 0, Qt::AlignTop);
    row->addLayout(column, 1);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame);
}

void PaymentConsentWidget::setValue(bool value) {
    m_value = value;
    const QSignalBlocker block(m_box);
    m_box->setChecked(value);
}
