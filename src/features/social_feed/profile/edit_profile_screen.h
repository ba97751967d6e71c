/*
 * Declares the profile form: the static validators turn one field's text into an error message,
 * and each instance holds the profile it was given, the choices made in the combo boxes and the
 * check box, and one Field record per validated input so that a message can be shown beside that
 * input. _submitForm is a coroutine, and isSaving() lets callers see whether a save is under way.
 */
#pragma once
// The form that creates the signed-in member's social profile or edits the
// one they have: biography, profession, gender, contact details, website,
// three social handles, account category and privacy. Validation runs on
// submit; a successful save closes the page with the result true.

#include "features/social_feed/data/api_service.h"
#include "features/social_feed/data/user_profile.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
namespace ui {
class CircularProgressIndicator;
}

class EditProfileScreen : public QWidget {
    Q_OBJECT
public:
    // `profile` is empty when there is nothing to edit; `isNewProfile` says whether the form
    // creates a profile rather than edits one.
    EditProfileScreen(std::optional<UserProfile> profile, bool isNewProfile, QWidget* parent = nullptr);
    ~EditProfileScreen() override;

    static constexpr int kBioLimit = 500;

    // The form's rules: the message a field's text gets, or "" when it passes.
    static QString validateBio(const QString& text);
    static QString validatePhone(const QString& text);
    static QString validateWebsite(const QString& text);
    static QString validateHandle(const QString& network, const QString& text);

    bool isSaving() const { return isSaving_; }
    bool isPrivate() const { return isPrivate_; }
    const std::optional<QString>& gender() const { return gender_; }
    const std::optional<QString>& category() const { return category_; }

    // Runs as a coroutine, so a caller starts it and lets it finish across its awaits rather than
    // getting a result back.
    QCoro::Task<void> _submitForm();

private:
    // Groups what one validated input needs: the container around it, the editing widget itself
    // and the label that carries its error text. All three stay null until the field is built.
    struct Field {
        QWidget* box = nullptr;
        QWidget* input = nullptr;
        QLabel* error = nullptr;
    };

    void _initializeControllers();
    bool _validateForm();
    QLabel* _buildSectionTitle(const QString& title);
    Field _buildField(const QString& name, const QString& label, const QString& hint, QWidget* input,
                      const QIcon& icon = {});
    void _redraw();

    std::optional<UserProfile> profile;
    bool isNewProfile;
    ApiService apiService;
    // Empty until a choice is made; the offered choices are the fixed genderOptions and
    // categoryOptions lists.
    std::optional<QString> gender_;
    std::optional<QString> category_;
    bool isPrivate_ = false;
    bool isSaving_ = false;
    const QStringList genderOptions{QStringLiteral("Male"), QStringLiteral("Female"), QStringLiteral("Other"),
                                    QStringLiteral("Prefer not to say")};
    const QStringList categoryOptions{QStringLiteral("Personal"), QStringLiteral("Business"), QStringLiteral("Creator"),
                                      QStringLiteral("Public Figure")};

    QPlainTextEdit* _bioController = nullptr;
    QLineEdit* _professionController = nullptr;
    QLineEdit* _locationController = nullptr;
    QLineEdit* _phoneController = nullptr;
    QLineEdit* _websiteController = nullptr;
    QLineEdit* _instagramController = nullptr;
    QLineEdit* _twitterController = nullptr;
    QLineEdit* _linkedinController = nullptr;
    QComboBox* m_gender = nullptr;
    QComboBox* m_category = nullptr;
    QCheckBox* m_private = nullptr;
    QLabel* m_bioCounter = nullptr;
    QString m_lastBio;
    Field m_bioField;
    Field m_phoneField;
    Field m_websiteField;
    Field m_instagramField;
    Field m_twitterField;
    Field m_linkedinField;
    QPushButton* m_submit = nullptr;
    ui::CircularProgressIndicator* m_spinner = nullptr;
};
