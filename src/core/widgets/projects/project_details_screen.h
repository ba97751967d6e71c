#pragma once
// One maker project in full, as it was handed over (the page never reloads
// it), and the dialog in which the signed-in user records a donation. The
// amount, message and anonymous choice belong to the page: they keep their
// values between openings of the dialog while the page is open.

#include "core/widgets/projects/project_model.h"
#include "core/widgets/projects/project_service.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

class QCheckBox;
class QDialog;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class ProjectDetailsScreen : public QWidget {
    Q_OBJECT
public:
    explicit ProjectDetailsScreen(ProjectModel project, QWidget* parent = nullptr);

    const ProjectModel& project() const { return project_; }
    bool isProcessing() const { return isProcessing_; }
    bool isAnonymous() const { return isAnonymous_; }
    // The donation dialog while it is shown, else null.
    QDialog* donationDialog() const;

    // "$" and `amount` rounded to a whole number, without separators.
    static QString wholeDollars(double amount);
    // `fundingPercentage` with one decimal and "%".
    static QString percentText(double percentage);

private:
    QWidget* _buildDetailRow(const QString& icon, const QString& label, const QString& value);
    QWidget* _buildFundingCard();
    void _showDonationDialog();
    QCoro::Task<void> _processDonation();
    void _setProcessing(bool processing);

    ProjectModel project_;
    ProjectService projectService;
    // Owned by the dialog's content, which the page keeps between openings.
    QLineEdit* amountController = nullptr;
    QPlainTextEdit* messageController = nullptr;
    bool isAnonymous_ = false;
    bool isProcessing_ = false;

    QPointer<QDialog> m_dialog;
    QCheckBox* m_anonymousBox = nullptr;
    QPushButton* m_donateButton = nullptr;
    QWidget* m_donateProgress = nullptr;
};
