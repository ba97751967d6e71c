#pragma once
// The page on which an employer posts a job: title, description, pay rate,
// duration, the skills it needs (in the order chosen) and its place, picked
// by tapping the map. It closes itself after a stored job or on "Cancel".

#include "platform/map/map_view.h"

#include <QCoroTask>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace ui {
class CircularProgressIndicator;
}

class JobRequestScreen : public QWidget {
    Q_OBJECT
public:
    explicit JobRequestScreen(QWidget* parent = nullptr);

    // The highest pay rate a job may offer, in dollars an hour (the jobs
    // table holds the same bound).
    static constexpr double kMaxPayRate = 1'000'000;

    static const QStringList& availableSkills();
    const QStringList& selectedSkills() const { return m_selectedSkills; }
    std::optional<map::LatLng> selectedLocation() const { return m_selectedLocation; }
    bool isSubmitting() const { return m_isSubmitting; }
    map::MapView* mapView() const { return m_map; }

    void _onMapTapped(const map::LatLng& position);
    void _clearLocation();
    QCoro::Task<void> _submitJob();

private:
    // Validates the four text fields and shows their messages; true when all pass.
    bool validate();
    void toggleSkill(const QString& skill);
    void refresh();

    QLineEdit* m_title;
    QPlainTextEdit* m_description;
    QLineEdit* m_payRate;
    QLineEdit* m_duration;
    QLabel* m_titleError;
    QLabel* m_descriptionError;
    QLabel* m_payRateError;
    QLabel* m_durationError;
    QList<QPushButton*> m_skillChips;
    QLabel* m_skillsHint;
    QPushButton* m_clearButton;
    QLabel* m_locationHint;
    QWidget* m_locationBox;
    QLabel* m_locationIcon;
    QLabel* m_locationText;
    map::MapView* m_map;
    QPointer<map::MapView> m_mapController;
    QPushButton* m_createAction;
    ui::CircularProgressIndicator* m_createActionSpinner;
    QPushButton* m_createButton;
    QWidget* m_creatingContent;

    std::optional<map::LatLng> m_selectedLocation;
    QStringList m_selectedSkills;
    bool m_isSubmitting = false;
};
