// The step pages of the onboarding screen and their cards.

#include "core/screens/onboarding/onboarding_screen.h"

#include "flavour/flavor_config.h"
#include "platform/ui/fonts.h"
#include "platform/ui/ratio_grid_layout.h"

#include <QGraphicsDropShadowEffect>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVariantAnimation>
#include <QVBoxLayout>

namespace {

// Material colours used by the step pages.
const QColor kGreen(0x4C, 0xAF, 0x50);
const QColor kBlue(0x21, 0x96, 0xF3);
const QColor kPurple(0x9C, 0x27, 0xB0);
const QColor kOrange(0xFF, 0x98, 0x00);
const QColor kRed(0xF4, 0x43, 0x36);
const QColor kAmber(0xFF, 0xC1, 0x07);
const QColor kGrey(0x9E, 0x9E, 0x9E);
// kDark is the unselected level-name colour that applyLook blends toward the level colour.
const QColor kDark(0x21, 0x21, 0x21);

// Read from the flavour's theme on each call, so a page uses whatever theme is active when it is
// built.
QColor primaryColour() {
    return FlavorConfig::instance().theme->primary;
}

// Takes the colour by value and returns a copy whose alpha is set as a fraction from 0 to 1; the
// caller's colour is left unchanged.
QColor withAlpha(QColor colour, qreal alpha) {
    colour.setAlphaF(alpha);
    return colour;
}

// Writes the colour as a stylesheet rgba() with QColor's 0..255 integer alpha. This keeps the
// alpha set by withAlpha, which QColor::name() would drop.
QString rgba(const QColor& colour) {
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(colour.red())
        .arg(colour.green())
        .arg(colour.blue())
        .arg(colour.alpha());
}

// Linear blend per channel, alpha included: t = 0 gives a and t = 1 gives b. Blending white with a
// channel of 0.3 at t = 0.1 gives 1 + (0.3 - 1) × 0.1 = 0.93.
QColor mix(const QColor& a, const QColor& b, qreal t) {
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                            a.blueF() + (b.blueF() - a.blueF()) * t, a.alphaF() + (b.alphaF() - a.alphaF()) * t);
}

// The label is fixed at the icon's size and has no background or border, so it adds nothing around
// the icon inside styled frames.
QLabel* iconLabel(const QString& icon, const QColor& colour, int size, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setPixmap(ui::materialIcon(icon, colour, size).pixmap(size, size));
    label->setFixedSize(size, size);
    label->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    return label;
}

// Plain text with word wrap. The given style follows a transparent, borderless base, so a property
// repeated in it overrides the base.
QLabel* text(const QString& value, const QString& style, QWidget* parent) {
    auto* label = new QLabel(value, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("background: transparent; border: none; ") + style);
    return label;
}

// An icon on a small rounded tile.
QLabel* iconTile(const QString& icon, const QColor& iconColour, const QColor& tile, int size, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setFixedSize(size, size);
    label->setAlignment(Qt::AlignCenter);
    // The icon is 55% of the tile: a 52 tile draws a 28 icon (52 × 55 / 100 = 28.6, truncated).
    label->setPixmap(ui::materialIcon(icon, iconColour, size * 55 / 100).pixmap(size * 55 / 100, size * 55 / 100));
    label->setStyleSheet(QStringLiteral("background: %1; border: none; border-radius: 10px;").arg(rgba(tile)));
    return label;
}

// A frame that runs an action when clicked.
class TapFrame : public QFrame {
public:
    // Empty by default, in which case a click does nothing beyond QFrame's own handling.
    std::function<void()> onTap;
    using QFrame::QFrame;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        // Fires only when the left button is released inside the frame, so a press dragged off the
        // card cancels the tap. The base handler still runs afterwards; a tap that rebuilds the
        // page leaves this frame alive, since redraw deletes the old page later.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap) onTap();
        QFrame::mouseReleaseEvent(event);
    }
};

// A picture cropped to fill a size, with the upper corners rounded.
QPixmap croppedPicture(const QPixmap& source, const QSize& size, int radius, bool roundAllCorners) {
    QPixmap out(size);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    // Without roundAllCorners the rounded rectangle runs radius pixels below the picture, so its
    // lower corners fall outside and only the top ones come out round. For 64 × 64 at radius 12
    // the clip is 64 × 76.
    clip.addRoundedRect(QRectF(0, 0, size.width(), size.height() + (roundAllCorners ? 0 : radius)), radius, radius);
    p.setClipPath(clip);
    // Scaling by expanding covers both sides, and centring cuts the overflow evenly: a 200 × 100
    // source for 64 × 64 becomes 128 × 64, drawn at x = -32.
    const QPixmap scaled = source.scaled(size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    p.drawPixmap((size.width() - scaled.width()) / 2, (size.height() - scaled.height()) / 2, scaled);
    return out;
}

// A picture cropped to cover the label at whatever size the card gives it,
// its top corners rounded.
class CoverPicture : public QLabel {
public:
    CoverPicture(const QPixmap& source, int radius, QWidget* parent) : QLabel(parent), m_source(source), m_radius(radius) {
        // Ignored size policy keeps the pixmap's size from driving the layout; the card decides
        // the size and the picture follows it.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
        setMinimumSize(40, 40);
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        // Each resize crops again from the unscaled m_source, never from the last result, so
        // repeated resizes lose no detail. An empty size is skipped.
        if (!size().isEmpty()) setPixmap(croppedPicture(m_source, size(), m_radius, false));
    }

private:
    QPixmap m_source;
    int m_radius;
};

// A grid of `columns` cells of one width-to-height ratio, each at most
// `maxCellWidth` wide: the cells shrink with a narrow window.
QWidget* cardGrid(QWidget* parent, int columns, qreal ratio, int maxCellWidth, const QList<QWidget*>& cards) {
    constexpr int gap = 14;
    auto* host = new QWidget(parent);
    // The column function ignores the width it is passed, so the column count is fixed.
    auto* grid = new ui::RatioGridLayout([columns](int) { return columns; }, ratio, gap, host);
    for (QWidget* card : cards) grid->addWidget(card);
    // Caps the host so no cell passes maxCellWidth: three 150 columns give 3 × 150 + 2 × 14 = 478,
    // and two 220 columns give 2 × 220 + 14 = 454.
    host->setMaximumWidth(columns * maxCellWidth + (columns - 1) * gap);
    return host;
}

// Builds a parentless page and hands its column layout back through body, which the caller fills;
// the scroll area given the page by setWidget becomes its owner. An empty title adds neither
// heading nor subtitle, leaving the page to place its own heading.
QWidget* page(const QString& title, const QString& subtitle, QVBoxLayout** body) {
    auto* widget = new QWidget;
    auto* column = new QVBoxLayout(widget);
    column->setContentsMargins(32, 24, 32, 24);
    column->setSpacing(8);
    if (!title.isEmpty()) {
        auto* heading = text(title, QStringLiteral("font-size: 26px; font-weight: 700; color: #212121;"), widget);
        heading->setObjectName(QStringLiteral("stepTitle"));
        column->addWidget(heading);
        column->addWidget(text(subtitle, QStringLiteral("font-size: 15px; color: #757575;"), widget));
        column->addSpacing(16);
    }
    *body = column;
    return widget;
}

// One entry per level. bullets fill the box shown inside the card when that level is selected, and
// note fills the panel above the cards.
struct SkillLevelInfo {
    QString level, description, icon;
    QColor colour;
    QString bullets, note;
};

// Built once, on first use. These level strings are what m_skillLevel holds, and _buildProjectCard
// compares against Intermediate and Advanced, so renaming one changes the difficulty badges too.
const QList<SkillLevelInfo>& skillLevels() {
    static const QList<SkillLevelInfo> levels{
        {"Beginner", "Just getting started with coding", "emoji_events", kGreen,
         "• Learn basics\n• Step-by-step guides\n• Simple projects",
         "We'll start with the fundamentals and build your confidence step by step."},
        {"Intermediate", "Some experience with coding", "rocket_launch", kBlue,
         "• Build real apps\n• Advanced concepts\n• Team projects",
         "Ready to tackle more complex projects and learn advanced techniques."},
        {"Advanced", "Comfortable with multiple languages", "psychology", kPurple,
         "• Complex systems\n• AI & ML projects\n• Competitions",
         "Perfect for building sophisticated applications and exploring cutting-edge tech."},
    };
    return levels;
}

QString interestImage(const QString& interest) {
    static const QHash<QString, QString> images{
        {"Robotics", "robotics.jpg"},          {"AI & Machine Learning", "ai.jpg"},
        {"Web Development", "web_dev.jpg"},    {"Mobile Apps", "mobile.jpg"},
        {"Game Development", "game_dev.jpg"},  {"Data Science", "data_science.jpg"},
        {"Cybersecurity", "cybersecurity (1).jpg"}, {"IoT & Hardware", "iot.jpg"},
    };
    // An interest missing from the table yields only the folder path, which loads no pixmap, so
    // its card falls back to the icon. The keys must equal interestOptions exactly.
    return QStringLiteral(":/assets/interests/") + images.value(interest);
}

} // namespace

QString OnboardingScreen::_getIconForInterest(const QString& interest) {
    static const QHash<QString, QString> icons{
        {"Robotics", "precision_manufacturing"}, {"AI & Machine Learning", "psychology"},
        {"Web Development", "language"},         {"Mobile Apps", "smartphone"},
        {"Game Development", "sports_esports"},  {"Data Science", "analytics"},
        {"Cybersecurity", "security"},           {"IoT & Hardware", "input"},
    };
    // Keys must match interestOptions exactly, or the interest's card falls back to the star.
    return icons.value(interest, QStringLiteral("star_border"));
}

QWidget* OnboardingScreen::buildStep(Step step) {
    switch (step) {
    case Step::studentInterests: return _buildStudentInterestsStep();
    case Step::studentSkillLevel: return _buildStudentSkillLevelStep();
    case Step::studentDiscovery: return _buildStudentDiscoveryStep();
    case Step::communityConnect: return _buildCommunityConnectStep();
    case Step::communityChallenge: return _buildCommunityChallengeStep();
    case Step::employerSkills: return _buildEmployerSkillsStep();
    case Step::employerStudents: return _buildEmployerStudentsStep();
    case Step::managementOverview: return _buildManagementOverviewStep();
    case Step::managementTools: return _buildManagementToolsStep();
    // welcome has no builder of its own and falls through to the default page, as would any value
    // the switch does not list.
    case Step::welcome: break;
    }
    return _buildDefaultStep();
}

QWidget* OnboardingScreen::_buildStudentInterestsStep() {
    QVBoxLayout* body = nullptr;
    QWidget* widget = page(QStringLiteral("What interests you?"),
                           QStringLiteral("Select topics you'd like to explore and learn about."), &body);
    const QColor primary = primaryColour();
    QList<QWidget*> cards;
    for (int i = 0; i < interestOptions.size(); ++i) {
        const QString interest = interestOptions[i];
        // Selection is read at build time. A tap changes it and redraw rebuilds this whole page,
        // so a card never restyles itself.
        const bool selected = m_selectedInterests.contains(interest);
        auto* card = new TapFrame(widget);
        card->setObjectName(QStringLiteral("interestCard"));
        card->setProperty("interest", interest);
        card->setProperty("selected", selected);
        card->setCursor(Qt::PointingHandCursor);
        card->setStyleSheet(selected ? QStringLiteral("QFrame#interestCard { background: %1; border: 2px solid %2; "
                                                      "border-radius: 12px; }")
                                           .arg(rgba(withAlpha(primary, 0.1)), primary.name())
                                     : QStringLiteral("QFrame#interestCard { background: #F5F5F5; border: 1px solid "
                                                      "#BDBDBD; border-radius: 12px; }"));
        auto* column = new QVBoxLayout(card);
        // The inner margins equal the border width, 2 when selected and 1 otherwise, so the
        // picture sits just inside the border; the bottom keeps 8 under the text.
        column->setContentsMargins(selected ? 2 : 1, selected ? 2 : 1, selected ? 2 : 1, 8);
        column->setSpacing(6);
        const QPixmap image(interestImage(interest));
        // With a loaded image the picture is a CoverPicture rounded at 11, one less than the
        // card's 12. Without one, a plain label shows the interest's icon on a grey band rounded
        // at the top.
        QLabel* picture = image.isNull() ? new QLabel(card) : new CoverPicture(image, 11, card);
        picture->setObjectName(QStringLiteral("interestPicture"));
        picture->setAlignment(Qt::AlignCenter);
        picture->setMinimumHeight(48);
        if (!image.isNull()) {
            picture->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
        } else {
            picture->setProperty("fallbackIcon", _getIconForInterest(interest));
            // The fallback icon takes the theme colour when selected and grey otherwise, and its
            // name is also stored as a property.
            picture->setPixmap(ui::materialIcon(_getIconForInterest(interest), selected ? primary : kGrey, 48).pixmap(48, 48));
            picture->setStyleSheet(QStringLiteral("background: #EEEEEE; border: none; border-top-left-radius: 11px; "
                                                  "border-top-right-radius: 11px;"));
        }
        column->addWidget(picture, 1);
        auto* name = text(interest,
                          selected ? QStringLiteral("font-weight: 700; color: %1; font-size: 13px;").arg(primary.name())
                                   : QStringLiteral("color: #212121; font-size: 13px;"),
                          card);
        name->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        // Caps the name at two lines plus 4 pixels, so a long name takes at most two lines under
        // the picture.
        name->setMaximumHeight(name->fontMetrics().lineSpacing() * 2 + 4);
        column->addWidget(name);
        if (selected) column->addWidget(iconLabel(QStringLiteral("check_circle"), primary, 20, card), 0, Qt::AlignHCenter);
        // interest is captured by value because the card outlives this loop iteration.
        card->onTap = [this, interest] { toggleInterest(interest); };
        cards.append(card);
    }
    // Three columns of cards three units wide and four high (150 x 200 at most).
    body->addWidget(cardGrid(widget, 3, 0.75, 150, cards));
    body->addSpacing(16);

    // With one interest the banner reads "1 interest selected!", with three "3 interests
    // selected!". With none it turns amber and asks for a choice.
    const int count = int(m_selectedInterests.size());
    auto* banner = new QFrame(widget);
    banner->setObjectName(QStringLiteral("interestBanner"));
    // Colour and icon follow whether anything is chosen: green with a check outline, or amber with
    // a light bulb.
    const QColor colour = count > 0 ? kGreen : kAmber;
    banner->setStyleSheet(QStringLiteral("QFrame#interestBanner { background: %1; border: 1px solid %2; "
                                         "border-radius: 10px; }")
                              .arg(rgba(withAlpha(colour, 0.12)), rgba(withAlpha(colour, 0.5))));
    auto* row = new QHBoxLayout(banner);
    row->setContentsMargins(14, 12, 14, 12);
    row->addWidget(iconLabel(count > 0 ? QStringLiteral("check_circle_outline") : QStringLiteral("lightbulb_outline"),
                             count > 0 ? kGreen.darker(130) : kOrange, 22, banner));
    const QString message = count > 0 ? QString::number(count) + QStringLiteral(" interest") +
                                            (count > 1 ? QStringLiteral("s") : QString()) +
                                            QStringLiteral(" selected! Great choices! 🎯")
                                      : QStringLiteral("Select at least one interest to personalize your experience!");
    auto* label = text(message, QStringLiteral("font-size: 14px; color: #424242;"), banner);
    label->setObjectName(QStringLiteral("bannerText"));
    row->addWidget(label, 1);
    body->addWidget(banner);
    body->addStretch(1);
    return widget;
}

QWidget* OnboardingScreen::_buildStudentSkillLevelStep() {
    QVBoxLayout* body = nullptr;
    QWidget* widget = page(QStringLiteral("What's your skill level?"),
                           QStringLiteral("Help us customize your learning experience."), &body);
    const QColor primary = primaryColour();
    // The level panel appears only once a level is chosen. Its note comes from the matching entry
    // and stays empty if no entry matches.
    if (!m_skillLevel.isEmpty()) {
        QString note;
        for (const SkillLevelInfo& info : skillLevels())
            if (info.level == m_skillLevel) note = info.note;
        auto* panel = new QFrame(widget);
        panel->setObjectName(QStringLiteral("levelPanel"));
        panel->setStyleSheet(QStringLiteral("QFrame#levelPanel { background: %1; border-radius: 12px; }")
                                 .arg(rgba(withAlpha(primary, 0.08))));
        auto* row = new QHBoxLayout(panel);
        row->setContentsMargins(16, 14, 16, 14);
        row->setSpacing(14);
        auto* badge = new QLabel(panel);
        badge->setFixedSize(48, 48);
        badge->setAlignment(Qt::AlignCenter);
        badge->setPixmap(ui::materialIcon(QStringLiteral("star"), Qt::white, 26).pixmap(26, 26));
        badge->setStyleSheet(QStringLiteral("background: %1; border-radius: 24px;").arg(primary.name()));
        row->addWidget(badge);
        auto* column = new QVBoxLayout;
        column->setSpacing(4);
        auto* title = text(QStringLiteral("Your Level: <b style=\"color:%1\">%2</b>").arg(primary.name(), m_skillLevel),
                           QStringLiteral("font-size: 16px; color: #212121;"), panel);
        title->setObjectName(QStringLiteral("levelTitle"));
        column->addWidget(title);
        column->addWidget(text(note, QStringLiteral("font-size: 13px; color: #616161;"), panel));
        row->addLayout(column, 1);
        body->addWidget(panel);
        body->addSpacing(8);
    }
    // One card per level in table order, each built against both the current and the previous
    // level.
    for (const SkillLevelInfo& info : skillLevels()) {
        body->addWidget(_buildSkillLevelButton(info.level, info.description, info.icon, info.colour, info.bullets));
        body->addSpacing(4);
    }
    body->addStretch(1);
    return widget;
}

QWidget* OnboardingScreen::_buildSkillLevelButton(const QString& level, const QString& description,
                                                   const QString& icon, const QColor& colour, const QString& bullets) {
    const bool selected = m_skillLevel == level;
    // The previous level is the one the last redraw ended with, so selected differs from
    // wasSelected only for the card just chosen and the one just left.
    const bool wasSelected = m_previousSkillLevel == level;
    // Built without a parent; adding it to the page's layout reparents it.
    auto* card = new TapFrame;
    card->setObjectName(QStringLiteral("levelCard"));
    card->setProperty("level", level);
    card->setProperty("selected", selected);
    card->setCursor(Qt::PointingHandCursor);

    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(16, 14, 16, 14);
    row->setSpacing(14);
    auto* tile = new QLabel(card);
    tile->setFixedSize(52, 52);
    tile->setAlignment(Qt::AlignCenter);
    row->addWidget(tile, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    auto* nameRow = new QHBoxLayout;
    auto* name = new QLabel(level, card);
    name->setTextFormat(Qt::PlainText);
    nameRow->addWidget(name);
    auto* check = iconLabel(QStringLiteral("check_circle"), colour, 20, card);
    check->setVisible(selected);
    nameRow->addWidget(check);
    nameRow->addStretch(1);
    column->addLayout(nameRow);
    column->addWidget(text(description, QStringLiteral("font-size: 13px; color: #757575;"), card));
    auto* bulletBox = text(bullets, QStringLiteral("font-size: 13px; color: %1; background: %2; border-radius: 8px; "
                                                   "padding: 8px 10px;")
                                        .arg(colour.darker(120).name(), rgba(withAlpha(colour, 0.12))),
                           card);
    bulletBox->setObjectName(QStringLiteral("levelBullets"));
    // The bullets show only on the selected card, without animation.
    bulletBox->setVisible(selected);
    column->addSpacing(4);
    column->addWidget(bulletBox);
    row->addLayout(column, 1);

    // Blur and colour are set by applyLook, so an unselected card has blur 0 and a fully
    // transparent shadow.
    auto* shadow = new QGraphicsDropShadowEffect(card);
    shadow->setOffset(0, 4);
    card->setGraphicsEffect(shadow);

    // t = 0: the plain look, t = 1: the selected look.
    auto applyLook = [=](qreal t) {
        // The lambda copies the widget pointers. All of them are children of card, and it runs
        // only during this build and from the animation card owns. At t = 1 the background is
        // white blended 10% toward the level colour; at t = 0 it is plain white.
        const QColor background = mix(Qt::white, mix(Qt::white, colour, 0.1), t);
        const QColor border = mix(QColor(0xE0, 0xE0, 0xE0), colour, t);
        // The border width is rounded: t = 0 gives 1px, t = 0.5 gives qRound(1.75) = 2px and t = 1
        // gives qRound(2.5) = 3px.
        const qreal width = 1.0 + 1.5 * t;
        card->setStyleSheet(QStringLiteral("QFrame#levelCard { background: %1; border: %2px solid %3; "
                                           "border-radius: 14px; }")
                                .arg(rgba(background))
                                .arg(qRound(width))
                                .arg(rgba(border)));
        shadow->setBlurRadius(18 * t);
        shadow->setColor(withAlpha(colour, 0.3 * t));
        // The icon colour switches at the halfway point instead of blending.
        const QColor iconColour = t > 0.5 ? QColor(Qt::white) : kGrey;
        tile->setPixmap(ui::materialIcon(icon, iconColour, 28).pixmap(28, 28));
        tile->setStyleSheet(QStringLiteral("background: %1; border: none; border-radius: 12px;")
                                .arg(rgba(mix(QColor(0xEE, 0xEE, 0xEE), colour, t))));
        name->setStyleSheet(QStringLiteral("background: transparent; border: none; font-size: 17px; font-weight: 700; "
                                           "color: %1;")
                                .arg(rgba(mix(kDark, colour, t))));
    };
    if (selected != wasSelected) {
        // Only a card whose selection changed since the last redraw animates: it starts from the
        // old look, runs 300 ms to the new one and then deletes itself.
        auto* animation = new QVariantAnimation(card);
        animation->setStartValue(selected ? 0.0 : 1.0);
        animation->setEndValue(selected ? 1.0 : 0.0);
        animation->setDuration(300);
        animation->setEasingCurve(QEasingCurve::InOutCubic);
        // card is the connection's context, so the updates stop if the card goes away with its
        // page.
        QObject::connect(animation, &QVariantAnimation::valueChanged, card,
                         [applyLook](const QVariant& value) { applyLook(value.toReal()); });
        // The start look is applied at once, so the rebuilt card shows the old state before the
        // animation moves it.
        applyLook(selected ? 0.0 : 1.0);
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    } else {
        applyLook(selected ? 1.0 : 0.0);
    }
    // level is captured by value. A tap sets it, and the following redraw rebuilds this step with
    // the new selection.
    card->onTap = [this, level] { chooseSkillLevel(level); };
    return card;
}

QWidget* OnboardingScreen::_buildStudentDiscoveryStep() {
    QVBoxLayout* body = nullptr;
    QWidget* widget = page(QStringLiteral("Discover Projects"),
                           QStringLiteral("Here are some projects based on your interests."), &body);
    // The banner appears only after a level has been chosen on the skill level step.
    if (!m_skillLevel.isEmpty()) {
        auto* banner = new QFrame(widget);
        banner->setObjectName(QStringLiteral("levelBanner"));
        banner->setStyleSheet(QStringLiteral("QFrame#levelBanner { background: %1; border: 1px solid %2; "
                                             "border-radius: 10px; }")
                                  .arg(rgba(withAlpha(kBlue, 0.1)), rgba(withAlpha(kBlue, 0.4))));
        auto* row = new QHBoxLayout(banner);
        row->setContentsMargins(14, 12, 14, 12);
        row->addWidget(iconLabel(QStringLiteral("lightbulb"), kBlue, 22, banner));
        // The level is lower-cased into the sentence, so Intermediate gives "Projects matched to
        // your intermediate level".
        auto* label = text(QStringLiteral("Projects matched to your ") + m_skillLevel.toLower() + QStringLiteral(" level"),
                           QStringLiteral("font-size: 14px; color: #0D47A1;"), banner);
        label->setObjectName(QStringLiteral("bannerText"));
        row->addWidget(label, 1);
        body->addWidget(banner);
        body->addSpacing(8);
    }
    // Four fixed projects. Each takes the current level for its difficulty badge and two tags to
    // match against the chosen interests.
    body->addWidget(_buildProjectCard(
        QStringLiteral("Smart Home Assistant"),
        QStringLiteral("Build an AI-powered assistant that can control lights, temperature, and music in your home."),
        QStringLiteral("home"), kBlue, m_skillLevel, {QStringLiteral("Robotics"), QStringLiteral("IoT & Hardware")}));
    body->addWidget(_buildProjectCard(
        QStringLiteral("Mobile Game Development"),
        QStringLiteral("Create your own 2D mobile game with physics, animations, and engaging gameplay."),
        QStringLiteral("sports_esports"), kPurple, m_skillLevel,
        {QStringLiteral("Game Development"), QStringLiteral("Mobile Apps")}));
    body->addWidget(_buildProjectCard(
        QStringLiteral("Data Visualization Dashboard"),
        QStringLiteral("Analyze real-world data and create interactive charts and graphs to tell a story."),
        QStringLiteral("bar_chart"), kGreen, m_skillLevel,
        {QStringLiteral("Data Science"), QStringLiteral("Web Development")}));
    body->addWidget(_buildProjectCard(
        QStringLiteral("AI Chatbot Creator"),
        QStringLiteral("Design and train your own chatbot using machine learning and natural language processing."),
        QStringLiteral("psychology"), kOrange, m_skillLevel,
        {QStringLiteral("AI & Machine Learning"), QStringLiteral("Programming")}));
    body->addStretch(1);
    return widget;
}

// Reads m_selectedInterests at build time. The page is rebuilt on every redraw, so matches follow
// the current choices.
QWidget* OnboardingScreen::_buildProjectCard(const QString& title, const QString& description, const QString& icon,
                                             const QColor& colour, const QString& skillLevel,
                                             const QStringList& tags) {
    bool matches = false;
    // A card matches when any of its tags is a chosen interest. A match gives it a stronger border
    // and shadow and adds the match line.
    for (const QString& tag : tags) matches = matches || m_selectedInterests.contains(tag);

    // Built without a parent; the page layout it is added to adopts it.
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("projectCard"));
    card->setProperty("title", title);
    card->setProperty("matches", matches);
    // Matching cards get a 2px half-transparent border in the project colour, and the others a 1px
    // grey one.
    card->setStyleSheet(QStringLiteral("QFrame#projectCard { background: white; border: %1; border-radius: 14px; }")
                            .arg(matches ? QStringLiteral("2px solid ") + rgba(withAlpha(colour, 0.5))
                                         : QStringLiteral("1px solid #EEEEEE")));
    auto* shadow = new QGraphicsDropShadowEffect(card);
    // Matching cards cast a larger, darker shadow: blur 22, offset 6 and alpha 50, against 8, 2
    // and 25.
    shadow->setBlurRadius(matches ? 22 : 8);
    shadow->setOffset(0, matches ? 6 : 2);
    shadow->setColor(QColor(0, 0, 0, matches ? 50 : 25));
    card->setGraphicsEffect(shadow);

    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(16, 14, 16, 14);
    row->setSpacing(14);
    row->addWidget(iconTile(icon, colour, withAlpha(colour, 0.15), 52, card), 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(6);
    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(text(title, QStringLiteral("font-size: 16px; font-weight: 700; color: #212121;"), card), 1);
    QString badge = QStringLiteral("Easy");
    QColor badgeColour = kGreen;
    // Comma expressions set text and colour together. Intermediate gives Medium and Advanced gives
    // Hard; Beginner, an empty level or any other text gives Easy.
    if (skillLevel == QLatin1String("Intermediate")) badge = QStringLiteral("Medium"), badgeColour = kOrange;
    else if (skillLevel == QLatin1String("Advanced")) badge = QStringLiteral("Hard"), badgeColour = kRed;
    auto* badgeLabel = text(badge, QStringLiteral("font-size: 12px; font-weight: 700; color: %1; background: %2; "
                                                  "border-radius: 10px; padding: 3px 10px;")
                                       .arg(badgeColour.darker(110).name(), rgba(withAlpha(badgeColour, 0.15))),
                            card);
    badgeLabel->setObjectName(QStringLiteral("difficultyBadge"));
    // No word wrap, so the badge stays on one line beside the title.
    badgeLabel->setWordWrap(false);
    titleRow->addWidget(badgeLabel, 0, Qt::AlignTop);
    column->addLayout(titleRow);
    if (matches) {
        auto* matchRow = new QHBoxLayout;
        matchRow->setSpacing(4);
        matchRow->addWidget(iconLabel(QStringLiteral("star"), kAmber, 16, card));
        auto* matchText = text(QStringLiteral("Matches your interests!"),
                               QStringLiteral("font-size: 12px; font-weight: 600; color: #F57F17;"), card);
        matchText->setObjectName(QStringLiteral("matchLine"));
        matchRow->addWidget(matchText, 1);
        column->addLayout(matchRow);
    }
    column->addWidget(text(description, QStringLiteral("font-size: 13px; color: #757575;"), card));
    auto* tagRow = new QHBoxLayout;
    tagRow->setSpacing(6);
    for (const QString& tag : tags) {
        // Each tag pill is highlighted on its own, so a card with one chosen tag shows one
        // coloured pill and one grey pill.
        const bool chosen = m_selectedInterests.contains(tag);
        auto* pill = text(tag, chosen ? QStringLiteral("font-size: 12px; font-weight: 600; color: %1; background: %2; "
                                                       "border-radius: 10px; padding: 3px 10px;")
                                            .arg(colour.darker(115).name(), rgba(withAlpha(colour, 0.15)))
                                      : QStringLiteral("font-size: 12px; color: #757575; background: #EEEEEE; "
                                                       "border-radius: 10px; padding: 3px 10px;"),
                          card);
        pill->setObjectName(QStringLiteral("tag"));
        pill->setProperty("highlighted", chosen);
        pill->setWordWrap(false);
        tagRow->addWidget(pill);
    }
    tagRow->addStretch(1);
    column->addLayout(tagRow);
    row->addLayout(column, 1);
    return card;
}

QWidget* OnboardingScreen::_buildCommunityConnectStep() {
    QVBoxLayout* body = nullptr;
    QWidget* widget = page(QStringLiteral("Connect Your Child"),
                           QStringLiteral("Enter your child's email or invitation code to link their account."), &body);
    auto* caption = text(QStringLiteral("Student's Email or Code"),
                         QStringLiteral("font-size: 12px; font-weight: 600; color: rgba(0,0,0,153);"), widget);
    // This step is not in stepShowsChoices, so the redraw on each keystroke never rebuilds this
    // page, and the field keeps its text and focus.
    auto* field = new QLineEdit(widget);
    field->setObjectName(QStringLiteral("connectField"));
    field->setPlaceholderText(QStringLiteral("student@example.com or ABC123"));
    field->addAction(ui::materialIcon(QStringLiteral("person_add"), ui::Colors::black54(), 20), QLineEdit::LeadingPosition);
    // The text is only shown: it is neither kept nor sent.
    connect(field, &QLineEdit::textChanged, this, [this] { redraw(); });
    body->addWidget(caption);
    body->addWidget(field);
    body->addSpacing(12);
    auto* box = new QFrame(widget);
    box->setObjectName(QStringLiteral("infoBox"));
    box->setStyleSheet(QStringLiteral("QFrame#infoBox { background: %1; border-radius: 10px; }")
                           .arg(rgba(withAlpha(kBlue, 0.1))));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(14, 12, 14, 12);
    row->addWidget(iconLabel(QStringLiteral("info"), kBlue, 22, box), 0, Qt::AlignTop);
    row->addWidget(text(QStringLiteral("You can find the invitation code in your child's student dashboard or ask them "
                                       "to share their email address."),
                        QStringLiteral("font-size: 14px; color: #0D47A1;"), box),
                   1);
    body->addWidget(box);
    body->addStretch(1);
    return widget;
}

QWidget* OnboardingScreen::_buildCommunityChallengeStep() {
    QVBoxLayout* body = nullptr;
    QWidget* widget = page(QStringLiteral("Community Challenge"),
                           QStringLiteral("Join other families in our monthly coding challenge."), &body);
    auto* card = new QFrame(widget);
    card->setObjectName(QStringLiteral("challengeCard"));
    card->setStyleSheet(QStringLiteral("QFrame#challengeCard { background: white; border: 1px solid #EEEEEE; "
                                       "border-radius: 16px; }"));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(14);
    auto* badge = text(QStringLiteral("MARCH CHALLENGE"),
                       QStringLiteral("font-size: 12px; font-weight: 700; color: white; background: %1; "
                                      "border-radius: 10px; padding: 4px 12px;")
                           .arg(kOrange.name()),
                       card);
    // No word wrap keeps the badge on one line, and AlignLeft stops the column from stretching it
    // across the card.
    badge->setWordWrap(false);
    column->addWidget(badge, 0, Qt::AlignLeft);
    column->addWidget(text(QStringLiteral("Build a Weather App Together"),
                           QStringLiteral("font-size: 22px; font-weight: 700; color: #212121;"), card));
    column->addWidget(text(QStringLiteral("Work with your child to create a weather app that shows current conditions "
                                          "and forecasts. Learn about APIs, data visualization, and user interface "
                                          "design while spending quality time together."),
                           QStringLiteral("font-size: 14px; color: #616161;"), card));
    // The stretch pushes the two detail lines to the bottom of the card.
    column->addStretch(1);
    // Each pair is an icon name and its line of text, unpacked by a structured binding.
    for (const auto& [icon, line] : {std::pair{QStringLiteral("group"), QStringLiteral("247 families participating")},
                                     std::pair{QStringLiteral("access_time"),
                                               QStringLiteral("Estimated 2-3 hours over the month")}}) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        row->addWidget(iconLabel(icon, kGrey, 20, card));
        row->addWidget(text(line, QStringLiteral("font-size: 13px; color: #616161;"), card), 1);
        column->addLayout(row);
    }
    // Stretch factor 1 lets the card take up the page's spare height.
    body->addWidget(card, 1);
    return widget;
}

QWidget* OnboardingScreen::_buildEmployerSkillsStep() {
    QVBoxLayout* body = nullptr;
    QWidget* widget = page(QStringLiteral("What skills are you looking for?"),
                           QStringLiteral("Select the skills that matter most for your team or projects."), &body);
    const QColor primary = primaryColour();
    auto* grid = new QGridLayout;
    grid->setSpacing(12);
    for (int i = 0; i < skillOptions.size(); ++i) {
        const QString skill = skillOptions[i];
        // Chips are checkable. clicked passes the new checked state, which toggleSkill applies
        // before redraw rebuilds this page.
        const bool selected = m_selectedSkills.contains(skill);
        auto* chip = new QPushButton(skill, widget);
        chip->setObjectName(QStringLiteral("skillChip"));
        chip->setCheckable(true);
        chip->setChecked(selected);
        chip->setCursor(Qt::PointingHandCursor);
        // Fixed 210 × 70 chips with the grid's 12 spacing make a grid 2 × 210 + 12 = 432 wide.
        chip->setFixedSize(210, 70);
        chip->setStyleSheet(selected ? QStringLiteral("QPushButton { background: %1; color: white; border: none; "
                                                      "border-radius: 20px; font-size: 14px; font-weight: 600; }")
                                           .arg(primary.name())
                                     : QStringLiteral("QPushButton { background: #EEEEEE; color: #212121; border: none; "
                                                      "border-radius: 20px; font-size: 14px; }"));
        connect(chip, &QPushButton::clicked, this, [this, skill](bool checked) { toggleSkill(skill, checked); });
        // Two columns filled row by row: skill i goes to row i / 2 and column i % 2, so eight
        // skills make four rows.
        grid->addWidget(chip, i / 2, i % 2);
    }
    auto* gridRow = new QHBoxLayout;
    gridRow->addLayout(grid);
    // The stretch keeps the fixed-size chips packed to the left instead of spread across a wide
    // page.
    gridRow->addStretch(1);
    body->addLayout(gridRow);
    body->addStretch(1);
    return widget;
}

QWidget* OnboardingScreen::_buildEmployerStudentsStep() {
    QVBoxLayout* body = nullptr;
    QWidget* widget = page(QStringLiteral("Top Student Profiles"),
                           QStringLiteral("Students who match your selected skills."), &body);
    // The same three cards are shown whatever skills were chosen on the step before.
    body->addWidget(_buildStudentProfileCard(QStringLiteral("Amani Mwakyusa"), QStringLiteral("Rank #12"),
                                             QStringLiteral("Programming, Problem Solving"), kBlue));
    body->addWidget(_buildStudentProfileCard(QStringLiteral("Zawadi Kimaro"), QStringLiteral("Rank #8"),
                                             QStringLiteral("Design Thinking, Leadership"), kPurple));
    body->addWidget(_buildStudentProfileCard(QStringLiteral("Baraka Nyerere"), QStringLiteral("Rank #15"),
                                             QStringLiteral("Data Analysis, Communication"), kGreen));
    body->addStretch(1);
    return widget;
}

QWidget* OnboardingScreen::_buildStudentProfileCard(const QString& name, const QString& rank, const QString& skills,
                                                    const QColor& colour) {
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("studentCard"));
    card->setStyleSheet(QStringLiteral("QFrame#studentCard { background: white; border: 1px solid #EEEEEE; "
                                       "border-radius: 14px; }"));
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(16, 14, 16, 14);
    row->setSpacing(14);
    // The avatar shows the first character of the name, and nothing for an empty name.
    auto* avatar = new QLabel(name.left(1), card);
    avatar->setTextFormat(Qt::PlainText);
    avatar->setFixedSize(48, 48);
    avatar->setAlignment(Qt::AlignCenter);
    avatar->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 24px; font-size: 20px; "
                                         "font-weight: 700;")
                              .arg(rgba(withAlpha(colour, 0.15)), colour.name()));
    row->addWidget(avatar);
    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    auto* top = new QHBoxLayout;
    top->addWidget(text(name, QStringLiteral("font-size: 16px; font-weight: 700; color: #212121;"), card), 1);
    auto* rankLabel = text(rank, QStringLiteral("font-size: 12px; font-weight: 700; color: white; background: %1; "
                                                "border-radius: 10px; padding: 3px 10px;")
                                     .arg(colour.name()),
                           card);
    rankLabel->setWordWrap(false);
    top->addWidget(rankLabel);
    column->addLayout(top);
    column->addWidget(text(skills, QStringLiteral("font-size: 13px; color: #757575;"), card));
    row->addLayout(column, 1);
    return card;
}

QWidget* OnboardingScreen::_buildManagementOverviewStep() {
    QVBoxLayout* body = nullptr;
    // An empty title and subtitle make page() add no heading, so the picture can sit above the
    // heading added below.
    QWidget* widget = page(QString(), QString(), &body);
    const QColor primary = primaryColour();
    auto* image = new QLabel(widget);
    image->setObjectName(QStringLiteral("overviewImage"));
    image->setAlignment(Qt::AlignCenter);
    // The label keeps a fixed 150 height whether it shows the picture or the icon.
    image->setFixedHeight(150);
    const QPixmap picture(QStringLiteral(":/assets/management/overview.png"));
    // The picture is fitted within 600 × 150 keeping its ratio. If the resource does not load, a
    // half-transparent dashboard icon takes its place.
    if (!picture.isNull())
        image->setPixmap(picture.scaled(QSize(600, 150), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    else
        image->setPixmap(ui::materialIcon(QStringLiteral("dashboard"), withAlpha(primary, 0.5), 100).pixmap(100, 100));
    body->addWidget(image);
    body->addSpacing(16);
    auto* heading = text(QStringLiteral("Management Dashboard"),
                         QStringLiteral("font-size: 26px; font-weight: 700; color: #212121;"), widget);
    heading->setObjectName(QStringLiteral("stepTitle"));
    body->addWidget(heading);
    body->addWidget(text(QStringLiteral("Access powerful tools to oversee programs, track progress, and support your "
                                        "team."),
                         QStringLiteral("font-size: 15px; color: #757575;"), widget));
    body->addSpacing(16);
    body->addWidget(_buildFeatureItem(QStringLiteral("people_outline"), QStringLiteral("Team Management"),
                                      QStringLiteral("View and manage all staff members and their roles")));
    body->addWidget(_buildFeatureItem(QStringLiteral("assessment"), QStringLiteral("Analytics & Reports"),
                                      QStringLiteral("Track student progress and program effectiveness")));
    body->addWidget(_buildFeatureItem(QStringLiteral("event"), QStringLiteral("Event Coordination"),
                                      QStringLiteral("Organize workshops, competitions, and community events")));
    body->addStretch(1);
    return widget;
}

QWidget* OnboardingScreen::_buildFeatureItem(const QString& icon, const QString& title, const QString& description) {
    const QColor primary = primaryColour();
    auto* item = new QWidget;
    auto* row = new QHBoxLayout(item);
    row->setContentsMargins(0, 6, 0, 6);
    row->setSpacing(14);
    // The icon sits on a 48 tile tinted with 12% of the theme colour, with the title and the
    // wrapped description beside it.
    row->addWidget(iconTile(icon, primary, withAlpha(primary, 0.12), 48, item));
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    column->addWidget(text(title, QStringLiteral("font-size: 15px; font-weight: 700; color: #212121;"), item));
    column->addWidget(text(description, QStringLiteral("font-size: 13px; color: #757575;"), item));
    row->addLayout(column, 1);
    return item;
}

QWidget* OnboardingScreen::_buildManagementToolsStep() {
    QVBoxLayout* body = nullptr;
    QWidget* widget = page(QStringLiteral("Quick Access Tools"), QStringLiteral("Your most-used management features."),
                           &body);
    // Two columns of cards 220 x 150 at most, smaller in a narrow window.
    body->addWidget(cardGrid(widget, 2, 220.0 / 150.0, 220,
                             {_buildToolCard(QStringLiteral("Student Records"), QStringLiteral("folder_open"), kBlue,
                                             QStringLiteral("assets/management/students.png")),
                              _buildToolCard(QStringLiteral("Staff Directory"), QStringLiteral("badge"), kPurple,
                                             QStringLiteral("assets/management/staff.png")),
                              _buildToolCard(QStringLiteral("Resource Library"), QStringLiteral("local_library"), kGreen,
                                             QStringLiteral("assets/management/library.png")),
                              _buildToolCard(QStringLiteral("Budget & Finance"), QStringLiteral("account_balance"), kOrange,
                                             QStringLiteral("assets/management/finance.png"))}));
    body->addStretch(1);
    return widget;
}

QWidget* OnboardingScreen::_buildToolCard(const QString& name, const QString& icon, const QColor& colour,
                                          const QString& imagePath) {
    // A flat button gives the touch feedback and nothing else.
    auto* card = new QPushButton;
    card->setObjectName(QStringLiteral("toolCard"));
    card->setCursor(Qt::PointingHandCursor);
    card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);  // the grid's cell, not a button's height
    card->setStyleSheet(QStringLiteral("QPushButton#toolCard { background: white; border: 1px solid #EEEEEE; "
                                       "border-radius: 14px; } QPushButton#toolCard:pressed { background: #F0F0F0; }"));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(12, 16, 12, 12);
    column->setSpacing(10);
    auto* tile = new QLabel(card);
    tile->setObjectName(QStringLiteral("toolTile"));
    tile->setFixedSize(64, 64);
    tile->setAlignment(Qt::AlignCenter);
    // The tile and the label pass mouse events through, so a press anywhere on the card reaches
    // the button and shows its pressed style.
    tile->setAttribute(Qt::WA_TransparentForMouseEvents);
    tile->setStyleSheet(QStringLiteral("background: %1; border-radius: 12px;").arg(rgba(withAlpha(colour, 0.15))));
    // The path is read as a Qt resource by prefixing ":/". A missing one leaves a null pixmap, and
    // the tile shows the icon, whose name is kept in fallbackIcon.
    const QPixmap picture(QStringLiteral(":/") + imagePath);
    if (!picture.isNull()) {
        // roundAllCorners is true here, so all four corners of the picture match the tile's 12
        // radius.
        tile->setPixmap(croppedPicture(picture, QSize(64, 64), 12, true));
    } else {
        tile->setProperty("fallbackIcon", icon);
        tile->setPixmap(ui::materialIcon(icon, colour, 32).pixmap(32, 32));
    }
    column->addWidget(tile, 0, Qt::AlignHCenter);
    auto* label = text(name, QStringLiteral("font-size: 14px; font-weight: 600; color: #212121;"), card);
    label->setAlignment(Qt::AlignCenter);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    column->addWidget(label);
    return card;
}

QWidget* OnboardingScreen::_buildDefaultStep() {
    QVBoxLayout* body = nullptr;
    QWidget* widget = page(QString(), QString(), &body);
    // Stretches above and below centre the icon and the text vertically.
    body->addStretch(1);
    body->addWidget(iconLabel(QStringLiteral("person_outline"), kGrey, 120, widget), 0, Qt::AlignHCenter);
    auto* heading = text(QStringLiteral("Welcome!"), QStringLiteral("font-size: 26px; font-weight: 700; color: #212121;"),
                         widget);
    heading->setObjectName(QStringLiteral("stepTitle"));
    heading->setAlignment(Qt::AlignCenter);
    body->addWidget(heading);
    auto* sub = text(QStringLiteral("Your onboarding experience is being prepared."),
                     QStringLiteral("font-size: 15px; color: #757575;"), widget);
    sub->setAlignment(Qt::AlignCenter);
    body->addWidget(sub);
    body->addStretch(1);
    return widget;
}
