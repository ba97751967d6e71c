/*
 * Lays out the terms of service and the privacy policy as scrolling documents. LegalDocumentPage
 * builds the frame: a title bar with a back button over a scroll area whose body layout is m_body.
 * Each subclass turns a list of title and body pairs into section widgets with _buildSection, then
 * passes them with a header and a footer to a single addContent call. The support number is read
 * from the settings while the text is built, so a page shows the number that was set when it was
 * constructed.
 */
#include "core/screens/auth/legal_pages.h"

#include "core/screens/auth/legal_consent.h"
#include "platform/ui/page_app_bar.h"

#include <QFrame>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

const QString kOrganisationCity = QStringLiteral("Dar es Salaam, Tanzania");
const QString kBackendPrivacyPage = QStringLiteral("https://supabase.com/privacy");

// The support line of the contact sections; readable without a number too.
QString whatsAppLine() {
    const QString number = supportWhatsAppNumber();
    // Example: a setting of " 123 " is trimmed by supportWhatsAppNumber and gives "WhatsApp: 123".
    return number.isEmpty() ? QStringLiteral("WhatsApp: our support line (ask your programme coordinator for the number)")
                            : QStringLiteral("WhatsApp: ") + number;
}

// The in-sentence form of the same contact, used by the payment and privacy-rights sections; a
// number of 123 gives "our WhatsApp support line (123)".
QString whatsAppReference() {
    const QString number = supportWhatsAppNumber();
    return number.isEmpty() ? QStringLiteral("our WhatsApp support line")
                            : QStringLiteral("our WhatsApp support line (") + number + QStringLiteral(")");
}

// Body text wraps to the page width and can be selected with the mouse, but not edited.
QLabel* textLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

LegalDocumentPage::LegalDocumentPage(const QString& title, QWidget* parent) : QWidget(parent) {
    // The page paints its own background, so whatever lies beneath it does not show through.
    setAutoFillBackground(true);
    auto* bar = new ui::PageAppBar(title, this);
    bar->showBackButton();
    bar->setElevated(false);

    auto* scroll = new QScrollArea(this);
    // A resizable scroll widget keeps the body as wide as the viewport, so the word-wrapped labels
    // reflow when the window changes width.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Created without a parent; setWidget below reparents it into the scroll area, which then owns
    // it.
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("legalBody"));
    // The object-name selector whitens only the body widget itself, not every child.
    content->setStyleSheet(QStringLiteral("QWidget#legalBody { background: white; }"));
    m_body = new QVBoxLayout(content);
    // m_body is the layout that addContent fills. Its 20-pixel spacing separates every item added
    // to it, spacers included.
    m_body->setContentsMargins(24, 24, 24, 24);
    m_body->setSpacing(20);
    scroll->setWidget(content);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    // Stretch factor 1 gives the scroll area all the height the bar does not take.
    layout->addWidget(scroll, 1);
}

QWidget* LegalDocumentPage::_buildHeader(const QString& title) {
    // Parentless, like the results of the other builders; the widget gets its parent when
    // addContent places it in m_body.
    auto* header = new QWidget;
    auto* column = new QVBoxLayout(header);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* heading = new QLabel(title, header);
    heading->setStyleSheet(QStringLiteral("font-size: 26px; font-weight: 700;"));
    column->addWidget(heading);
    // kVersion and kEffectiveDate go through QLatin1String, so they must be plain character
    // strings; each becomes a grey line under the title.
    for (const QString& line : {QStringLiteral("Version ") + QLatin1String(kVersion),
                                QStringLiteral("Effective Date: ") + QLatin1String(kEffectiveDate)}) {
        auto* label = new QLabel(line, header);
        label->setStyleSheet(QStringLiteral("color: #757575;"));
        column->addWidget(label);
    }
    auto* divider = new QFrame(header);
    divider->setFrameShape(QFrame::HLine);
    // An HLine frame draws its line in the foreground colour, which this style sheet sets.
    divider->setStyleSheet(QStringLiteral("color: #E0E0E0;"));
    // With the column's 6-pixel spacing on each side of this spacer, the divider sits 6 + 8 + 6 =
    // 20 pixels below the date line.
    column->addSpacing(8);
    column->addWidget(divider);
    return header;
}

QWidget* LegalDocumentPage::_buildSection(const QString& title, const QString& body) {
    auto* section = new QWidget;
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* heading = new QLabel(title, section);
    heading->setObjectName(QStringLiteral("sectionTitle"));
    heading->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: 700;"));
    column->addWidget(heading);
    // Newlines in the body split it into lines, and the bullets are ordinary characters in the
    // string; textLabel adds wrapping and mouse selection.
    auto* text = textLabel(body, section);
    text->setStyleSheet(QStringLiteral("line-height: 150%; color: #424242;"));
    column->addWidget(text);
    return section;
}

QWidget* LegalDocumentPage::_buildFooter(const QString& text) {
    auto* footer = new QFrame;
    footer->setObjectName(QStringLiteral("legalFooter"));
    // Scoped to the frame's object name, so the grey fill and the rounded corners do not reach the
    // label inside.
    footer->setStyleSheet(QStringLiteral("QFrame#legalFooter { background: #F5F5F5; border-radius: 8px; }"));
    auto* column = new QVBoxLayout(footer);
    column->setContentsMargins(16, 16, 16, 16);
    auto* label = textLabel(text, footer);
    // Centred and italic, which sets the closing statement apart from the numbered sections.
    label->setAlignment(Qt::AlignCenter);
    QFont italic = label->font();
    italic.setItalic(true);
    label->setFont(italic);
    column->addWidget(label);
    return footer;
}

void LegalDocumentPage::addContent(QWidget* header, const QList<QWidget*>& sections, QWidget* footer) {
    // The order is header, then the sections in list order, then the footer. addWidget reparents
    // each parentless widget to the body, which then owns it.
    m_body->addWidget(header);
    for (QWidget* section : sections) m_body->addWidget(section);
    // The 12-pixel spacer sits between two 20-pixel layout gaps, so the footer starts 20 + 12 + 20
    // = 52 pixels below the last section.
    m_body->addSpacing(12);
    m_body->addWidget(footer);
    // The final stretch takes any spare height, so a document shorter than the viewport stays at
    // the top instead of spreading out.
    m_body->addStretch(1);
}

TermsOfServiceScreen::TermsOfServiceScreen(QWidget* parent)
    : LegalDocumentPage(QStringLiteral("Terms of Service"), parent) {
    // Title and body pairs in display order. The numbers are part of the title strings, so
    // inserting a section means renumbering the titles that follow by hand. whatsAppReference and
    // whatsAppLine are called while this list is built.
    const QList<QPair<QString, QString>> sections{
        {"1. Acceptance of Terms",
         "By accessing or using TALLOWYN STEM Makerspace (\"the Platform\"), you agree to be bound by these Terms "
         "of Service. If you do not agree to these terms, please do not use the Platform."},
        {"2. User Accounts",
         "You are responsible for keeping your account credentials confidential. You agree to:\n"
         "• Provide accurate and complete registration information\n"
         "• Keep your password secure\n"
         "• Notify us promptly of any unauthorized access to your account\n"
         "• Accept responsibility for all activity that occurs under your account"},
        {"3. User Roles and Access",
         "The Platform offers the roles Student, Employee, Employer, Management and Community. Each role has "
         "different access and features. You agree to use only the features intended for your role."},
        {"4. Educational Services",
         "The Platform provides:\n"
         "• STEM learning resources\n"
         "• Collaborative tools and workspaces\n"
         "• Project management features\n"
         "• Community engagement opportunities"},
        {"5. Payment Terms (Temporary Notice)",
         "IMPORTANT: Payment processing is still being configured.\n"
         "• No automatic charges will be made\n"
         "• Payment requests are handled manually via " + whatsAppReference() + "\n"
         "• You will be asked for explicit confirmation before any charge\n"
         "• Every transaction is subject to your consent\n"
         "Standard payment terms will apply once automated payments are in operation."},
        {"6. Intellectual Property",
         "All content of the Platform, including text, graphics, logos and software, is the property of TALLOWYN "
         "or its licensors. You may not copy, modify or create derivative works of it, reverse engineer any part "
         "of the Platform, or remove any copyright or proprietary notices."},
        {"7. User Content",
         "You keep ownership of the content you upload. By uploading it, you grant TALLOWYN a limited licence to "
         "store and display that content for the purpose of providing the service."},
        {"8. Prohibited Conduct",
         "You agree not to:\n"
         "• Violate any applicable laws or regulations\n"
         "• Infringe the rights of others\n"
         "• Upload viruses or other malicious code\n"
         "• Harass, abuse or harm other users\n"
         "• Attempt to gain unauthorized access to the Platform or its systems\n"
         "• Use the Platform for unauthorized commercial purposes"},
        {"9. Data Protection",
         "Your personal data is processed in accordance with our Privacy Policy. You warrant that the information "
         "you provide is accurate."},
        {"10. Termination",
         "We may suspend or terminate your account for violations of these terms. On termination, your right to "
         "use the Platform ends immediately."},
        {"11. Disclaimers",
         "The Platform is provided \"AS IS\" without warranties of any kind. We do not guarantee that the service "
         "will be uninterrupted or error-free."},
        {"12. Limitation of Liability",
         "To the fullest extent permitted by law, TALLOWYN shall not be liable for any indirect, incidental, "
         "special or consequential damages arising from your use of the Platform."},
        {"13. Changes to Terms",
         "We may modify these terms at any time. Your continued use of the Platform after changes means that you "
         "accept the modified terms."},
        {"14. Governing Law",
         "These terms are governed by the laws of Tanzania, and disputes fall under the jurisdiction of its "
         "courts."},
        {"15. Contact Information",
         "For questions about these terms, contact us:\n" + whatsAppLine() + "\nLocation: " + kOrganisationCity},
    };
    QList<QWidget*> built;
    // The structured binding unpacks each QPair into title and body, and _buildSection makes one
    // widget per pair, in list order.
    for (const auto& [title, body] : sections) built << _buildSection(title, body);
    // The same title heads both the app bar and the document header.
    addContent(_buildHeader(QStringLiteral("Terms of Service")), built,
               _buildFooter(QStringLiteral("By using TALLOWYN STEM Makerspace, you acknowledge that you have read, "
                                           "understood, and agree to be bound by these Terms of Service.")));
}

PrivacyPolicyScreen::PrivacyPolicyScreen(QWidget* parent)
    : LegalDocumentPage(QStringLiteral("Privacy Policy"), parent) {
    // Built the same way as the terms: the numbers are in the title strings and the contact text
    // is read from the settings while the list is built. The backend privacy page is shown as
    // selectable text, not as a clickable link.
    const QList<QPair<QString, QString>> sections{
        {"1. Introduction",
         "TALLOWYN respects your privacy. This policy explains how we collect, use, disclose and safeguard your "
         "information when you use TALLOWYN STEM Makerspace."},
        {"2. Information We Collect",
         "• Personal information: name, email address, role, encrypted credentials and profile data\n"
         "• Usage data: log data, device information, access times and the features you use\n"
         "• Educational data: learning progress, project submissions and collaboration activity\n"
         "• Payment information: for now collected manually via WhatsApp only"},
        {"3. How We Use Your Information",
         "• To provide and maintain the service\n"
         "• To manage your account\n"
         "• To personalise your learning experience\n"
         "• To communicate with you about the service\n"
         "• To process payments with your explicit consent\n"
         "• To improve the Platform\n"
         "• To ensure security and prevent fraud\n"
         "• To comply with legal obligations and for analytics"},
        {"4. Legal Basis for Processing (GDPR Compliance)",
         "We process your data on the basis of:\n"
         "• Consent: you have agreed to the processing\n"
         "• Contract: processing is needed to provide the service\n"
         "• Legal obligation: processing is required by law\n"
         "• Legitimate interests: improving and securing the Platform"},
        {"5. Data Sharing and Disclosure",
         "We do not sell your personal data. We share it only:\n"
         "• With service providers that help us run the Platform (for example Supabase for our database)\n"
         "• When required by law\n"
         "• In connection with a business transfer\n"
         "• With your consent"},
        {"6. Data Storage and Security",
         "We protect your data with encryption in transit and at rest, regular security assessments, access "
         "controls and secure cloud infrastructure (Supabase). No method of transmission or storage is completely "
         "secure, so we cannot guarantee absolute security."},
        {"7. Data Retention",
         "We keep your data while your account is active. Data of closed accounts is deleted within 90 days unless "
         "the law requires us to keep it longer. Educational records may be kept longer for academic purposes."},
        {"8. Your Privacy Rights",
         "You have the right to:\n"
         "• Access your data\n"
         "• Have inaccurate data rectified\n"
         "• Have your data erased\n"
         "• Restrict processing\n"
         "• Data portability\n"
         "• Object to processing\n"
         "• Withdraw your consent at any time\n"
         "To exercise these rights, contact " + whatsAppReference() + "."},
        {"9. Children's Privacy",
         "Students under 18 may use the Platform. Users under 13 need the consent of a parent or guardian. Parents "
         "may ask for access to, or deletion of, their child's data."},
        {"10. International Data Transfers",
         "Your data may be processed outside Tanzania. Where it is, we apply appropriate safeguards to protect "
         "it."},
        {"11. Cookies and Tracking",
         "We use cookies and similar technologies to keep your session, remember your preferences and measure how "
         "the Platform is used."},
        {"12. Third-Party Services",
         "• Supabase provides our database and authentication; see its privacy policy at " + kBackendPrivacyPage +
             "\n• Payment processors will be added in the future"},
        {"13. Changes to Privacy Policy",
         "We will tell you about changes by email, by a notice on the Platform and by updating the effective date "
         "on this page."},
        {"14. Data Breach Notification",
         "If a data breach affects you, we will notify you within 72 hours and inform the relevant authorities."},
        {"15. Contact Us",
         "For privacy questions, contact us:\n" + whatsAppLine() +
             "\nEmail: [Add your email when available]\nLocation: " + kOrganisationCity},
        {"16. Supervisory Authority",
         "You may lodge a complaint with the Tanzania Data Protection Authority or another local supervisory "
         "authority."},
    };
    QList<QWidget*> built;
    // The same step as on the terms page: one section widget per pair, then a single addContent
    // call.
    for (const auto& [title, body] : sections) built << _buildSection(title, body);
    addContent(_buildHeader(QStringLiteral("Privacy Policy")), built,
               _buildFooter(QStringLiteral("By using TALLOWYN STEM Makerspace, you acknowledge that you have read "
                                           "and understood this Privacy Policy.")));
}
