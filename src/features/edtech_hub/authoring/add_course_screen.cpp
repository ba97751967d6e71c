/*
 * Collects a new course over three tabs: framework selection, course details (title, description,
 * thumbnail, optional video) and a topic editor. The constructor starts two independent loads, one
 * for frameworks and one for category lists, and each load finishes by rebuilding the framework
 * tab from the data held so far. Each category dropdown writes its pick straight into m_categories
 * through a pointer, and m_shownDropdowns records the combos currently shown so validateForm can
 * check them. _createCourse validates the form and turns the collected state into one JSON record,
 * which it writes together with the topics. The coroutines keep a QPointer to the screen and only
 * touch members through it after an await, because the screen can be destroyed while one is
 * pending.
 */
#include "features/edtech_hub/authoring/add_course_screen.h"

#include "core/widgets/style/widget_style.h"
#include "features/edtech_hub/authoring/authoring_kit.h"
#include "features/edtech_hub/authoring/course_writes.h"
#include "features/edtech_hub/services/supabase_service.h"
#include "platform/base/app_exception.h"
#include "platform/base/async.h"
#include "platform/base/clock.h"
#include "platform/base/console.h"
#include "platform/ui/colors.h"
#include "platform/ui/elided_label.h"
#include "platform/ui/form_controls.h"
#include "platform/ui/fonts.h"
#include "platform/ui/message_bar.h"
#include "platform/ui/navigator.h"
#include "platform/ui/network_image.h"
#include "platform/ui/page_app_bar.h"
#include "platform/ui/progress_indicator.h"
#include "platform/ui/tab_strip.h"
#include "platform/ui/tap_frame.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyle>
#include <QUuid>
#include <QVBoxLayout>

namespace authoring {

namespace {

// This is the item role that holds each dropdown entry's second line; the DropDownDelegate set on
// each combo is what reads it.
constexpr int kSubtitleRole = ui::DropDownDelegate::subtitleRole;

// Dropdown entries with a second, smaller line under the name.
QScrollArea* scrollingPage(QWidget* parent) {
    // With a resizable widget the page's width follows the viewport, and with the horizontal bar
    // turned off the content must fit that width instead of scrolling sideways.
    auto* scroll = new QScrollArea(parent);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return scroll;
}

// An empty optional becomes an explicit JSON null, so the key is still written to the record, just
// without a value.
QJsonValue orNull(const std::optional<QString>& value) { return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null); }

} // namespace

// The course id is generated once per screen, so a retry after a failed create sends the same id
// again.
AddCourseScreen::AddCourseScreen(QWidget* parent)
    : QWidget(parent), m_courseId(QUuid::createUuid().toString(QUuid::WithoutBraces)) {
    setObjectName(QStringLiteral("addCourseScreen"));
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("#addCourseScreen { background: #F5F5F5; }") + formStyle());
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* bar = new ui::PageAppBar(QStringLiteral("Create New Course"), this);
    bar->showBackButton();
    column->addWidget(bar);
    m_tabs = new ui::TabStrip({QStringLiteral("Framework"), QStringLiteral("Course Details"), QStringLiteral("Course Content")}, this);
    m_tabs->setColors(wstyle::primary(), QColor(0x75, 0x75, 0x75));
    const QStringList icons = {QStringLiteral("category"), QStringLiteral("info"), QStringLiteral("list")};
    for (int i = 0; i < icons.size(); ++i) m_tabs->tab(i)->setIcon(ui::materialIcon(icons[i], wstyle::primary(), 20));
    column->addWidget(m_tabs);

    m_pages = new QStackedWidget(this);
    m_frameworkScroll = scrollingPage(m_pages);
    m_pages->addWidget(m_frameworkScroll);
    m_pages->addWidget(_buildCourseDetailsTab());
    m_topics = new TopicListEditor(TopicListEditor::Cards::videoLine, m_pages);
    m_pages->addWidget(m_topics);
    column->addWidget(m_pages, 1);
    // Tapping a tab switches the page stack through showTab, which keeps the strip and the stack
    // on the same index.
    connect(m_tabs, &ui::TabStrip::currentChanged, this, [this](int index) { showTab(index); });

    m_create = new BusyButton(QStringLiteral("Create Course"));
    m_create->setObjectName(QStringLiteral("createCourseButton"));
    // The task is started detached, so the click handler returns at once; m_creating inside
    // _createCourse blocks a second run while one is in flight.
    connect(m_create, &QPushButton::clicked, this, [this] { base::startDetached(_createCourse()); });
    column->addWidget(bottomBar(m_create, this));
    // The uploads and the create step each call begin() and end() on m_busy; its callback shows or
    // clears the busy state on the Create button.
    m_busy = std::make_unique<BusyCounter>([this](bool busy) { m_create->setBusy(busy); });

    // The first build shows a spinner, because m_frameworksLoaded is still false at this point.
    _buildFrameworkSelectionTab();
    // The two loads finish in either order, and each one rebuilds the framework tab with whatever
    // data has arrived by then.
    base::startDetached(loadFrameworks());
    base::startDetached(loadCategories());
}

AddCourseScreen::~AddCourseScreen() = default;

int AddCourseScreen::currentTab() const { return m_tabs->currentIndex(); }
QPushButton* AddCourseScreen::createButton() const { return m_create; }

void AddCourseScreen::showTab(int index) {
    // The strip is only moved when showTab is called from code, for example when a failed check
    // sends the user to another tab; when the change came from the strip itself, it is already on
    // that index.
    if (m_tabs->currentIndex() != index) m_tabs->setCurrentIndex(index);
    m_pages->setCurrentIndex(index);
}

void AddCourseScreen::_showErrorSnackBar(const QString& text) {
    ui::Navigator* nav = ui::Navigator::of(this);
    // Outside a navigator the bar is always shown; inside one, errors are dropped while this
    // screen is not the current page.
    if (nav && !nav->isCurrent(this)) return;
    ui::showErrorBar(this, text);
}

QCoro::Task<void> AddCourseScreen::loadFrameworks() {
    QPointer<AddCourseScreen> self(this);
    // On a failed read, frameworks stays empty but m_frameworksLoaded is still set, so the tab
    // shows "No frameworks available" instead of spinning forever.
    std::optional<QList<FrameworkModel>> frameworks;
    try {
        frameworks = co_await edtech::SupabaseService().getFrameworks();
    } catch (const std::exception& e) {
        base::consolePrint(QStringLiteral("Error loading frameworks: ") + base::errorText(e));
    }
    // The screen may have been destroyed while the read was pending; after this check, members are
    // only reached through self.
    if (!self) co_return;
    self->m_frameworks = frameworks;
    self->m_frameworksLoaded = true;
    self->_buildFrameworkSelectionTab();
}

QCoro::Task<void> AddCourseScreen::loadCategories() {
    QPointer<AddCourseScreen> self(this);
    edtech::SupabaseService service;
    // Each list stays pending (its dropdown a spinner) when its read fails.
    auto attempt = [](auto task, auto* target) -> QCoro::Task<bool> {
        try {
            *target = co_await std::move(task);
            co_return true;
        } catch (const std::exception& e) {
            base::consolePrint(QStringLiteral("Error loading categories: ") + base::errorText(e));
            co_return false;
        }
    };
    std::optional<QList<CustomAgeCategory>> customAges;
    std::optional<QList<CustomComplexityLevel>> complexities;
    std::optional<QList<WroAgeCategory>> wroAges;
    std::optional<QList<WroCompetitionCategory>> wroCompetitions;
    std::optional<QList<FllDivision>> fllDivisions;
    // The reads run one after another, and a failure in one does not stop the ones after it.
    co_await attempt(service.getCustomAgeCategories(), &customAges);
    co_await attempt(service.getCustomComplexityLevels(), &complexities);
    co_await attempt(service.getWroAgeCategories(), &wroAges);
    co_await attempt(service.getWroCompetitionCategories(), &wroCompetitions);
    co_await attempt(service.getFllDivisions(), &fllDivisions);
    if (!self) co_return;
    // All five results are stored together after the last read finishes, followed by a single
    // rebuild.
    self->m_customAges = customAges;
    self->m_complexities = complexities;
    self->m_wroAges = wroAges;
    self->m_wroCompetitions = wroCompetitions;
    self->m_fllDivisions = fllDivisions;
    self->_buildFrameworkSelectionTab();
}

void AddCourseScreen::_buildFrameworkSelectionTab() {
    // The old page's scroll position is kept so a rebuild after a tap does not jump back to the
    // top; on the first build there is no page yet, so it is 0.
    const int scroll = m_frameworkContent ? m_frameworkScroll->verticalScrollBar()->value() : 0;
    // The previous combos are deleted along with the old page; dropdown() registers the new ones
    // as the page is rebuilt.
    m_shownDropdowns.clear();
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("frameworkPage"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    // The page has three states: still loading shows a spinner, a failed or empty list shows a
    // message, and otherwise it shows the framework cards plus any category section.
    if (!m_frameworksLoaded) {
        column->addStretch(1);
        column->addWidget(new ui::CircularProgressIndicator(page), 0, Qt::AlignHCenter);
        column->addStretch(1);
    } else if (!m_frameworks || m_frameworks->isEmpty()) {
        column->addStretch(1);
        auto* none = wstyle::text(QStringLiteral("No frameworks available"), 16, QFont::Normal, QColor(0x75, 0x75, 0x75), page);
        none->setAlignment(Qt::AlignCenter);
        column->addWidget(none);
        column->addStretch(1);
    } else {
        column->addWidget(heading(QStringLiteral("Select Framework *"),
                                  QStringLiteral("Choose the educational framework for this course"), page));
        for (const FrameworkModel& framework : *m_frameworks) column->addWidget(frameworkCard(framework));
        // categorySection returns null for any framework that has no category dropdowns.
        if (QWidget* section = categorySection()) column->addWidget(section);
        column->addStretch(1);
    }
    // takeWidget hands the old page back from the scroll area. It is removed with deleteLater
    // because a rebuild can start from a tap on a card inside that page, and deleting the page at
    // once would destroy the signal's sender mid-emit.
    QWidget* old = m_frameworkScroll->takeWidget();
    m_frameworkContent = page;
    m_frameworkScroll->setWidget(page);
    if (old) old->deleteLater();
    m_frameworkScroll->verticalScrollBar()->setValue(scroll);
}

QWidget* AddCourseScreen::frameworkCard(const FrameworkModel& framework) {
    // The colour comes from the framework's code; the selected card uses it for its border, its
    // name and its check icon.
    const ui::Swatch swatch = FrameworkStats::colorFor(framework.code);
    const QColor color = swatch.primary;
    const bool selected = m_frameworkId && *m_frameworkId == framework.id;
    auto* card = new ui::TapFrame;
    card->setObjectName(QStringLiteral("frameworkCard"));
    card->setProperty("frameworkId", framework.id);
    card->setAccessibleName(framework.name);
    card->setCursor(Qt::PointingHandCursor);
    // A selected card gets a 2px border in the framework colour; the others get a 1px grey border.
    card->setStyleSheet(QStringLiteral("#frameworkCard { background: white; border: %1px solid %2; border-radius: 12px; }")
                            .arg(selected ? 2 : 1)
                            .arg(selected ? color.name() : QStringLiteral("#E0E0E0")));
    // The shadow is stronger on the selected card: blur 24, offset 6, alpha 40, against 10, 2 and
    // 18 for the others.
    wstyle::softShadow(card, selected ? 24 : 10, selected ? 6 : 2, selected ? 40 : 18);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(14);
    auto* tile = new QWidget(card);
    tile->setObjectName(QStringLiteral("frameworkTile"));
    tile->setFixedSize(52, 52);
    tile->setAttribute(Qt::WA_StyledBackground, true);
    tile->setStyleSheet(QStringLiteral("#frameworkTile { background: %1; border-radius: 12px; }")
                            .arg(wstyle::css(wstyle::withOpacity(color, 0.12))));
    auto* tileLayout = new QHBoxLayout(tile);
    tileLayout->setContentsMargins(0, 0, 0, 0);
    tileLayout->addWidget(wstyle::iconLabel(FrameworkStats::iconFor(framework.code), color, 30, tile), 0, Qt::AlignCenter);
    row->addWidget(tile);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* name = wstyle::text(framework.name, 16, QFont::Bold, selected ? color : QColor(0, 0, 0, 222), card);
    name->setObjectName(QStringLiteral("frameworkName"));
    name->setWordWrap(true);
    texts->addWidget(name);
    // The description is cut to two lines, ending in an ellipsis.
    texts->addWidget(wstyle::elidedText(framework.description, 2, 13, QFont::Normal, QColor(0x75, 0x75, 0x75), card));
    row->addLayout(texts, 1);
    if (selected) row->addWidget(wstyle::iconLabel(QStringLiteral("check_circle"), color, 26, card));
    const QString id = framework.id;
    // The id is captured by value, so the lambda does not depend on the framework reference
    // staying alive.
    connect(card, &ui::TapFrame::tapped, this, [this, id] { selectFramework(id); });
    return card;
}

void AddCourseScreen::selectFramework(const QString& id) {
    // An id that is not in the loaded list is ignored.
    if (!m_frameworks) return;
    for (const FrameworkModel& framework : *m_frameworks) {
        if (framework.id != id) continue;
        m_frameworkId = framework.id;
        m_frameworkCode = framework.code;
        // Any selection, even of the framework already chosen, clears every category pick before
        // the tab is rebuilt.
        m_categories = Categories();
        _buildFrameworkSelectionTab();
        return;
    }
}

// When entries is nullopt, only a spinner is shown and no combo is registered, so validateForm
// does not check that field. Otherwise the combo writes the chosen id into *store, a field of
// m_categories.
QWidget* AddCourseScreen::dropdown(const QString& label, const QString& icon, const QString& message,
                                   const std::optional<QList<std::pair<QString, QPair<QString, QString>>>>& entries,
                                   std::optional<QString>* store) {
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* head = new QHBoxLayout;
    head->setSpacing(6);
    head->addWidget(wstyle::iconLabel(icon, QColor(0x61, 0x61, 0x61), 20, box));
    head->addWidget(wstyle::text(label, 14, QFont::DemiBold, QColor(0, 0, 0, 190), box), 1);
    column->addLayout(head);
    if (!entries) {
        column->addWidget(new ui::CircularProgressIndicator(box, 28), 0, Qt::AlignLeft);
        return box;
    }
    auto* combo = new QComboBox(box);
    combo->setAccessibleName(label);
    combo->setItemDelegate(new ui::DropDownDelegate(combo));
    combo->setPlaceholderText(QStringLiteral("Select"));
    for (const auto& [id, texts] : *entries) {
        combo->addItem(texts.first, id);
        // The entry's second line is stored under kSubtitleRole for the delegate to draw beneath
        // the name.
        combo->setItemData(combo->count() - 1, texts.second, kSubtitleRole);
    }
    // Index -1 shows the "Select" placeholder. A stored pick is then restored across rebuilds; if
    // its id is not in the list, findData gives -1 and the placeholder stays.
    combo->setCurrentIndex(-1);
    if (*store) combo->setCurrentIndex(combo->findData(**store));
    column->addWidget(combo);
    auto* error = wstyle::text(message, 12, QFont::Normal, ui::Colors::red(), box);
    error->setObjectName(QStringLiteral("fieldError"));
    error->hide();
    column->addWidget(error);
    connect(combo, &QComboBox::currentIndexChanged, this, [combo, error, store](int index) {
        // Moving back to -1 never erases the stored pick.
        if (index < 0) return;
        *store = combo->itemData(index).toString();
        error->hide();
        combo->setProperty("error", false);
        // Unpolishing and polishing again makes the style sheet re-read the changed "error"
        // property.
        combo->style()->unpolish(combo);
        combo->style()->polish(combo);
    });
    // Registered combos are the ones validateForm checks and categoryDropdown searches.
    m_shownDropdowns.append({combo, error});
    return box;
}

QWidget* AddCourseScreen::categorySection() {
    using Entries = QList<std::pair<QString, QPair<QString, QString>>>;
    // A list that is pending or failed stays nullopt; otherwise each row becomes (id, (name,
    // subtitle)). For example, a WRO competition category without a robotType gets an empty
    // subtitle.
    auto entriesOf = [](const auto& list, auto describe) -> std::optional<Entries> {
        if (!list) return std::nullopt;
        Entries entries;
        for (const auto& row : *list) entries.append({row.id, describe(row)});
        return entries;
    };
    QString title;
    QList<QWidget*> dropdowns;
    // Only CUSTOM, WRO and FLL get a section; any other code, including the empty one before a
    // framework is chosen, gives null.
    if (m_frameworkCode == QLatin1String("CUSTOM")) {
        title = QStringLiteral("Custom Curriculum Categories");
        dropdowns << dropdown(QStringLiteral("Age Category *"), QStringLiteral("people"),
                              QStringLiteral("Please select an age category"),
                              entriesOf(m_customAges, [](const CustomAgeCategory& c) { return QPair{c.name, c.ageRange()}; }),
                              &m_categories.customAge);
        dropdowns << dropdown(QStringLiteral("Complexity Level *"), QStringLiteral("layers"),
                              QStringLiteral("Please select a complexity level"),
                              entriesOf(m_complexities, [](const CustomComplexityLevel& c) {
                                  return QPair{QStringLiteral("Level %1: %2").arg(c.levelNumber).arg(c.name), c.durationDisplay()};
                              }),
                              &m_categories.complexity);
    } else if (m_frameworkCode == QLatin1String("WRO")) {
        title = QStringLiteral("WRO Categories");
        dropdowns << dropdown(QStringLiteral("Age Category *"), QStringLiteral("people"),
                              QStringLiteral("Please select an age category"),
                              entriesOf(m_wroAges, [](const WroAgeCategory& c) { return QPair{c.name, c.ageRange()}; }),
                              &m_categories.wroAge);
        dropdowns << dropdown(QStringLiteral("Competition Category *"), QStringLiteral("emoji_events"),
                              QStringLiteral("Please select a competition category"),
                              entriesOf(m_wroCompetitions, [](const WroCompetitionCategory& c) {
                                  return QPair{c.name, c.robotType.value_or(QString())};
                              }),
                              &m_categories.wroCompetition);
    } else if (m_frameworkCode == QLatin1String("FLL")) {
        title = QStringLiteral("FLL Division");
        dropdowns << dropdown(QStringLiteral("Division *"), QStringLiteral("groups"),
                              QStringLiteral("Please select a division"),
                              entriesOf(m_fllDivisions, [](const FllDivision& c) { return QPair{c.name, c.ageRange()}; }),
                              &m_categories.fllDivision);
    } else {
        return nullptr;
    }
    auto* section = new QWidget;
    section->setObjectName(QStringLiteral("categorySection"));
    section->setAttribute(Qt::WA_StyledBackground, true);
    section->setStyleSheet(QStringLiteral("#categorySection { background: white; border-radius: 12px; border: 1px solid #E0E0E0; }"));
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    column->addWidget(heading(title, QString(), section));
    for (QWidget* d : dropdowns) {
        // The dropdowns were built without a parent and are adopted by the section here.
        d->setParent(section);
        column->addWidget(d);
    }
    return section;
}

QComboBox* AddCourseScreen::categoryDropdown(const QString& label) const {
    for (const auto& [combo, error] : m_shownDropdowns)
        if (combo->accessibleName() == label) return combo;
    return nullptr;
}

QWidget* AddCourseScreen::_buildCourseDetailsTab() {
    auto* scroll = scrollingPage(m_pages);
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(16);
    m_title = new FormField(QStringLiteral("Course Title *"), QStringLiteral("Enter a compelling course title"), 1,
                            requiredText(QStringLiteral("Title is required")), page);
    column->addWidget(m_title);
    m_description = new FormField(QStringLiteral("Course Description *"), QStringLiteral("Describe what students will learn"),
                                  4, requiredText(QStringLiteral("Description is required")), page);
    column->addWidget(m_description);
    column->addWidget(_buildMediaSection(true));
    column->addWidget(_buildMediaSection(false));
    // The empty validator makes the video URL field optional.
    m_videoUrl = new FormField(QStringLiteral("Or paste video URL"), QStringLiteral("YouTube, Vimeo, or direct video URL"), 1,
                               {}, page);
    column->addWidget(m_videoUrl);
    column->addStretch(1);
    scroll->setWidget(page);
    // This first refresh hides both previews and sets the "Choose" button texts, since no media
    // has been picked yet.
    refreshMedia();
    return scroll;
}

QWidget* AddCourseScreen::_buildMediaSection(bool image) {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("mediaBox"));
    box->setAttribute(Qt::WA_StyledBackground, true);
    box->setStyleSheet(QStringLiteral("#mediaBox { background: white; border: 1px solid #E0E0E0; border-radius: 12px; }"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(10);
    column->addWidget(image ? heading(QStringLiteral("Course Thumbnail *"), QStringLiteral("Choose an attractive image for your course"), box)
                            : heading(QStringLiteral("Introduction Video (Optional)"), QStringLiteral("Add a course introduction video"), box));
    if (image) {
        auto* preview = new ui::NetworkImage(box);
        preview->setObjectName(QStringLiteral("thumbnailPreview"));
        preview->setFixedHeight(120);
        preview->setFit(ui::NetworkImage::Fit::cover);
        preview->setCornerRadius(8);
        m_imagePreview = preview;
        column->addWidget(preview);
        // The button text starts empty and is filled in by refreshMedia.
        m_imageButton = outlinedButton(QString(), QStringLiteral("image"), box);
        connect(m_imageButton, &QPushButton::clicked, this, [this] { base::startDetached(_uploadCourseImage()); });
        column->addWidget(m_imageButton);
    } else {
        auto* preview = new QWidget(box);
        preview->setObjectName(QStringLiteral("videoSelected"));
        preview->setFixedHeight(120);
        preview->setAttribute(Qt::WA_StyledBackground, true);
        preview->setStyleSheet(QStringLiteral("#videoSelected { background: #ECEFF1; border-radius: 8px; }"));
        auto* inner = new QVBoxLayout(preview);
        inner->addStretch(1);
        inner->addWidget(wstyle::iconLabel(QStringLiteral("videocam"), QColor(0x61, 0x61, 0x61), 40, preview), 0, Qt::AlignHCenter);
        auto* label = wstyle::text(QStringLiteral("Video Selected"), 14, QFont::DemiBold, QColor(0x61, 0x61, 0x61), preview);
        inner->addWidget(label, 0, Qt::AlignHCenter);
        inner->addStretch(1);
        m_videoPreview = preview;
        column->addWidget(preview);
        m_videoButton = outlinedButton(QString(), QStringLiteral("video_library"), box);
        connect(m_videoButton, &QPushButton::clicked, this, [this] { base::startDetached(_uploadCourseVideo()); });
        column->addWidget(m_videoButton);
    }
    return box;
}

void AddCourseScreen::refreshMedia() {
    if (m_imagePreview) {
        auto* preview = static_cast<ui::NetworkImage*>(m_imagePreview);
        if (m_imageUrl) {
            // A URL beginning with "http" is fetched over the network; any other value is passed
            // to setSource as a local source.
            if (m_imageUrl->startsWith(QLatin1String("http"))) preview->setUrl(*m_imageUrl);
            else preview->setSource(*m_imageUrl, QString());
        }
        preview->setVisible(m_imageUrl.has_value());
        m_imageButton->setText(m_imageUrl ? QStringLiteral("Change Image") : QStringLiteral("Choose Image"));
    }
    if (m_videoPreview) {
        m_videoPreview->setVisible(m_uploadedVideo.has_value());
        m_videoButton->setText(m_uploadedVideo ? QStringLiteral("Change Video") : QStringLiteral("Choose Video"));
    }
}

QCoro::Task<void> AddCourseScreen::_uploadCourseImage() {
    QPointer<AddCourseScreen> self(this);
    // begin() is paired with end() in every path that still has a live screen.
    m_busy->begin();
    try {
        const std::optional<QString> url = co_await edtech::SupabaseService().uploadCourseImage(this);
        // A nullopt result keeps the current image, if there is one.
        if (self && url) {
            self->m_imageUrl = url;
            self->refreshMedia();
        }
    } catch (const std::exception& e) {
        if (self) self->_showErrorSnackBar(QStringLiteral("Failed to upload image: ") + base::errorText(e));
    }
    if (self) self->m_busy->end();
}

QCoro::Task<void> AddCourseScreen::_uploadCourseVideo() {
    QPointer<AddCourseScreen> self(this);
    m_busy->begin();
    try {
        const std::optional<QString> name = co_await edtech::SupabaseService().uploadCourseVideo(this);
        // A nullopt result keeps the current video choice.
        if (self && name) {
            self->m_uploadedVideo = name;
            self->refreshMedia();
        }
    } catch (const std::exception& e) {
        if (self) self->_showErrorSnackBar(QStringLiteral("Failed to upload video: ") + base::errorText(e));
    }
    if (self) self->m_busy->end();
}

bool AddCourseScreen::validateForm() {
    // Every validate() call is evaluated before the && so that each field shows its own error
    // instead of stopping at the first failure.
    bool valid = m_title->validate();
    valid = m_description->validate() && valid;
    for (const auto& [combo, error] : m_shownDropdowns) {
        const bool chosen = combo->currentIndex() >= 0;
        error->setVisible(!chosen);
        combo->setProperty("error", !chosen);
        combo->style()->unpolish(combo);
        combo->style()->polish(combo);
        // The error state is set on every combo first; chosen is combined into valid only
        // afterwards.
        valid = valid && chosen;
    }
    return valid;
}

QCoro::Task<void> AddCourseScreen::_createCourse() {
    // m_creating is set only after all checks pass, so a run that fails validation does not block
    // the next click.
    if (m_creating) co_return;
    QPointer<AddCourseScreen> self(this);
    // fail() shows the message and switches to the tab holding the missing input.
    auto fail = [this](const QString& message, int tab) {
        _showErrorSnackBar(message);
        showTab(tab);
    };
    if (!validateForm()) {
        showTab(0);
        co_return;
    }
    if (!m_frameworkId) {
        fail(QStringLiteral("Please select a framework"), 0);
        co_return;
    }
    // These checks also cover dropdowns that were never registered. For example, if the WRO lists
    // failed to load, no combo exists, validateForm passes, and the missing wroAge is caught here.
    if (m_frameworkCode == QLatin1String("CUSTOM") && (!m_categories.customAge || !m_categories.complexity))
        {
        fail(QStringLiteral("Please select both age category and complexity level"), 0);
        co_return;
    }
    if (m_frameworkCode == QLatin1String("WRO") && (!m_categories.wroAge || !m_categories.wroCompetition))
        {
        fail(QStringLiteral("Please select both WRO age and competition categories"), 0);
        co_return;
    }
    if (m_frameworkCode == QLatin1String("FLL") && !m_categories.fllDivision)
        {
        fail(QStringLiteral("Please select an FLL division"), 0);
        co_return;
    }
    if (!m_imageUrl) {
        fail(QStringLiteral("Please select a course image"), 1);
        co_return;
    }
    if (m_topics->topics().isEmpty()) {
        fail(QStringLiteral("Please add at least one topic"), 2);
        co_return;
    }

    m_creating = true;
    m_busy->begin();
    try {
        CourseWrites writes;
        const QString user = writes.signedInUserId();
        std::optional<QString> video = m_uploadedVideo;
        // An uploaded video takes precedence; the pasted URL is used only when nothing was
        // uploaded and the field is not empty.
        if (!video && !m_videoUrl->text().isEmpty()) video = m_videoUrl->text();
        QJsonObject course;
        course.insert(QStringLiteral("id"), m_courseId);
        course.insert(QStringLiteral("title"), m_title->text());
        course.insert(QStringLiteral("description"), m_description->text());
        course.insert(QStringLiteral("image_url"), *m_imageUrl);
        course.insert(QStringLiteral("video_url"), orNull(video));
        course.insert(QStringLiteral("created_by"), user);
        course.insert(QStringLiteral("created_at"), base::Clock::now().toString(Qt::ISODateWithMs));
        course.insert(QStringLiteral("framework_id"), *m_frameworkId);
        // All five category columns are sent every time. Because selectFramework cleared the
        // picks, the ones that do not belong to the chosen framework go out as null.
        course.insert(QStringLiteral("custom_age_category_id"), orNull(m_categories.customAge));
        course.insert(QStringLiteral("custom_complexity_level_id"), orNull(m_categories.complexity));
        course.insert(QStringLiteral("wro_age_category_id"), orNull(m_categories.wroAge));
        course.insert(QStringLiteral("wro_competition_category_id"), orNull(m_categories.wroCompetition));
        course.insert(QStringLiteral("fll_division_id"), orNull(m_categories.fllDivision));
        // Values this screen does not collect are sent as explicit nulls.
        course.insert(QStringLiteral("target_age_min"), QJsonValue(QJsonValue::Null));
        course.insert(QStringLiteral("target_age_max"), QJsonValue(QJsonValue::Null));
        course.insert(QStringLiteral("estimated_duration_hours"), QJsonValue(QJsonValue::Null));
        course.insert(QStringLiteral("difficulty_level"), QJsonValue(QJsonValue::Null));
        // The course and its topics are written in one call; a thrown error skips to the catch
        // block with m_creating still set.
        co_await writes.createCourseWithTopics(course, m_topics->topics());
        if (!self) co_return;
        self->m_creating = false;
        self->m_busy->end();
        // The window is taken before the page is popped, so the success bar appears on the window
        // that stays on screen.
        QWidget* window = self->window();
        // The page is popped only if it is still the current one.
        if (ui::Navigator* nav = ui::Navigator::of(self); nav && nav->isCurrent(self)) nav->popPage(self, true);
        ui::showMessageBar(window, QStringLiteral("Course created successfully!"), ui::Colors::green(), 4000);
        co_return;
    } catch (const std::exception& e) {
        base::consolePrint(QStringLiteral("Error creating course: ") + base::errorText(e));
        if (self) self->_showErrorSnackBar(QStringLiteral("Failed to create course: ") + base::errorText(e));
    }
    if (!self) co_return;
    // After a failure both flags are reset so the user can try again; the retry reuses m_courseId.
    self->m_creating = false;
    self->m_busy->end();
}

} // namespace authoring
