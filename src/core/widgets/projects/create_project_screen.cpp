/*
 * Builds a scrolling form for a new project and submits it through ProjectService. The constructor
 * creates the editors first, then seven section cards, and each text field given a validator
 * registers a FieldCheck in m_checks. Components, tools, skills and outcomes are kept in member
 * lists, and their chips are rebuilt by _rebuildLists after every add or delete. The submit button
 * starts _submitProject detached: it validates, needs a signed-in user id, turns the fields into a
 * ProjectModel with _buildProject, awaits the service and on success pops the route with true,
 * while _setSubmitting keeps the button disabled during the request.
 */
#include "core/widgets/projects/create_project_screen.h"

#include "core/api/supabase_manager.h"
#include "core/widgets/projects/project_form_kit.h"
#include "core/widgets/style/widget_style.h"
#include "platform/base/async.h"
#include "platform/base/number_input.h"
#include "platform/base/number_text.h"
#include "platform/supabase/supabase_client.h"
#include "platform/ui/colors.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/flow_layout.h"
#include "platform/ui/fonts.h"
#include "platform/ui/message_bar.h"
#include "platform/ui/navigator.h"
#include "platform/ui/page_app_bar.h"
#include "platform/ui/progress_indicator.h"

#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

// Each member default in the header ("Robotics", "Beginner", "Students", "Education") is the first
// entry of its list here, so the item a combo shows and the stored value agree before the user
// changes anything.
const QStringList CreateProjectScreen::categories{
    QStringLiteral("Robotics"),        QStringLiteral("IoT"),         QStringLiteral("AI/ML"),
    QStringLiteral("Electronics"),     QStringLiteral("3D Printing"), QStringLiteral("Renewable Energy"),
    QStringLiteral("Mobile Apps"),     QStringLiteral("Web Development"), QStringLiteral("Hardware"),
    QStringLiteral("Biotech")};
const QStringList CreateProjectScreen::difficulties{QStringLiteral("Beginner"), QStringLiteral("Intermediate"),
                                                    QStringLiteral("Advanced")};
const QStringList CreateProjectScreen::audiences{QStringLiteral("Students"), QStringLiteral("Hobbyists"),
                                                 QStringLiteral("Professionals")};
const QStringList CreateProjectScreen::impactAreas{QStringLiteral("Education"), QStringLiteral("Healthcare"),
                                                   QStringLiteral("Environment"), QStringLiteral("Community"),
                                                   QStringLiteral("Agriculture")};

namespace {

const QColor kGrey700(0x61, 0x61, 0x61);
const QColor kPurple(0x9C, 0x27, 0xB0);
const QColor kTeal(0x00, 0x96, 0x88);
const QColor kIndigo(0x3F, 0x51, 0xB5);

// Reads the text of the two editor kinds the form uses; any other widget yields an empty string,
// which a required validator treats as missing.
QString fieldText(const QWidget* field) {
    if (auto* line = qobject_cast<const QLineEdit*>(field)) return line->text();
    if (auto* edit = qobject_cast<const QPlainTextEdit*>(field)) return edit->toPlainText();
    return {};
}

// The trimmed text, none when nothing is left.
std::optional<QString> trimmedOrNone(const QLineEdit* field) {
    const QString text = field->text().trimmed();
    if (text.isEmpty()) return std::nullopt;
    return text;
}

// Lets the model store absence rather than an empty list; callers pass QString explicitly for the
// string lists so T is fixed.
template <typename T>
std::optional<QList<T>> noneWhenEmpty(const QList<T>& list) {
    if (list.isEmpty()) return std::nullopt;
    return list;
}

// Two widgets side by side, sharing the width.
QWidget* sideBySide(QWidget* left, QWidget* right) {
    auto* row = new QWidget;
    auto* l = new QHBoxLayout(row);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(12);
    l->addWidget(left, 1, Qt::AlignTop);
    l->addWidget(right, 1, Qt::AlignTop);
    return row;
}

QLabel* caption(const QString& text) {
    auto* label = wstyle::text(text, 14, QFont::DemiBold, kGrey700);
    return label;
}

// Removes and deletes every item of `layout` (the widgets later: a chip's own
// delete button may be the one that asked for the rebuild).
void clearLayout(QLayout* layout) {
    // takeAt(0) is repeated until it returns null, emptying the layout front to back; hide removes
    // the widget from view at once, while deleteLater postpones destruction until control returns
    // to the event loop, after the click handler that started the rebuild has returned.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
}

} // namespace

CreateProjectScreen::CreateProjectScreen(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("createProjectScreen"));
    setStyleSheet(projectkit::formStyleSheet(wstyle::primary()));

    // Editors start parented to the screen; _buildTextField later moves each into its own field
    // box.
    auto makeLine = [this](const QString& name) {
        auto* line = new QLineEdit(this);
        line->setObjectName(name);
        return line;
    };
    // The editors exist before the sections are built, because the section builders take these
    // pointers and register them in m_checks.
    nameController = makeLine(QStringLiteral("nameController"));
    descriptionController = new QPlainTextEdit(this);
    descriptionController->setObjectName(QStringLiteral("descriptionController"));
    // Tab moves focus to the next field instead of typing a tab into the description.
    descriptionController->setTabChangesFocus(true);
    durationController = makeLine(QStringLiteral("durationController"));
    budgetController = makeLine(QStringLiteral("budgetController"));
    fundingGoalController = makeLine(QStringLiteral("fundingGoalController"));
    locationController = makeLine(QStringLiteral("locationController"));
    githubUrlController = makeLine(QStringLiteral("githubUrlController"));
    documentationUrlController = makeLine(QStringLiteral("documentationUrlController"));

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    auto* appBar = new ui::PageAppBar(QStringLiteral("Create New Project"), this);
    appBar->showBackButton([this] {
        if (auto* nav = ui::Navigator::of(this)) nav->popPage(this);
    });
    appBar->backButton()->setIcon(ui::materialIcon(QStringLiteral("close"), ui::Colors::black87(), 24));
    appBar->backButton()->setToolTip(QStringLiteral("Close"));
    appBar->backButton()->setAccessibleName(QStringLiteral("Close"));
    root->addWidget(appBar);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("createProjectScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("createProjectPage"));
    auto* centring = new QHBoxLayout(page);
    centring->setContentsMargins(16, 16, 16, 24);
    auto* form = new QWidget(page);
    form->setMaximumWidth(880);
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(20);
    centring->addWidget(form, 1);

    // Returns a validator that rejects only the empty string; it looks at the text untrimmed.
    const auto required = [](const QString& message) {
        return [message](const QString& text) { return text.isEmpty() ? message : QString(); };
    };
    // The numbers may stay empty; what is typed must be a sane number.
    const auto weeks = [](const QString& text) {
        if (text.trimmed().isEmpty()) return QString();
        // Traced: "12" reads as 12 and passes; "0" or "521" fails the 1 to 520 bound; text that
        // readWholeNumber cannot read gives none; both failures show the duration message.
        const std::optional<qint64> value = base::readWholeNumber(text);
        return value && *value >= 1 && *value <= kMaxDurationWeeks
                   ? QString()
                   : QStringLiteral("Please enter a duration of 1 to %1 weeks").arg(kMaxDurationWeeks);
    };
    // aboveZero picks a strict lower bound for the funding goal and an inclusive one for the
    // budget, so "0" passes as a budget but fails as a goal, and "1000000001" fails both as it
    // exceeds kMaxAmount.
    const auto dollars = [](bool aboveZero, const QString& message) {
        return [aboveZero, message](const QString& text) {
            if (text.trimmed().isEmpty()) return QString();
            const std::optional<double> value = base::readReal(text);
            const bool fits = value && (aboveZero ? *value > 0 : *value >= 0) && *value <= kMaxAmount;
            return fits ? QString() : message;
        };
    };

    // 1. Basic information.
    column->addWidget(_buildSection(
        QStringLiteral("Basic Information"), QStringLiteral("info_outline"), ui::Colors::blue(),
        {_buildTextField(QStringLiteral("Project Name"), nameController, QStringLiteral("e.g., Gesture Controlled Robot Car"),
                         {Qt::ImhNone, 1, required(QStringLiteral("Please enter a project name"))}),
         _buildTextField(QStringLiteral("Project Description"), descriptionController,
                         QStringLiteral("Describe your project, its goals, and expected outcomes"),
                         {Qt::ImhNone, 4, required(QStringLiteral("Please enter a description"))}),
         sideBySide(_buildDropdown(QStringLiteral("Category"), selectedCategory, categories,
                                   [this](const QString& v) { selectedCategory = v; }),
                    _buildDropdown(QStringLiteral("Difficulty"), selectedDifficulty, difficulties,
                                   [this](const QString& v) { selectedDifficulty = v; }))}));

    // 2. Project details.
    column->addWidget(_buildSection(
        QStringLiteral("Project Details"), QStringLiteral("tune"), kPurple,
        {sideBySide(_buildTextField(QStringLiteral("Duration (weeks)"), durationController, QStringLiteral("e.g., 8"),
                                    {Qt::ImhDigitsOnly, 1, weeks}),
                    _buildDropdown(QStringLiteral("Target Audience"), selectedAudience, audiences,
                                   [this](const QString& v) { selectedAudience = v; })),
         sideBySide(_buildTextField(QStringLiteral("Location"), locationController, QStringLiteral("e.g., Nairobi, Kenya")),
                    _buildDropdown(QStringLiteral("Impact Area"), selectedImpactArea, impactAreas,
                                   [this](const QString& v) { selectedImpactArea = v; }))}));

    // 3. Budget and funding.
    column->addWidget(_buildSection(
        QStringLiteral("Budget & Funding"), QStringLiteral("attach_money"), ui::Colors::green(),
        {sideBySide(_buildTextField(QStringLiteral("Required Budget ($)"), budgetController, QStringLiteral("0.00"),
                                    {Qt::ImhFormattedNumbersOnly, 1,
                                     dollars(false, QStringLiteral("Please enter a budget from $0 to $1,000,000,000"))}),
                    _buildTextField(QStringLiteral("Funding Goal ($)"), fundingGoalController, QStringLiteral("0.00"),
                                    {Qt::ImhFormattedNumbersOnly, 1,
                                     dollars(true, QStringLiteral("Please enter a goal above $0, up to $1,000,000,000"))}))}));

    // Wraps a layout in a parentless widget; adding it to a section reparents it into the card,
    // and _rebuildLists hides it whenever its layout is empty.
    auto listHost = [](QLayout* layout) {
        auto* host = new QWidget;
        host->setLayout(layout);
        return host;
    };
    // The button is created on the screen and moved into its card by _buildSection; onPressed is
    // copied into the connection, so it outlives this constructor.
    auto addButton = [this](const QString& text, std::function<void()> onPressed) {
        auto* button = new QPushButton(ui::materialIcon(QStringLiteral("add"), wstyle::primary(), 18), text, this);
        button->setObjectName(QStringLiteral("addEntryButton"));
        button->setCursor(Qt::PointingHandCursor);
        button->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
        connect(button, &QPushButton::clicked, this, [onPressed] { onPressed(); });
        return button;
    };

    // 4. Components.
    m_componentList = new QVBoxLayout;
    // The component and outcome lists stack one chip per row, while tools and skills below wrap
    // their chips through flow layouts.
    m_componentList->setContentsMargins(0, 0, 0, 0);
    m_componentList->setSpacing(8);
    column->addWidget(_buildSection(QStringLiteral("Components Needed"), QStringLiteral("memory"), ui::Colors::orange(),
                                    {listHost(m_componentList),
                                     addButton(QStringLiteral("Add Component"), [this] { _addComponent(); })}));

    // 5. Tools and skills.
    m_toolList = new ui::FlowLayout(nullptr, 8, 8);
    m_skillList = new ui::FlowLayout(nullptr, 8, 8);
    column->addWidget(_buildSection(
        QStringLiteral("Tools & Skills Required"), QStringLiteral("build"), kTeal,
        {caption(QStringLiteral("Tools")), listHost(m_toolList),
         addButton(QStringLiteral("Add Tool"), [this] { _addItem(QStringLiteral("Tool"), &tools_); }),
         caption(QStringLiteral("Skills")), listHost(m_skillList),
         addButton(QStringLiteral("Add Skill"), [this] { _addItem(QStringLiteral("Skill"), &skills_); })}));

    // 6. Learning outcomes.
    m_outcomeList = new QVBoxLayout;
    m_outcomeList->setContentsMargins(0, 0, 0, 0);
    m_outcomeList->setSpacing(8);
    column->addWidget(_buildSection(
        QStringLiteral("Learning Outcomes"), QStringLiteral("school"), kIndigo,
        {listHost(m_outcomeList), addButton(QStringLiteral("Add Learning Outcome"), [this] {
             // Passing the member list's address lets the dialog append straight into the screen's
             // state.
             _addItem(QStringLiteral("Learning Outcome"), &learningOutcomes_);
         })}));

    // 7. Links.
    column->addWidget(_buildSection(
        QStringLiteral("Documentation & Resources"), QStringLiteral("link"), ui::Colors::red(),
        {_buildTextField(QStringLiteral("GitHub Repository URL"), githubUrlController,
                         QStringLiteral("https://github.com/username/project")),
         _buildTextField(QStringLiteral("Documentation URL"), documentationUrlController, QStringLiteral("https://..."))}));

    // 8. Submit.
    m_submit = new QPushButton(QStringLiteral("Create Project"), form);
    // The object name and the "raised" property are what the form style sheet keys on to style the
    // button.
    m_submit->setObjectName(QStringLiteral("createProjectButton"));
    m_submit->setAccessibleName(QStringLiteral("Create Project"));
    m_submit->setProperty("raised", true);
    m_submit->setCursor(Qt::PointingHandCursor);
    m_submit->setMinimumHeight(56);
    // The progress indicator sits inside the button through a layout of its own, centred over it;
    // _setSubmitting clears the text and shows it.
    auto* buttonLayout = new QHBoxLayout(m_submit);
    buttonLayout->setContentsMargins(0, 0, 0, 0);
    auto* progress = new ui::CircularProgressIndicator(m_submit, 20);
    progress->setColor(Qt::white);
    progress->setStrokeWidth(2);
    progress->hide();
    buttonLayout->addWidget(progress, 0, Qt::AlignCenter);
    m_submitProgress = progress;
    // startDetached runs the coroutine without the click handler waiting for it, so the event loop
    // keeps running while the request is out; the button is disabled meanwhile so no second submit
    // starts.
    connect(m_submit, &QPushButton::clicked, this, [this] { base::startDetached(_submitProject()); });
    column->addWidget(m_submit);
    column->addStretch(1);

    scroll->setWidget(page);
    root->addWidget(scroll, 1);
    // The first rebuild, with all lists empty, hides all four list hosts so each section shows
    // only its add button.
    _rebuildLists();
}

// Lays out a card: a 40 by 40 tile with the colour at 10% opacity behind the icon in full colour,
// the bold title beside it, then the children in the given order, each reparented into the card.
QWidget* CreateProjectScreen::_buildSection(const QString& title, const QString& icon, const QColor& color,
                                            const QList<QWidget*>& children) {
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("formSection"));
    card->setProperty("card", true);
    card->setAccessibleName(title);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(14);
    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    auto* tile = new QFrame(card);
    tile->setFixedSize(40, 40);
    tile->setStyleSheet(QStringLiteral("background: %1; border-radius: 8px; border: none;")
                            .arg(wstyle::css(wstyle::withOpacity(color, 0.1))));
    auto* tileLayout = new QHBoxLayout(tile);
    tileLayout->setContentsMargins(0, 0, 0, 0);
    tileLayout->addWidget(wstyle::iconLabel(icon, color, 22), 0, Qt::AlignCenter);
    header->addWidget(tile);
    header->addWidget(wstyle::text(title, 18, QFont::Bold), 1);
    layout->addLayout(header);
    for (QWidget* child : children) layout->addWidget(child);
    return card;
}

// Wraps a controller with its caption and, only when a validator is given, a hidden error label
// plus a FieldCheck, so _validateForm checks exactly the fields built with one.
QWidget* CreateProjectScreen::_buildTextField(const QString& label, QWidget* controller, const QString& hint,
                                              const TextFieldOptions& options) {
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(caption(label));
    controller->setProperty("formField", true);
    controller->setAccessibleName(label);
    controller->setInputMethodHints(options.keyboardType);
    if (auto* line = qobject_cast<QLineEdit*>(controller)) {
        line->setPlaceholderText(hint);
    } else if (auto* edit = qobject_cast<QPlainTextEdit*>(controller)) {
        edit->setPlaceholderText(hint);
        const QFontMetrics metrics(edit->font());
        // A plain text edit gets a fixed height of lineSpacing times maxLines plus 26; with a line
        // spacing of 20 and four lines that is 106 pixels, and maxLines below 1 counts as 1.
        edit->setFixedHeight(metrics.lineSpacing() * std::max(options.maxLines, 1) + 26);
    }
    // Moving the controller into the box ties its lifetime to the field box and, through it, to
    // the card.
    controller->setParent(box);
    layout->addWidget(controller);
    if (options.validator) {
        auto* error = wstyle::text(QString(), 12, QFont::Normal, ui::Colors::red());
        error->setObjectName(QStringLiteral("fieldError"));
        error->setWordWrap(true);
        error->hide();
        layout->addWidget(error);
        m_checks.append({controller, error, options.validator});
    }
    return box;
}

// setCurrentText runs before the connection is made, so building the dropdown does not call
// onChanged; afterwards every change writes the new text into the matching member.
QWidget* CreateProjectScreen::_buildDropdown(const QString& label, const QString& value, const QStringList& options,
                                             std::function<void(const QString&)> onChanged) {
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(caption(label));
    auto* combo = new QComboBox(box);
    combo->setProperty("formField", true);
    combo->setAccessibleName(label);
    combo->addItems(options);
    combo->setCurrentText(value);
    combo->setMinimumContentsLength(6);
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    connect(combo, &QComboBox::currentTextChanged, this, [onChanged](const QString& text) { onChanged(text); });
    layout->addWidget(combo);
    return box;
}

QWidget* CreateProjectScreen::_buildChip(const QString& label, std::function<void()> onDelete) {
    auto* chip = new QFrame;
    chip->setObjectName(QStringLiteral("entryChip"));
    chip->setAttribute(Qt::WA_StyledBackground, true);
    // The selector names the chip's object name so the background and border stay on the chip and
    // are not inherited by its label and delete button.
    chip->setStyleSheet(QStringLiteral("QFrame#entryChip { background: %1; border: 1px solid %2; border-radius: 16px; }")
                            .arg(wstyle::css(wstyle::withOpacity(wstyle::primary(), 0.08)),
                                 wstyle::css(wstyle::withOpacity(wstyle::primary(), 0.3))));
    chip->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    auto* layout = new QHBoxLayout(chip);
    layout->setContentsMargins(12, 4, 4, 4);
    layout->setSpacing(4);
    QLabel* text = projectkit::chipText(label, chip);
    text->setObjectName(QStringLiteral("chipLabel"));
    text->setFont(wstyle::inter(13, QFont::Medium));
    text->setStyleSheet(QStringLiteral("color: rgba(0,0,0,222); background: transparent; border: none;"));
    layout->addWidget(text, 1);
    auto* remove = new QToolButton(chip);
    remove->setObjectName(QStringLiteral("chipDelete"));
    remove->setAccessibleName(QStringLiteral("Delete"));
    remove->setToolTip(QStringLiteral("Delete"));
    remove->setIcon(ui::materialIcon(QStringLiteral("close"), ui::Colors::black54(), 16));
    remove->setIconSize(QSize(16, 16));
    remove->setAutoRaise(true);
    remove->setCursor(Qt::PointingHandCursor);
    remove->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; padding: 2px; }"));
    connect(remove, &QToolButton::clicked, this, [onDelete] { onDelete(); });
    layout->addWidget(remove);
    return chip;
}

// Rebuilds all four chip lists from the member lists each time, so the chips always match the
// data; each delete handler captures either an index (components) or a value (the string lists)
// from this pass.
void CreateProjectScreen::_rebuildLists() {
    clearLayout(m_componentList);
    for (int i = 0; i < components_.size(); ++i) {
        const ProjectComponent& c = components_[i];
        // For a component named "Servo" with quantity 2, the label reads "Servo (2x) - $" followed
        // by realText of its estimated cost.
        const QString label = c.name + QStringLiteral(" (") + QString::number(c.quantity) + QStringLiteral("x) - $") +
                              base::realText(c.estimatedCost);
        // The entry itself goes, also when another one reads the same.
        m_componentList->addWidget(_buildChip(label, [this, i] {
            // The bound check keeps removeAt from running on an index captured before the list
            // shrank.
            if (i < components_.size()) components_.removeAt(i);
            _rebuildLists();
        }), 0, Qt::AlignLeft);
    }
    const auto fill = [this](QLayout* layout, QStringList* list) {
        clearLayout(layout);
        for (const QString& entry : *list) {
            QWidget* chip = _buildChip(entry, [this, list, entry] {
                // removeOne drops the first entry equal to the captured text, and the rebuild then
                // redraws the remaining entries.
                list->removeOne(entry);
                _rebuildLists();
            });
            // Box layouts (the outcome list) take left-aligned chips; the flow layouts place chips
            // themselves with plain addWidget.
            if (auto* box = qobject_cast<QBoxLayout*>(layout)) box->addWidget(chip, 0, Qt::AlignLeft);
            else layout->addWidget(chip);
        }
    };
    fill(m_toolList, &tools_);
    fill(m_skillList, &skills_);
    fill(m_outcomeList, &learningOutcomes_);
    for (QLayout* layout : {static_cast<QLayout*>(m_componentList), static_cast<QLayout*>(m_toolList),
                            static_cast<QLayout*>(m_skillList), static_cast<QLayout*>(m_outcomeList)}) {
        // A list host is shown only while its layout holds at least one chip.
        if (QWidget* host = layout->parentWidget()) host->setVisible(layout->count() > 0);
    }
}

// Opens a one-field dialog that appends to the given member list; empty text keeps the dialog
// open, and the QPointer stops the handler from touching a screen deleted while the dialog was up.
void CreateProjectScreen::_addItem(const QString& label, QStringList* list) {
    auto* dialog = new QDialog(window());
    dialog->setObjectName(QStringLiteral("addItemDialog"));
    dialog->setWindowTitle(QStringLiteral("Add ") + label);
    auto* layout = projectkit::dialogFrame(dialog, QStringLiteral("Add ") + label, window());
    auto* field = new QLineEdit(dialog);
    field->setProperty("formField", true);
    field->setAccessibleName(label);
    field->setPlaceholderText(label);
    layout->addWidget(caption(label));
    layout->addWidget(field);
    QPushButton* add = projectkit::dialogActions(dialog, layout, QStringLiteral("Add"));
    QPointer<CreateProjectScreen> self(this);
    // The connection's context is the dialog, so the handler goes when the dialog is destroyed.
    connect(add, &QPushButton::clicked, dialog, [self, dialog, field, list] {
        const QString text = field->text();
        if (text.isEmpty() || !self) return;
        list->append(text);  // as typed, blanks included
        self->_rebuildLists();
        ui::closeDialog(dialog, true);
    });
    field->setFocus();
    // showDialog is awaited in a detached coroutine so _addItem returns at once; the dialog is
    // closed from the Add handler with ui::closeDialog.
    base::startDetached([](QDialog* d) -> QCoro::Task<void> { co_await ui::showDialog(d); }(dialog));
}

// Opens a dialog for a component; all three fields must be non-empty and the quantity and cost
// must parse, so "3" and "12.50" add a component of quantity 3 costing 12.5, and any failure
// leaves the dialog open.
void CreateProjectScreen::_addComponent() {
    auto* dialog = new QDialog(window());
    dialog->setObjectName(QStringLiteral("addComponentDialog"));
    dialog->setWindowTitle(QStringLiteral("Add Component"));
    auto* layout = projectkit::dialogFrame(dialog, QStringLiteral("Add Component"), window());
    // makeField captures by reference and is only called within this function, while dialog and
    // layout are still in scope.
    auto makeField = [&](const QString& label, Qt::InputMethodHints hints) {
        auto* field = new QLineEdit(dialog);
        field->setProperty("formField", true);
        field->setAccessibleName(label);
        field->setInputMethodHints(hints);
        layout->addWidget(caption(label));
        layout->addWidget(field);
        return field;
    };
    QLineEdit* name = makeField(QStringLiteral("Component Name"), Qt::ImhNone);
    QLineEdit* quantity = makeField(QStringLiteral("Quantity"), Qt::ImhDigitsOnly);
    QLineEdit* cost = makeField(QStringLiteral("Estimated Cost ($)"), Qt::ImhFormattedNumbersOnly);
    QPushButton* add = projectkit::dialogActions(dialog, layout, QStringLiteral("Add"));
    QPointer<CreateProjectScreen> self(this);
    connect(add, &QPushButton::clicked, dialog, [self, dialog, name, quantity, cost] {
        if (!self || name->text().isEmpty() || quantity->text().isEmpty() || cost->text().isEmpty()) return;
        const std::optional<qint64> count = base::readWholeNumber(quantity->text());
        const std::optional<double> price = base::readReal(cost->text());
        if (!count || !price) return;  // the dialog stays open
        ProjectComponent component;
        component.name = name->text();
        component.quantity = *count;
        component.estimatedCost = *price;
        self->components_.append(component);
        self->_rebuildLists();
        ui::closeDialog(dialog, true);
    });
    name->setFocus();
    base::startDetached([](QDialog* d) -> QCoro::Task<void> { co_await ui::showDialog(d); }(dialog));
}

bool CreateProjectScreen::_validateForm() {
    bool valid = true;
    // The loop does not stop at the first failure, so every field's message is updated in one
    // pass.
    for (const FieldCheck& check : m_checks) {
        const QString message = check.validator(fieldText(check.field));
        check.error->setText(message);
        check.error->setVisible(!message.isEmpty());
        check.field->setProperty("error", !message.isEmpty());
        // Unpolish then polish reapplies the style sheet so rules keyed on the dynamic "error"
        // property take effect; setting the property alone does not restyle the widget.
        check.field->style()->unpolish(check.field);
        check.field->style()->polish(check.field);
        if (!message.isEmpty()) valid = false;
    }
    return valid;
}

// The id is left empty and both timestamps share one current time; an empty or unreadable budget
// or goal becomes 0 and an unreadable duration becomes none; counts start at zero, status at
// "planning", public and not featured.
ProjectModel CreateProjectScreen::_buildProject(const QString& userId) const {
    ProjectModel p;
    p.id = QString();
    p.createdAt = QDateTime::currentDateTime();
    p.updatedAt = p.createdAt;
    p.projectName = nameController->text().trimmed();
    p.projectDescription = descriptionController->toPlainText().trimmed();
    p.projectCategory = selectedCategory;
    p.difficultyLevel = selectedDifficulty;
    p.estimatedDurationWeeks = base::readWholeNumber(durationController->text());
    p.requiredBudget = base::readReal(budgetController->text()).value_or(0);
    p.currentFunding = 0;
    p.fundingGoal = base::readReal(fundingGoalController->text()).value_or(0);
    p.componentsNeeded = noneWhenEmpty(components_);
    // Optional lists become none when empty, as noneWhenEmpty does for each one here.
    p.toolsRequired = noneWhenEmpty<QString>(tools_);
    p.skillsRequired = noneWhenEmpty<QString>(skills_);
    p.learningOutcomes = noneWhenEmpty<QString>(learningOutcomes_);
    p.targetAudience = selectedAudience;
    p.projectStatus = QStringLiteral("planning");
    p.creatorId = userId;
    p.teamMembers = std::nullopt;
    p.projectImageUrl = std::nullopt;
    p.documentationUrl = trimmedOrNone(documentationUrlController);
    p.videoUrl = std::nullopt;
    p.githubRepoUrl = trimmedOrNone(githubUrlController);
    p.viewsCount = 0;
    p.likesCount = 0;
    p.donorCount = 0;
    p.location = trimmedOrNone(locationController);
    p.impactArea = selectedImpactArea;
    p.sdgGoals = noneWhenEmpty(sdgGoals);
    p.tags = noneWhenEmpty<QString>(tags);
    p.isFeatured = false;
    p.isPublic = true;
    return p;
}

// The text is emptied while submitting so only the spinner shows inside the disabled button.
void CreateProjectScreen::_setSubmitting(bool submitting) {
    isSubmitting_ = submitting;
    m_submit->setEnabled(!submitting);
    m_submit->setText(submitting ? QString() : QStringLiteral("Create Project"));
    m_submitProgress->setVisible(submitting);
}

QCoro::Task<void> CreateProjectScreen::_submitProject() {
    // Failing validation returns before the button is disabled, so the form stays editable with
    // its messages shown.
    if (!_validateForm()) co_return;
    _setSubmitting(true);

    QString userId;
    try {
        if (const auto user = SupabaseManager::instance().client().auth().currentUser()) userId = user->id;
    } catch (...) {
        // No backend client: nobody is signed in.
    }
    // Without a user id the button is re-enabled and the message bar explains why nothing was
    // sent.
    if (userId.isEmpty()) {
        ui::showMessageBar(this, QStringLiteral("You must be logged in to create a project"), {}, 4000);
        _setSubmitting(false);
        co_return;
    }

    const ProjectModel project = _buildProject(userId);
    // The QPointer is taken before the await because the screen may be closed and deleted while
    // the request runs; the check after resuming stops any use of its members.
    QPointer<CreateProjectScreen> self(this);
    auto request = projectService.createProject(project);
    const std::optional<ProjectModel> created = co_await std::move(request);
    if (!self) co_return;
    _setSubmitting(false);
    // A none result is treated as failure; the button is already re-enabled so the user can try
    // again.
    if (!created) {
        ui::showErrorBar(this, QStringLiteral("Failed to create project. Please try again."), 4000);
        co_return;
    }
    ui::showSuccessBar(this, QStringLiteral("Project created successfully!"), 4000);
    // Popping with true reports success to whoever pushed this route.
    if (auto* nav = ui::Navigator::of(this)) nav->popPage(this, true);
}
