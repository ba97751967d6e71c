#pragma once
// The terms of service and the privacy policy, version 1.0.0, as pages pushed
// over the sign-up screen. Both share one layout: app bar, header, numbered
// sections, footer.

#include <QWidget>

class QVBoxLayout;

class LegalDocumentPage : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kVersion = "1.0.0";
    static constexpr const char* kEffectiveDate = "November 23, 2025";

protected:
    LegalDocumentPage(const QString& title, QWidget* parent);

    QWidget* _buildHeader(const QString& title);
    QWidget* _buildSection(const QString& title, const QString& body);
    QWidget* _buildFooter(const QString& text);

    // Lays out the whole body: header, sections, footer.
    void addContent(QWidget* header, const QList<QWidget*>& sections, QWidget* footer);

private:
    QVBoxLayout* m_body;
};

class TermsOfServiceScreen : public LegalDocumentPage {
    Q_OBJECT
public:
    explicit TermsOfServiceScreen(QWidget* parent = nullptr);
};

class PrivacyPolicyScreen : public LegalDocumentPage {
    Q_OBJECT
public:
    explicit PrivacyPolicyScreen(QWidget* parent = nullptr);
};
