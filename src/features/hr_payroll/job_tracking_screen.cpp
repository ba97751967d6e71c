/*
 * Shows one job to its employer: a card with title, assignee, status chip and distance chips, a
 * map with the job's pin and, while the job is under way, the employee's live pin, a details grid
 * and, for an assigned job, a contact button floating over the map. The constructor builds the
 * widgets and calls _initializeTracking, which subscribes to the employee's location feed and
 * starts a periodic timer only when tracks() holds. Each new position rebuilds the markers, asks
 * the LocationProvider to compute distance and ETA, and fits the camera; the chips are redrawn
 * from the provider's stored result whenever it signals a change. Job updates pass through
 * applyJob, from a manual reload or a JobProvider change, which swaps the status chip and stops
 * tracking once the job is no longer assigned or in progress.
 */
#include "features/hr_payroll/job_tracking_screen.h"

#include "core/providers/job_provider.h"
#include "core/providers/location_provider.h"
#include "core/services/jobs_supabase_service.h"
#include "features/hr_payroll/jobs_style.h"
#include "platform/base/async.h"
#include "platform/base/number_text.h"
#include "platform/ui/circle_avatar.h"
#include "platform/ui/colors.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/fonts.h"
#include "platform/ui/message_bar.h"
#include "platform/ui/page_app_bar.h"
#include "platform/ui/page_layout.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Every 30 seconds the timer recomputes distance and ETA from the last known position, without
// waiting for a new feed entry.
constexpr int kUpdateIntervalMs = 30000;
// Margin handed to animateToBounds so both pins stay clear of the map's edges.
constexpr double kFitMargin = 100.0;

map::LatLng latLng(const UserLocationData& location) { return {location.latitude, location.longitude}; }

// The background is the chip colour at alpha 30; the fixed size policy keeps each chip at its
// natural width, while refreshChips adds a trailing stretch to take the rest of the row.
QWidget* infoChip(const QString& iconName, const QString& text, const QColor& color) {
    auto* chip = new QFrame;
    chip->setObjectName(QStringLiteral("infoChip"));
    chip->setStyleSheet(QStringLiteral("QFrame#infoChip { background: %1; border-radius: 10px; }")
                            .arg(QColor(color.red(), color.green(), color.blue(), 30).name(QColor::HexArgb)));
    auto* row = new QHBoxLayout(chip);
    row->setContentsMargins(10, 5, 12, 5);
    row->setSpacing(5);
    row->addWidget(hr::icon(iconName, color, 16));
    QLabel* text_ = hr::label(text, 12, true, color);
    text_->setObjectName(QStringLiteral("infoChipText"));
    row->addWidget(text_);
    chip->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return chip;
}

// The value label carries its caption in the "detail" property, so a value can be matched to its
// row through that property.
QWidget* detailRow(const QString& label, const QString& value, const QString& iconName) {
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(10);
    h->addWidget(hr::icon(iconName, ui::Colors::grey(), 20), 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(1);
    column->addWidget(hr::label(label, 12, false, ui::Colors::grey()));
    QLabel* v = hr::label(value, 14, true, {}, nullptr, true);
    v->setObjectName(QStringLiteral("detailValue"));
    v->setProperty("detail", label);
    column->addWidget(v);
    h->addLayout(column, 1);
    return row;
}

} // namespace

JobTrackingScreen::JobTrackingScreen(const Job& job, QWidget* parent) : QWidget(parent), m_job(job) {
    setObjectName(QStringLiteral("jobTrackingScreen"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("QWidget#jobTrackingScreen { background: #F5F5F5; }"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_appBar = new ui::PageAppBar(job.title, this);
    QToolButton* refresh =
        m_appBar->addIconButton(QStringLiteral("refresh"), QStringLiteral("Refresh"), QStringLiteral("refreshButton"));
    // Starts a backend reload, whose result arrives later through applyJob, and at once redraws
    // markers, distance and camera from the last known employee position, if there is one.
    connect(refresh, &QToolButton::clicked, this, [this] {
        base::startDetached(reloadJob());
        if (m_employeeLocation) _updateMapAndRoute();
    });
    column->addWidget(m_appBar);

    auto* body = new QVBoxLayout;
    body->setContentsMargins(12, 12, 12, 12);
    body->setSpacing(12);
    column->addLayout(body, 1);

    // The job card.
    QFrame* jobCard = hr::card(this);
    auto* jc = new QVBoxLayout(jobCard);
    jc->setContentsMargins(16, 14, 16, 14);
    jc->setSpacing(6);
    auto* top = new QHBoxLayout;
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    QLabel* title = hr::label(job.title, 18, true, {}, nullptr, true);
    title->setObjectName(QStringLiteral("jobTitle"));
    names->addWidget(title);
    names->addWidget(hr::label(job.employeeName.value_or(QStringLiteral("Unassigned")), 14, false, ui::Colors::grey()));
    top->addLayout(names, 1);
    // applyJob replaces this chip in the layout when the status changes, so m_statusChip must
    // always point at the chip currently shown.
    m_statusChip = hr::chip(hr::statusChipText(job.status), hr::statusColor(job.status));
    top->addWidget(m_statusChip, 0, Qt::AlignTop);
    jc->addLayout(top);
    jc->addWidget(hr::label(job.description, 14, false, QColor(0x42, 0x42, 0x42), nullptr, true));
    // Emptied and refilled by refreshChips on every update.
    m_chipRow = new QWidget(jobCard);
    m_chipLayout = new QHBoxLayout(m_chipRow);
    m_chipLayout->setContentsMargins(0, 4, 0, 0);
    m_chipLayout->setSpacing(8);
    jc->addWidget(m_chipRow);
    body->addWidget(jobCard);

    // The map.
    auto* mapFrame = m_mapFrame = new QFrame(this);
    mapFrame->setObjectName(QStringLiteral("mapFrame"));
    mapFrame->setStyleSheet(QStringLiteral("QFrame#mapFrame { border: 1px solid #E0E0E0; border-radius: 12px; background: white; }"));
    auto* mf = new QVBoxLayout(mapFrame);
    mf->setContentsMargins(1, 1, 1, 1);
    // The camera starts centred on the job's location at zoom 14.
    m_map = new map::MapView({latLng(job.jobLocation), 14}, mapFrame);
    m_map->setMyLocationEnabled(true);
    m_map->setTrafficEnabled(true);
    m_map->setMinimumHeight(220);
    mf->addWidget(m_map);
    body->addWidget(mapFrame, 1);
    // If the employee's pin arrived before the map was ready, _fitMapToMarkers returned early, so
    // the fit runs here once the controller exists.
    connect(m_map, &map::MapView::mapReady, this, [this](map::MapView* controller) {
        m_mapController = controller;
        if (m_markers.size() >= 2) _fitMapToMarkers();
    });

    // The details card.
    QFrame* details = hr::card(this);
    auto* grid = new QGridLayout(details);
    grid->setContentsMargins(16, 14, 16, 14);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(10);
    grid->addWidget(hr::label(QStringLiteral("Job Details"), 16, true), 0, 0, 1, 2);
    // Pay and duration share row 1, skills spans both columns of row 2, and row 3 holds Created
    // plus Assigned only when assignedAt is set.
    grid->addWidget(detailRow(QStringLiteral("Pay Rate"), hr::payRateText(job.payRate), QStringLiteral("attach_money")), 1, 0);
    grid->addWidget(detailRow(QStringLiteral("Duration"),
                              base::fixedText(job.estimatedDuration, 1) + QStringLiteral(" hrs"),
                              QStringLiteral("schedule")),
                    1, 1);
    grid->addWidget(detailRow(QStringLiteral("Skills Required"), job.requiredSkills.join(QStringLiteral(", ")),
                              QStringLiteral("build")),
                    2, 0, 1, 2);
    grid->addWidget(detailRow(QStringLiteral("Created"), _formatDateTime(job.createdAt), QStringLiteral("event")), 3, 0);
    if (job.assignedAt)
        grid->addWidget(detailRow(QStringLiteral("Assigned"), _formatDateTime(*job.assignedAt),
                                  QStringLiteral("assignment_ind")),
                        3, 1);
    body->addWidget(details);

    // Only for a job with an employee that is past pending. The button is a child of the screen
    // outside any layout, so placeContactButton positions it by hand, and the event filter on the
    // map frame repositions it when the frame moves or resizes.
    if (job.employeeId && job.status != JobStatus::pending) {
        m_contactButton = hr::raisedButton(QStringLiteral("Contact Employee"), hr::brandColor(), this);
        m_contactButton->setObjectName(QStringLiteral("contactEmployeeButton"));
        m_contactButton->setIcon(ui::materialIcon(QStringLiteral("phone"), Qt::white, 18));
        m_contactButton->setStyleSheet(m_contactButton->styleSheet() +
                                       QStringLiteral("QPushButton { border-radius: 20px; padding: 11px 20px; }"));
        m_contactButton->adjustSize();
        connect(m_contactButton, &QPushButton::clicked, this, &JobTrackingScreen::_showEmployeeContact);
        m_mapFrame->installEventFilter(this);
    }

    // The chips drawn here are redrawn from showEvent once the LocationProvider is found.
    _initializeTracking();
    refreshChips();
}

// Stops the location feed and the timer before the screen goes away.
JobTrackingScreen::~JobTrackingScreen() { release(); }

// True only for a non-empty employee id and a status of assigned or in progress.
bool JobTrackingScreen::tracks() const {
    // The backend shows an employer the position only while the job is under way.
    return m_job.employeeId && !m_job.employeeId->isEmpty() &&
           (m_job.status == JobStatus::assigned || m_job.status == JobStatus::inProgress);
}

// Cancels the subscription before dropping it, and stops the timer before deleting it; both
// pointers are then cleared, so a second call, as from applyJob and then the destructor, does
// nothing.
void JobTrackingScreen::release() {
    if (m_locationSubscription) {
        m_locationSubscription->cancel();
        m_locationSubscription.reset();
    }
    if (m_updateTimer) {
        m_updateTimer->stop();
        delete m_updateTimer;
        m_updateTimer = nullptr;
    }
}

// m_providerConnected is set only when a LocationProvider is found, so a show without one tries
// again on the next show.
void JobTrackingScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!m_providerConnected) {
        if (LocationProvider* provider = LocationProvider::of(this)) {
            m_providerConnected = true;
            connect(provider, &LocationProvider::changed, this, &JobTrackingScreen::refreshChips);
            refreshChips();
        }
        // The job's steps reach the screen through the lists the dashboards load.
        if (JobProvider* jobs = JobProvider::of(this)) {
            // The lambda reads the provider through this guard and returns if the provider has
            // been destroyed; the connection ends with this screen as its context.
            QPointer<JobProvider> source(jobs);
            connect(jobs, &JobProvider::changed, this, [this, source] {
                if (!source) return;
                // Checks the active job and then the employer's job list; applyJob also ignores
                // any job with another id.
                if (source->activeJob() && source->activeJob()->id == m_job.id) applyJob(*source->activeJob());
                for (const Job& job : source->employerJobs())
                    if (job.id == m_job.id) applyJob(job);
            });
        }
    }
    // Placed on every show because the map frame's geometry is only final once laid out.
    placeContactButton();
}

void JobTrackingScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeContactButton();
}

bool JobTrackingScreen::eventFilter(QObject* watched, QEvent* event) {
    // Never consumes the event; it only repositions the button as the map frame moves or resizes.
    if (watched == m_mapFrame && (event->type() == QEvent::Resize || event->type() == QEvent::Move)) placeContactButton();
    return QWidget::eventFilter(watched, event);
}

void JobTrackingScreen::placeContactButton() {
    if (!m_contactButton) return;
    // Floating over the map's lower right corner.
    m_contactButton->adjustSize();
    m_contactButton->setFixedHeight(40);
    const QRect map = m_mapFrame->geometry();
    m_contactButton->move(map.right() - m_contactButton->width() - 16, map.bottom() - m_contactButton->height() - 16);
    // Raised so it draws above the map, which is a sibling widget.
    m_contactButton->raise();
}

void JobTrackingScreen::applyJob(const Job& job) {
    // Guards against a job with another id, which would otherwise overwrite m_job.
    if (job.id != m_job.id) return;
    const bool statusChanged = job.status != m_job.status;
    m_job = job;
    if (statusChanged) {
        QLabel* chip = hr::chip(hr::statusChipText(job.status), hr::statusColor(job.status));
        m_statusChip->hide();
        // replaceWidget returns the layout item that held the old chip; that item is deleted here,
        // while the old chip, already hidden, is deleted later through deleteLater.
        delete m_statusChip->parentWidget()->layout()->replaceWidget(m_statusChip, chip);
        m_statusChip->deleteLater();
        m_statusChip = chip;
        chip->show();
    }
    // A finished job shows no live position any more.
    if (!tracks()) release();
    refreshChips();
}

QCoro::Task<void> JobTrackingScreen::reloadJob() {
    QPointer<JobTrackingScreen> self(this);
    // The guard below is needed because the screen may be destroyed while this fetch is awaited;
    // an empty result means the fetch failed.
    const std::optional<Job> stored = co_await jobs::SupabaseService::instance().getJob(m_job.id);
    if (!self) co_return;
    if (!stored) {
        ui::showErrorBar(this, QStringLiteral("Failed to refresh the job. Please try again."));
        co_return;
    }
    applyJob(*stored);
}

void JobTrackingScreen::_initializeTracking() {
    // Feed and timer only for a job under way; markers are always set so the job's pin shows
    // either way.
    if (tracks()) {
        _subscribeToEmployeeLocation();
        _startPeriodicUpdates();
    }
    _setupMarkers();
}

void JobTrackingScreen::_subscribeToEmployeeLocation() {
    try {
        m_locationSubscription = jobs::SupabaseService::instance().subscribeToEmployeeLocation(*m_job.employeeId);
    } catch (const std::exception&) {
        // If the service throws, the screen keeps no feed; the timer may still run but finds no
        // position to use.
        return;  // no backend client: nothing to follow
    }
    connect(m_locationSubscription.get(), &jobs::EmployeeLocationFeed::locationsChanged, this,
            [this](const QList<UserLocationData>& locations) {
                // The first entry of each non-empty update becomes the employee's position; an
                // empty update keeps the last one.
                if (locations.isEmpty()) return;
                m_employeeLocation = locations.first();
                _updateMapAndRoute();
            });
}

void JobTrackingScreen::_startPeriodicUpdates() {
    m_updateTimer = new QTimer(this);
    m_updateTimer->setObjectName(QStringLiteral("trackingUpdateTimer"));
    m_updateTimer->setInterval(kUpdateIntervalMs);
    connect(m_updateTimer, &QTimer::timeout, this, [this] {
        if (m_employeeLocation) _calculateDistanceAndETA();
    });
    m_updateTimer->start();
}

void JobTrackingScreen::_setupMarkers() {
    QList<map::Marker> markers;
    // The job's pin is always first; the employee's pin is added only when a position is known.
    // m_markers is kept for the bounds and for the fit in the mapReady handler.
    markers.append({QStringLiteral("job_location"), latLng(m_job.jobLocation), 0.0, QStringLiteral("Job Location"),
                    m_job.title});
    if (m_employeeLocation)
        markers.append({QStringLiteral("employee_location"), latLng(*m_employeeLocation), 240.0,
                        QStringLiteral("Employee Location"), m_job.employeeName.value_or(QStringLiteral("Employee"))});
    m_markers = markers;
    m_map->setMarkers(m_markers);
}

void JobTrackingScreen::_updateMapAndRoute() {
    // Markers come first so the fit below sees the employee's pin in m_markers.
    _setupMarkers();
    _calculateDistanceAndETA();
    _fitMapToMarkers();
}

void JobTrackingScreen::_calculateDistanceAndETA() {
    if (!m_employeeLocation) return;
    LocationProvider* provider = LocationProvider::of(this);
    if (!provider) return;
    // The provider computes and stores the result; refreshChips reads it back when the provider
    // signals a change, connected in showEvent.
    base::startDetached(provider->calculateDistanceAndETA(m_job.id, *m_employeeLocation, m_job.jobLocation));
}

void JobTrackingScreen::_fitMapToMarkers() {
    // Needs a ready map and both pins; with only the job's pin the camera stays where it is.
    if (!m_mapController || m_markers.size() < 2) return;
    m_mapController->animateToBounds(_calculateBounds(m_markers), kFitMargin);
}

// Takes the minimum and maximum latitude and longitude over all pins: pins at (1, 5) and (3, 2)
// give southwest (1, 2) and northeast (3, 5). An empty list returns default-constructed bounds.
map::LatLngBounds JobTrackingScreen::_calculateBounds(const QList<map::Marker>& markers) {
    map::LatLngBounds bounds;
    if (markers.isEmpty()) return bounds;
    bounds.southwest = bounds.northeast = markers.first().position;
    for (const map::Marker& m : markers) {
        bounds.southwest.latitude = std::min(bounds.southwest.latitude, m.position.latitude);
        bounds.southwest.longitude = std::min(bounds.southwest.longitude, m.position.longitude);
        bounds.northeast.latitude = std::max(bounds.northeast.latitude, m.position.latitude);
        bounds.northeast.longitude = std::max(bounds.northeast.longitude, m.position.longitude);
    }
    return bounds;
}

QString JobTrackingScreen::_formatDateTime(const QDateTime& time) { return hr::formatAge(time); }

QString JobTrackingScreen::_formatTime(const QDateTime& time) { return hr::formatClock(time); }

void JobTrackingScreen::refreshChips() {
    // Rebuilt from scratch on each call, so chips never pile up across updates.
    ui::clearLayout(m_chipLayout);
    LocationProvider* provider = LocationProvider::of(this);
    const std::optional<jobs::DistanceAndEta> result =
        provider ? provider->distanceAndEta(m_job.id) : std::optional<jobs::DistanceAndEta>();
    if (!result) {
        // Without a result, one grey chip says "Waiting for assignment" when no employee is set or
        // the job is pending, and "Calculating..." otherwise.
        const bool waiting = !m_job.employeeId || m_job.employeeId->isEmpty() || m_job.status == JobStatus::pending;
        m_chipLayout->addWidget(waiting ? infoChip(QStringLiteral("person_search"), QStringLiteral("Waiting for assignment"),
                                                   ui::Colors::grey())
                                        : infoChip(QStringLiteral("location_searching"), QStringLiteral("Calculating..."),
                                                   ui::Colors::grey()));
    } else {
        // The distance is divided by 1000 and shown with one decimal, so 12345 reads "12.3 km";
        // the duration is shown as a whole number of minutes.
        m_chipLayout->addWidget(infoChip(QStringLiteral("straighten"),
                                         base::fixedText(result->distance / 1000.0, 1) + QStringLiteral(" km"),
                                         ui::Colors::blue()));
        m_chipLayout->addWidget(
            infoChip(QStringLiteral("schedule"), QString::number(result->duration) + QStringLiteral(" min"),
                     ui::Colors::orange()));
        m_chipLayout->addWidget(infoChip(QStringLiteral("access_time"),
                                         QStringLiteral("ETA: ") + _formatTime(result->eta), ui::Colors::green()));
    }
    m_chipLayout->addStretch(1);
    hr::showItems(m_chipLayout);
}

void JobTrackingScreen::_showEmployeeContact() {
    const QString name = m_job.employeeName.value_or(QString());
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 20, 24, 24);
    column->setSpacing(10);
    auto* avatar = new ui::CircleAvatar(32, content);
    // The avatar shows the name's first letter in upper case, or "E" when there is no name.
    avatar->setLetters(name.isEmpty() ? QStringLiteral("E") : name.left(1).toUpper());
    avatar->setBackground(hr::brandColor());
    column->addWidget(avatar, 0, Qt::AlignHCenter);
    QLabel* nameLabel = hr::label(name.isEmpty() ? QStringLiteral("Employee") : name, 18, true);
    nameLabel->setAlignment(Qt::AlignCenter);
    column->addWidget(nameLabel);
    QLabel* assigned = hr::label(QStringLiteral("Assigned to: ") + m_job.title, 14, false, ui::Colors::grey(), nullptr, true);
    assigned->setAlignment(Qt::AlignCenter);
    column->addWidget(assigned);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    QPushButton* call = hr::raisedButton(QStringLiteral("Call"), ui::Colors::green(), content);
    call->setIcon(ui::materialIcon(QStringLiteral("phone"), Qt::white, 18));
    QPushButton* message = hr::raisedButton(QStringLiteral("Message"), ui::Colors::blue(), content);
    message->setIcon(ui::materialIcon(QStringLiteral("message"), Qt::white, 18));
    buttons->addWidget(call, 1);
    buttons->addWidget(message, 1);
    column->addLayout(buttons);
    // Each button closes the sheet with its own result string, which the coroutine below compares
    // against.
    connect(call, &QPushButton::clicked, content, [call] { ui::closeDialog(call, QStringLiteral("call")); });
    connect(message, &QPushButton::clicked, content, [message] { ui::closeDialog(message, QStringLiteral("message")); });
    QPointer<JobTrackingScreen> self(this);
    // The screen pointer and sheet are passed as parameters rather than captures because they must
    // live in the coroutine frame: captures would die with the temporary lambda when the coroutine
    // first suspends. After the sheet closes, the screen is checked before showing any message.
    base::startDetached([](QPointer<JobTrackingScreen> screen, QWidget* sheet) -> QCoro::Task<void> {
        const QVariant choice = co_await ui::showModalBottomSheet(screen, sheet);
        if (!screen) co_return;
        if (choice.toString() == QLatin1String("call"))
            ui::showMessageBar(screen, QStringLiteral("Call functionality would be implemented here"));
        else if (choice.toString() == QLatin1String("message"))
            ui::showMessageBar(screen, QStringLiteral("Message functionality would be implemented here"));
    }(self, content));
}
