#pragma once
// The form in which a signed-in member describes a new maker project: basic
// information, details, budget, needed components, tools and skills, learning
// outcomes and links. On success it shows its confirmation and pops its route
// with the result true; the close button pops it without a result.

#include "core/widgets/projects/project_model.h"
#include "core/widgets/projects/project_service.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;
namespace ui {
class FlowLayout;
}

class CreateProjectScreen : public QWidget {
    Q_OBJECT
public:
    explicit CreateProjectScreen(QWidget* parent = nullptr);

    // State, for tests and the screen's own drawing.
    bool isSubmitting() const { return isSubmitting_; }
    const QList<ProjectComponent>& components() const { return components_; }
    const QStringList& tools() const { return tools_; }
    const QStringList& skills() const { return skills_; }
    const QStringList& learningOutcomes() const { return learningOutcomes_; }

    // The option lists of the four dropdowns, in their order.
    // Bounds of what the form accepts (the projects table holds the same).
    static constexpr qint64 kMaxDurationWeeks = 520;
    static constexpr double kMaxAmount = 1'000'000'000;

    static const QStringList categories;
    static const QStringList difficulties;
    static const QStringList audiences;
    static const QStringList impactAreas;

private:
    // An empty text: valid; otherwise the message shown under the field.
    using Validator = std::function<QString(const QString& text)>;
    struct TextFieldOptions {
        TextFieldOptions(Qt::InputMethodHints keyboardType = Qt::ImhNone, int maxLines = 1, Validator validator = {})
            : keyboardType(keyboardType), maxLines(maxLines), validator(std::move(validator)) {}
        Qt::InputMethodHints keyboardType;
        int maxLines;
        Validator validator;
    };
    struct FieldCheck {
        QWidget* field;
        QLabel* error;
        Validator validator;
    };

    QWidget* _buildSection(const QString& title, const QString& icon, const QColor& color,
                           const QList<QWidget*>& children);
    QWidget* _buildTextField(const QString& label, QWidget* controller, const QString& hint,
                             const TextFieldOptions& options = TextFieldOptions());
    QWidget* _buildDropdown(const QString& label, const QString& value, const QStringList& options,
                            std::function<void(const QString&)> onChanged);
    QWidget* _buildChip(const QString& label, std::function<void()> onDelete);

    void _addItem(const QString& label, QStringList* list);
    void _addComponent();
    QCoro::Task<void> _submitProject();

    // Runs every validator and shows or clears its message; true when all pass.
    bool _validateForm();
    ProjectModel _buildProject(const QString& userId) const;
    void _rebuildLists();
    void _setSubmitting(bool submitting);

    ProjectService projectService;
    QLineEdit* nameController = nullptr;
    QPlainTextEdit* descriptionController = nullptr;
    QLineEdit* durationController = nullptr;
    QLineEdit* budgetController = nullptr;
    QLineEdit* fundingGoalController = nullptr;
    QLineEdit* locationController = nullptr;
    QLineEdit* githubUrlController = nullptr;
    QLineEdit* documentationUrlController = nullptr;
    QString selectedCategory = QStringLiteral("Robotics");
    QString selectedDifficulty = QStringLiteral("Beginner");
    QString selectedAudience = QStringLiteral("Students");
    QString selectedImpactArea = QStringLiteral("Education");
    QList<ProjectComponent> components_;
    QStringList tools_;
    QStringList skills_;
    QStringList learningOutcomes_;
    QList<int> sdgGoals;  // no control fills it
    QStringList tags;     // no control fills it
    bool isSubmitting_ = false;

    QList<FieldCheck> m_checks;
    QVBoxLayout* m_componentList = nullptr;
    ui::FlowLayout* m_toolList = nullptr;
    ui::FlowLayout* m_skillList = nullptr;
    QVBoxLayout* m_outcomeList = nullptr;
    QPushButton* m_submit = nullptr;
    QWidget* m_submitProgress = nullptr;
};
