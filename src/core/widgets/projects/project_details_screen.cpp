/*
 * Builds a scrolling page for one project entirely in the constructor, from the project copy held
 * in project_: a banner, the name and status, category and difficulty badges, a funding card, the
 * description, optional outcome and skill sections, and a card of detail rows. The funding card's
 * button calls _showDonationDialog. That method builds the donation dialog on first use and keeps
 * it in m_dialog; later clicks only reopen it, so the amount, message and anonymous choice survive
 * between openings. The Donate button starts _processDonation as a detached coroutine. It checks
 * the input and the signed-in user, then calls projectService. _setProcessing swaps the button's
 * text for a spinner, and isProcessing_ blocks a second submission while one is pending.
 */
#include "core/widgets/projects/project_details_screen.h"

#include "core/api/supabase_manager.h"
#include "core/widgets/projects/project_form_kit.h"
#include "core/widgets/style/widget_style.h"
#include "platform/base/async.h"
#include "platform/base/number_input.h"
#include "platform/base/number_text.h"
#include "platform/supabase/supabase_client.h"
#include "platform/ui/colors.h"
#include "platform/ui/flow_layout.h"
#include "platform/ui/fonts.h"
#include "platform/ui/message_bar.h"
#include "platform/ui/page_app_bar.h"
#include "platform/ui/progress_indicator.h"

#include <QCheckBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

const QColor kGrey600(0x75, 0x75, 0x75);
const QColor kGrey800(0x42, 0x42, 0x42);

// The chip background is the same colour at 12% opacity, so each badge is tinted to match its text
// colour; `px` is passed to wstyle::chip unchanged.
QLabel* badge(const QString& text, const QColor& color, int px = 12) {
    return wstyle::chip(text, color, wstyle::withOpacity(color, 0.12), px);
}

// The range is 0..1000, so the bar resolves tenths of a percent. The value is clamped to 0..100,
// then scaled by 10 and rounded: 42.37 becomes 424, 130 fills the bar at 1000, and a negative
// value gives 0.
QProgressBar* fundingBar(double percentage, const QColor& color, int height) {
    auto* bar = new QProgressBar;
    bar->setObjectName(QStringLiteral("fundingBar"));
    bar->setRange(0, 1000);
    bar->setValue(int(std::lround(std::clamp(percentage, 0.0, 100.0) * 10)));
    bar->setTextVisible(false);
    bar->setFixedHeight(height);
    // The first arg call fills %1 (track at 15% opacity) and %2 (chunk colour); the second fills
    // %3 in both rules with half the height, so the ends are fully rounded (height 10 gives radius
    // 5).
    bar->setStyleSheet(QStringLiteral("QProgressBar { background: %1; border: none; border-radius: %3px; }"
                                      "QProgressBar::chunk { background: %2; border-radius: %3px; }")
                           .arg(wstyle::css(wstyle::withOpacity(color, 0.15)), color.name())
                           .arg(height / 2));
    return bar;
}

QFrame* card(QWidget* parent = nullptr) {
    // The frame is tagged with the dynamic property `card`, which a style sheet can select with
    // [card="true"]. WA_StyledBackground makes style-sheet backgrounds paint on it.
    auto* frame = new QFrame(parent);
    frame->setProperty("card", true);
    frame->setAttribute(Qt::WA_StyledBackground, true);
    return frame;
}

QLabel* sectionTitle(const QString& text) { return wstyle::text(text, 20, QFont::Bold); }

// A button filled with `color`, white text, and room for a progress circle.
QPushButton* filledButton(const QString& text, const QString& icon, const QColor& color, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    if (!icon.isEmpty()) button->setIcon(ui::materialIcon(icon, Qt::white, 20));
    button->setCursor(Qt::PointingHandCursor);
    button->setAccessibleName(text);
    // Pressing darkens the fill through QColor::darker(115); a disabled button, as during
    // processing, shows the colour at 60% opacity.
    button->setStyleSheet(QStringLiteral("QPushButton { color: white; background: %1; border: none; border-radius: 12px;"
                                         " padding: 14px 20px; font-size: 16px; font-weight: 700; }"
                                         "QPushButton:pressed { background: %2; }"
                                         "QPushButton:disabled { background: %3; }")
                              .arg(color.name(), color.darker(115).name(), wstyle::css(wstyle::withOpacity(color, 0.6))));
    return button;
}

} // namespace

ProjectDetailsScreen::ProjectDetailsScreen(ProjectModel project, QWidget* parent)
    : QWidget(parent), project_(std::move(project)) {
    setObjectName(QStringLiteral("projectDetailsScreen"));
    const QColor primary = wstyle::primary();

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    auto* appBar = new ui::PageAppBar(QStringLiteral("Project Details"), this);
    appBar->showBackButton();
    root->addWidget(appBar);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("projectDetailsScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The page has no parent until scroll->setWidget at the end of the constructor hands it to the
    // scroll area. Because the scroll area is widget-resizable with the horizontal bar off, the
    // page always takes the viewport width, so long text wraps.
    auto* page = new QWidget;
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 24);
    pageLayout->setSpacing(0);

    // Banner.
    auto* banner = new QFrame(page);
    banner->setObjectName(QStringLiteral("projectBanner"));
    banner->setFixedHeight(200);
    banner->setAttribute(Qt::WA_StyledBackground, true);
    banner->setStyleSheet(QStringLiteral("QFrame#projectBanner { background: qlineargradient(x1:0, y1:0, x2:1, y2:1,"
                                         " stop:0 %1, stop:1 %2); }")
                              .arg(wstyle::css(primary), wstyle::css(wstyle::withOpacity(primary, 0.7))));
    auto* bannerLayout = new QHBoxLayout(banner);
    // The icon is white at alpha 77 of 255, roughly 30%, so it reads as a watermark over the
    // gradient.
    bannerLayout->addWidget(wstyle::iconLabel(QStringLiteral("precision_manufacturing"), QColor(255, 255, 255, 77), 96),
                            0, Qt::AlignCenter);
    pageLayout->addWidget(banner);

    // Body, centred and at most 880 wide.
    auto* centring = new QHBoxLayout;
    centring->setContentsMargins(16, 20, 16, 0);
    auto* body = new QWidget(page);
    body->setMaximumWidth(880);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    centring->addWidget(body, 1);
    pageLayout->addLayout(centring);

    // Name and status.
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(12);
    QLabel* name = wstyle::text(project_.projectName, 26, QFont::Bold);
    name->setObjectName(QStringLiteral("projectName"));
    name->setWordWrap(true);
    // A minimum width of 1 lets the layout narrow this word-wrapped label instead of widening the
    // row, which keeps the status badge on screen for long names.
    name->setMinimumWidth(1);
    titleRow->addWidget(name, 1);
    const QColor statusColor = projectkit::statusColor(project_.projectStatus);
    // The badge shows the status uppercased; statusColor lowercases its input, so the colour does
    // not depend on case.
    QLabel* status = badge(project_.projectStatus.toUpper(), statusColor);
    status->setObjectName(QStringLiteral("statusBadge"));
    // The badge is top-aligned, so it stays beside the first line when the name wraps.
    titleRow->addWidget(status, 0, Qt::AlignTop);
    column->addLayout(titleRow);

    // Category and difficulty.
    auto* badges = new QHBoxLayout;
    badges->setSpacing(8);
    QLabel* category = badge(project_.projectCategory, primary, 13);
    category->setObjectName(QStringLiteral("categoryBadge"));
    badges->addWidget(category);
    const QColor difficultyColor = projectkit::difficultyColor(project_.difficultyLevel);
    QLabel* difficulty = badge(project_.difficultyLevel, difficultyColor, 13);
    difficulty->setObjectName(QStringLiteral("difficultyBadge"));
    badges->addWidget(difficulty);
    badges->addStretch(1);
    column->addLayout(badges);

    column->addSpacing(4);
    // _buildFundingCard also wires the Support button to the donation dialog.
    column->addWidget(_buildFundingCard());

    // About.
    column->addSpacing(4);
    column->addWidget(sectionTitle(QStringLiteral("About This Project")));
    QLabel* description = wstyle::text(project_.projectDescription, 15, QFont::Normal, kGrey800);
    description->setObjectName(QStringLiteral("projectDescription"));
    description->setWordWrap(true);
    description->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(description);

    // learningOutcomes is optional; the section is left out both when the value is absent and when
    // the list is empty.
    if (project_.learningOutcomes && !project_.learningOutcomes->isEmpty()) {
        column->addSpacing(4);
        column->addWidget(sectionTitle(QStringLiteral("What You'll Learn")));
        for (const QString& outcome : *project_.learningOutcomes) {
            auto* line = new QHBoxLayout;
            line->setSpacing(10);
            // The check icon is top-aligned, so it sits beside the first line of a wrapped
            // outcome.
            line->addWidget(wstyle::iconLabel(QStringLiteral("check_circle"), ui::Colors::green(), 20), 0, Qt::AlignTop);
            QLabel* text = wstyle::text(outcome, 15, QFont::Normal, kGrey800);
            text->setObjectName(QStringLiteral("learningOutcome"));
            text->setWordWrap(true);
            text->setMinimumWidth(1);
            line->addWidget(text, 1);
            column->addLayout(line);
        }
    }

    // The skills section follows the same rule: there is no title and no container unless at least
    // one skill exists.
    if (project_.skillsRequired && !project_.skillsRequired->isEmpty()) {
        column->addSpacing(4);
        column->addWidget(sectionTitle(QStringLiteral("Skills Needed")));
        auto* skills = new QWidget(body);
        auto* flow = new ui::FlowLayout(skills, 8, 8);
        for (const QString& skill : *project_.skillsRequired) {
            auto* chip = new QFrame(skills);
            chip->setObjectName(QStringLiteral("skillChip"));
            chip->setAttribute(Qt::WA_StyledBackground, true);
            chip->setStyleSheet(QStringLiteral("QFrame#skillChip { background: #EEEEEE; border-radius: 12px; }"));
            // With a Maximum horizontal policy, a chip is never wider than its content, so the
            // flow layout can pack several chips on one line.
            chip->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
            auto* chipLayout = new QHBoxLayout(chip);
            chipLayout->setContentsMargins(12, 5, 12, 5);
            // projectkit::chipText gives an eliding plain-text label whose tooltip holds the full
            // skill name.
            QLabel* text = projectkit::chipText(skill, chip);
            text->setObjectName(QStringLiteral("skillBadge"));
            text->setFont(wstyle::inter(13, QFont::Medium));
            text->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(kGrey800.name()));
            chipLayout->addWidget(text);
            flow->addWidget(chip);
        }
        column->addWidget(skills);
    }

    // Details rows.
    column->addSpacing(4);
    column->addWidget(sectionTitle(QStringLiteral("Project Details")));
    QFrame* details = card(body);
    details->setObjectName(QStringLiteral("detailsCard"));
    auto* rows = new QVBoxLayout(details);
    rows->setContentsMargins(20, 8, 20, 8);
    rows->setSpacing(0);
    QList<QWidget*> detailRows{
        _buildDetailRow(QStringLiteral("schedule"), QStringLiteral("Duration"),
                        QString::number(project_.estimatedDurationWeeks.value_or(0)) + QStringLiteral(" weeks")),
        _buildDetailRow(QStringLiteral("people"), QStringLiteral("Donors"), QString::number(project_.donorCount)),
        _buildDetailRow(QStringLiteral("visibility"), QStringLiteral("Views"), QString::number(project_.viewsCount))};
    // Location is the only optional row and is added last, so there are either three or four rows.
    if (project_.location) {
        detailRows.append(_buildDetailRow(QStringLiteral("location_on"), QStringLiteral("Location"), *project_.location));
    }
    // A divider goes before every row except the first, so n rows get n−1 dividers; with a
    // location, four rows get three.
    for (int i = 0; i < detailRows.size(); ++i) {
        if (i > 0) {
            auto* divider = new QFrame(details);
            divider->setFixedHeight(1);
            divider->setStyleSheet(QStringLiteral("background: rgba(0,0,0,20); border: none;"));
            rows->addWidget(divider);
        }
        rows->addWidget(detailRows[i]);
    }
    column->addWidget(details);
    // The stretch keeps the sections at the top when the viewport is taller than the content.
    column->addStretch(1);

    scroll->setWidget(page);
    root->addWidget(scroll, 1);
}

QString ProjectDetailsScreen::wholeDollars(double amount) { return QStringLiteral("$") + base::fixedText(amount, 0); }

QString ProjectDetailsScreen::percentText(double percentage) {
    return base::fixedText(percentage, 1) + QStringLiteral("%");
}

QWidget* ProjectDetailsScreen::_buildDetailRow(const QString& icon, const QString& label, const QString& value) {
    // The row is created without a parent and is reparented when the constructor adds it to the
    // details card's layout. Its accessible name is the label, so each row can be told apart.
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("detailRow"));
    row->setAccessibleName(label);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 12, 0, 12);
    layout->setSpacing(14);
    layout->addWidget(wstyle::iconLabel(icon, wstyle::primary(), 22), 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(wstyle::text(label, 12, QFont::Normal, kGrey600));
    QLabel* valueLabel = wstyle::text(value, 16, QFont::DemiBold);
    valueLabel->setObjectName(QStringLiteral("detailValue"));
    valueLabel->setWordWrap(true);
    // A word-wrapped value with minimum width 1 wraps a long location instead of widening the
    // card.
    valueLabel->setMinimumWidth(1);
    texts->addWidget(valueLabel);
    layout->addLayout(texts, 1);
    return row;
}

QWidget* ProjectDetailsScreen::_buildFundingCard() {
    const QColor primary = wstyle::primary();
    // The percentage is read once and feeds both the header text and the bar, so the two always
    // agree.
    const double percentage = project_.fundingPercentage();
    // The card is created without a parent; the constructor's column takes it over when it adds
    // it.
    QFrame* frame = card();
    frame->setObjectName(QStringLiteral("fundingCard"));
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(12);

    auto* header = new QHBoxLayout;
    header->addWidget(wstyle::text(QStringLiteral("Funding Progress"), 18, QFont::Bold), 1);
    QLabel* percent = wstyle::text(percentText(percentage), 18, QFont::Bold, primary);
    percent->setObjectName(QStringLiteral("fundingPercent"));
    header->addWidget(percent);
    layout->addLayout(header);
    layout->addWidget(fundingBar(percentage, primary, 10));

    // The figure helper stacks a bold amount over a grey caption, both aligned to the same side.
    // `name` becomes the object name of the amount label only, not the caption.
    auto figure = [](const QString& amount, const QString& caption, const QString& name, Qt::Alignment align) {
        auto* box = new QVBoxLayout;
        box->setSpacing(2);
        QLabel* value = wstyle::text(amount, 22, QFont::Bold);
        value->setObjectName(name);
        value->setAlignment(align);
        box->addWidget(value);
        QLabel* under = wstyle::text(caption, 13, QFont::Normal, kGrey600);
        under->setAlignment(align);
        box->addWidget(under);
        return box;
    };
    auto* figures = new QHBoxLayout;
    figures->addLayout(figure(wholeDollars(project_.currentFunding), QStringLiteral("Raised"), QStringLiteral("raisedAmount"),
                              Qt::AlignLeft));
    // The stretch pushes Raised to the left edge and Goal to the right edge.
    figures->addStretch(1);
    figures->addLayout(figure(wholeDollars(project_.fundingGoal), QStringLiteral("Goal"), QStringLiteral("goalAmount"),
                              Qt::AlignRight));
    layout->addLayout(figures);

    QPushButton* support = filledButton(QStringLiteral("Support This Project"), QStringLiteral("volunteer_activism"),
                                        primary, frame);
    support->setObjectName(QStringLiteral("supportButton"));
    // With `this` as the context object, the connection is dropped if the page is destroyed before
    // the button.
    connect(support, &QPushButton::clicked, this, [this] { _showDonationDialog(); });
    layout->addWidget(support);
    return frame;
}

QDialog* ProjectDetailsScreen::donationDialog() const {
    // The result is null both when no dialog exists (never built, or destroyed, which clears the
    // QPointer) and when it exists but is hidden after Cancel or a successful donation.
    return m_dialog && m_dialog->isVisible() ? m_dialog.data() : nullptr;
}

void ProjectDetailsScreen::_showDonationDialog() {
    if (m_dialog) {
        // A dialog that is already showing is left alone, so repeated clicks never stack a second
        // open call.
        if (!m_dialog->isVisible()) m_dialog->open();
        return;
    }
    // Made at the first opening and kept, hidden, while the page lives: its
    // fields are the page's amount, message and anonymous choice.
    const QColor primary = wstyle::primary();
    // Parenting the dialog to the page ties its lifetime to the page; m_dialog is a QPointer, so
    // it becomes null if the dialog is destroyed.
    auto* dialog = new QDialog(this);
    m_dialog = dialog;
    dialog->setObjectName(QStringLiteral("donationDialog"));
    dialog->setWindowTitle(QStringLiteral("Support This Project"));
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAttribute(Qt::WA_StyledBackground, true);
    dialog->setStyleSheet(QStringLiteral("QDialog { background: white; }") + projectkit::formStyleSheet(primary));
    // The width is the window width less 48, held between 280 and 480: a 400-wide window gives
    // 352, a 1200-wide window gives 480, and a 300-wide window gives 280.
    dialog->setFixedWidth(std::clamp(window()->width() - 48, 280, 480));

    auto* outer = new QVBoxLayout(dialog);
    outer->setContentsMargins(24, 24, 24, 16);
    outer->setSpacing(12);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(10);
    titleRow->addWidget(wstyle::iconLabel(QStringLiteral("volunteer_activism"), primary, 24));
    QLabel* title = wstyle::text(QStringLiteral("Support This Project"), 20, QFont::Bold);
    title->setObjectName(QStringLiteral("dialogTitle"));
    titleRow->addWidget(title, 1);
    outer->addLayout(titleRow);

    auto* scroll = new QScrollArea(dialog);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    content->setStyleSheet(QStringLiteral("background: white;"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 4, 0);
    column->setSpacing(10);

    // 1. Progress.
    auto* progressBox = new QFrame(content);
    progressBox->setObjectName(QStringLiteral("donationProgress"));
    progressBox->setAttribute(Qt::WA_StyledBackground, true);
    progressBox->setStyleSheet(QStringLiteral("QFrame#donationProgress { background: %1; border-radius: 12px; }")
                                   .arg(wstyle::css(wstyle::withOpacity(primary, 0.08))));
    auto* progressLayout = new QVBoxLayout(progressBox);
    progressLayout->setContentsMargins(16, 14, 16, 14);
    progressLayout->setSpacing(8);
    auto* progressHeader = new QHBoxLayout;
    progressHeader->addWidget(wstyle::text(QStringLiteral("Current Progress"), 14, QFont::DemiBold), 1);
    QLabel* percent = wstyle::text(percentText(project_.fundingPercentage()), 14, QFont::Bold, primary);
    percent->setObjectName(QStringLiteral("dialogPercent"));
    progressHeader->addWidget(percent);
    progressLayout->addLayout(progressHeader);
    progressLayout->addWidget(fundingBar(project_.fundingPercentage(), primary, 8));
    auto* progressFigures = new QHBoxLayout;
    QLabel* raised = wstyle::text(wholeDollars(project_.currentFunding) + QStringLiteral(" raised"), 13, QFont::Normal, kGrey600);
    raised->setObjectName(QStringLiteral("dialogRaised"));
    progressFigures->addWidget(raised, 1);
    QLabel* goal = wstyle::text(QStringLiteral("Goal: ") + wholeDollars(project_.fundingGoal), 13, QFont::Normal, kGrey600);
    goal->setObjectName(QStringLiteral("dialogGoal"));
    progressFigures->addWidget(goal);
    progressLayout->addLayout(progressFigures);
    column->addWidget(progressBox);

    // 2. Amount and 3. presets.
    column->addSpacing(4);
    column->addWidget(wstyle::text(QStringLiteral("Donation Amount ($)"), 14, QFont::DemiBold, kGrey800));
    // amountController and the other member pointers are set only here, while the dialog is built.
    // _processDonation treats a null amountController as "dialog never opened".
    amountController = new QLineEdit(content);
    amountController->setObjectName(QStringLiteral("amountController"));
    amountController->setProperty("formField", true);
    amountController->setAccessibleName(QStringLiteral("Donation Amount ($)"));
    amountController->setPlaceholderText(QStringLiteral("Enter amount"));
    // This is only an input-method hint; nothing restricts what is typed, so the text is parsed
    // and checked when the user submits.
    amountController->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    amountController->addAction(ui::materialIcon(QStringLiteral("attach_money"), kGrey600, 20), QLineEdit::LeadingPosition);
    column->addWidget(amountController);
    auto* presets = new QHBoxLayout;
    presets->setSpacing(8);
    for (int value : {10, 25, 50, 100}) {
        auto* chip = new QPushButton(QStringLiteral("$") + QString::number(value), content);
        chip->setObjectName(QStringLiteral("presetChip"));
        chip->setCursor(Qt::PointingHandCursor);
        // Preset chips are not auto-default, so pressing Enter in the amount field reaches the
        // default Donate button and not a chip.
        chip->setAutoDefault(false);
        chip->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %3; border-radius: 16px;"
                                           " min-height: 20px; padding: 6px 14px; font-weight: 600; }")
                                .arg(primary.name(), wstyle::css(wstyle::withOpacity(primary, 0.08)),
                                     wstyle::css(wstyle::withOpacity(primary, 0.3))));
        // A preset replaces whatever is in the field with the whole number, for example "25",
        // which readReal later parses.
        connect(chip, &QPushButton::clicked, this, [this, value] { amountController->setText(QString::number(value)); });
        presets->addWidget(chip);
    }
    presets->addStretch(1);
    column->addLayout(presets);

    // 4. Message.
    column->addSpacing(4);
    column->addWidget(wstyle::text(QStringLiteral("Message (Optional)"), 14, QFont::DemiBold, kGrey800));
    messageController = new QPlainTextEdit(content);
    messageController->setObjectName(QStringLiteral("messageController"));
    messageController->setProperty("formField", true);
    messageController->setAccessibleName(QStringLiteral("Message (Optional)"));
    messageController->setPlaceholderText(QStringLiteral("Leave a message of support..."));
    // Tab moves focus onward instead of inserting a tab character into the message.
    messageController->setTabChangesFocus(true);
    // The fixed height fits three lines of the edit's current font plus 26 pixels for padding and
    // border.
    messageController->setFixedHeight(QFontMetrics(messageController->font()).lineSpacing() * 3 + 26);
    column->addWidget(messageController);

    // 5. Anonymous.
    m_anonymousBox = new QCheckBox(QStringLiteral("Make this donation anonymous"), content);
    m_anonymousBox->setObjectName(QStringLiteral("anonymousBox"));
    // The box starts from the page's flag, and each toggle writes back to it, so isAnonymous_ is
    // what _processDonation sends.
    m_anonymousBox->setChecked(isAnonymous_);
    connect(m_anonymousBox, &QCheckBox::toggled, this, [this](bool on) { isAnonymous_ = on; });
    column->addWidget(m_anonymousBox);
    column->addStretch(1);
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);

    // Actions.
    auto* actions = new QHBoxLayout;
    actions->setSpacing(8);
    actions->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), dialog);
    cancel->setObjectName(QStringLiteral("dialogCancel"));
    cancel->setCursor(Qt::PointingHandCursor);
    cancel->setAutoDefault(false);
    cancel->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none; padding: 10px 16px;"
                                         " font-weight: 600; }")
                              .arg(primary.name()));
    // reject only hides the dialog, which is kept, so the fields keep their values for the next
    // opening.
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    actions->addWidget(cancel);
    m_donateButton = filledButton(QStringLiteral("Donate Now"), QString(), primary, dialog);
    m_donateButton->setObjectName(QStringLiteral("donateButton"));
    m_donateButton->setMinimumWidth(132);
    // As the default button, Donate Now is triggered by Enter from the single-line amount field.
    m_donateButton->setDefault(true);
    // The layout inside the button centres the spinner over it; _setProcessing clears the text
    // while the spinner shows, so the two never overlap.
    auto* buttonLayout = new QHBoxLayout(m_donateButton);
    buttonLayout->setContentsMargins(0, 0, 0, 0);
    auto* progress = new ui::CircularProgressIndicator(m_donateButton, 18);
    progress->setColor(Qt::white);
    progress->setStrokeWidth(2);
    progress->hide();
    buttonLayout->addWidget(progress, 0, Qt::AlignCenter);
    m_donateProgress = progress;
    // startDetached lets the click handler return at once while the coroutine runs on; its
    // re-entry guard handles clicks that arrive before the button is disabled.
    connect(m_donateButton, &QPushButton::clicked, this, [this] { base::startDetached(_processDonation()); });
    actions->addWidget(m_donateButton);
    outer->addLayout(actions);

    dialog->adjustSize();
    // The height is the natural height, capped at the larger of 320 and the window height less 48.
    // A natural height of 700 in a 600-high window becomes 552; in a 300-high window it becomes
    // 320. The scroll area absorbs the rest.
    dialog->resize(dialog->width(), std::min(dialog->height(), std::max(320, window()->height() - 48)));
    // This applies the current processing state to the newly built button and spinner.
    _setProcessing(isProcessing_);
    dialog->open();
}

void ProjectDetailsScreen::_setProcessing(bool processing) {
    // The flag is stored even before the dialog exists; only the widget updates are skipped in
    // that case.
    isProcessing_ = processing;
    if (!m_donateButton) return;
    m_donateButton->setEnabled(!processing);
    m_donateButton->setText(processing ? QString() : QStringLiteral("Donate Now"));
    m_donateProgress->setVisible(processing);
}

QCoro::Task<void> ProjectDetailsScreen::_processDonation() {
    // The coroutine returns early while a donation is in flight or before the dialog, and so the
    // amount field, has been built.
    if (isProcessing_ || !amountController) co_return;
    const std::optional<double> amount = base::readReal(amountController->text());
    // Text that readReal cannot parse, "0" and "-5" are all rejected before any backend call, and
    // the processing state is left unchanged.
    if (!amount || *amount <= 0) {
        ui::showErrorBar(this, QStringLiteral("Please enter a valid donation amount"), 4000);
        co_return;
    }
    QString userId;
    // Any exception while looking up the current user leaves userId empty, which is handled
    // exactly like being signed out.
    try {
        if (const auto user = SupabaseManager::instance().client().auth().currentUser()) userId = user->id;
    } catch (...) {
        // No backend client: nobody is signed in.
    }
    if (userId.isEmpty()) {
        ui::showWarningBar(this, QStringLiteral("Please log in to make a donation"), 4000);
        co_return;
    }

    // Processing is switched on before the request starts, so the button is disabled and re-entry
    // is blocked throughout the await.
    _setProcessing(true);
    const QString trimmed = messageController->toPlainText().trimmed();
    // The message is trimmed, and whitespace-only text is sent as no message at all.
    const std::optional<QString> message = trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
    // The page can be destroyed during the await; self becomes null then, and the coroutine
    // returns without touching any member.
    QPointer<ProjectDetailsScreen> self(this);
    auto request = projectService.donateToProject(project_.id, userId, *amount, message, isAnonymous_);
    const bool done = co_await std::move(request);
    if (!self) co_return;
    _setProcessing(false);
    // On failure the dialog stays open with its amount and message, so the user can retry straight
    // away.
    if (!done) {
        ui::showErrorBar(this, QStringLiteral("Failed to process donation. Please try again."), 4000);
        co_return;
    }
    // On success the dialog is hidden but its fields are not cleared, so the next opening shows
    // the same amount and message.
    if (m_dialog && m_dialog->isVisible()) m_dialog->accept();
    ui::MessageBarSpec thanks;
    // The thank-you text shows the parsed amount with two decimals, so an entry of 25 is shown as
    // 25.00.
    thanks.text = QStringLiteral("Thank you for your $") + base::fixedText(*amount, 2) + QStringLiteral(" donation!");
    thanks.background = ui::Colors::green();
    thanks.durationMs = 3000;
    thanks.icon = ui::materialIcon(QStringLiteral("check_circle"), Qt::white, 20);
    ui::MessageBarHost::of(this)->show(thanks);
}
