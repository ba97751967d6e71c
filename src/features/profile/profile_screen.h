#pragma once
// The "Personal Profile" page: the signed-in user's `profiles` row with a
// completion gauge, an edit form with a date-of-birth picker and an avatar
// upload. Offline first: the cached LocalProfile shows at once, the backend
// row replaces it when online, every save goes to the local store, and a save
// made offline (or one that cannot reach the backend) is queued for the sync
// service.

#include "core/models/profile.h"

#include <QCoroTask>
#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QNetworkAccessManager;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QToolButton;
namespace supa {
class SupabaseClient;
}
class ProfileAvatar;
class SavingOverlay;

class ProfileScreen : public QWidget {
    Q_OBJECT
public:
    explicit ProfileScreen(QWidget* parent = nullptr);
    ~ProfileScreen() override;

    // State, for tests and the page's own drawing.
    bool isLoading() const { return isLoading_; }
    bool isEditing() const { return isEditing_; }
    bool isSaving() const { return isSaving_; }
    bool profileExists() const { return profileExists_; }
    double profileCompletion() const { return profileCompletion_; }
    const std::optional<Profile>& profile() const { return profile_; }
    const std::optional<QString>& avatarUrl() const { return avatarUrl_; }
    const std::optional<QDateTime>& dateOfBirth() const { return dateOfBirth_; }
    // The picture shown in the avatar circles (none: the person icon).
    bool showsAvatarPicture() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QCoro::Task<void> _getProfile();
    QCoro::Task<void> _createOrUpdateProfile();
    QCoro::Task<void> _uploadAvatar();
    QCoro::Task<void> _pickDateOfBirth();
    void _enterEditMode();
    void _exitEditMode();
    void _calculateCompletion();
    void _populateControllers(const Profile& profile);
    void _clearControllers();

    QWidget* _buildViewMode();
    QWidget* _buildEditMode();
    QWidget* _buildViewItem(const QString& label, QWidget* controller);
    QWidget* _buildHeaderCard(bool editing);
    void _redraw();
    void _refreshView();
    void _loadAvatarPicture();
    void _showError(const QString& text);
    void _showSuccess(const QString& text);
    QString _currentUserId() const;
    supa::SupabaseClient& _client() const;
    // The row to save, keys in their fixed order, and the cache record made from it.
    base::OrderedJsonObject _buildRow(const QString& userId) const;
    QString _changedFields(const base::OrderedJsonObject& row) const;

    supa::SupabaseClient* client = nullptr;
    std::optional<Profile> profile_;
    bool profileExists_ = false;
    bool isLoading_ = true;
    bool isEditing_ = false;
    bool isSaving_ = false;
    double profileCompletion_ = 0;
    std::optional<QString> avatarUrl_;
    std::optional<QDateTime> dateOfBirth_;

    QLineEdit* fullNameController = nullptr;
    QLineEdit* schoolController = nullptr;
    QLineEdit* roleController = nullptr;
    QLineEdit* emailController = nullptr;
    QLineEdit* dateOfBirthController = nullptr;
    QLineEdit* countryController = nullptr;
    QLineEdit* cityController = nullptr;
    QLineEdit* phoneNumberController = nullptr;
    QPlainTextEdit* skillsInterestsController = nullptr;
    QLineEdit* emergencyContactNameController = nullptr;
    QLineEdit* emergencyContactPhoneController = nullptr;

    QStackedWidget* m_stack = nullptr;
    QWidget* m_viewMode = nullptr;
    QWidget* m_editMode = nullptr;
    SavingOverlay* m_overlay = nullptr;
    QList<ProfileAvatar*> m_avatars;
    QList<QProgressBar*> m_gauges;
    QList<QLabel*> m_gaugeTexts;
    QLabel* m_viewName = nullptr;
    // View rows: the value label and the controller it mirrors.
    QList<QPair<QLabel*, QWidget*>> m_viewValues;
    QNetworkAccessManager* m_network = nullptr;
    int m_pictureGeneration = 0;
};
