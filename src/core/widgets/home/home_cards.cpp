/*
 * Builds three fixed-content widgets for the home page: a banner whose image carousel slides under
 * a layer of texts, and two white cards that list reports and insights. In the banner, a
 * QStackedLayout in StackAll mode lays the carousel and the ShadeLayer over one another. The
 * carousel's pageChanged and slideFinished signals drive beginSlide and endSlide, which switch
 * between two states: a masked banner with live texts on top, and an unmasked one where the
 * carousel paints corner and text pictures made once per slide. showEvent starts autoplay once and
 * watches the top-level window, so the logo panel follows that window's width. The two cards are
 * built once in their constructors from helper builders and keep no state.
 */
#include "core/widgets/home/home_cards.h"

#include "core/widgets/style/widget_style.h"
#include "platform/ui/cached_shadow.h"
#include "platform/ui/carousel.h"
#include "platform/ui/colors.h"
#include "platform/ui/fonts.h"
#include "platform/ui/route_visibility.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {

// The layer of texts over the images. The carousel lays the dark shade that
// keeps them readable over its pictures; this layer takes every press, drag
// and wheel event, so the images never react to them.
class ShadeLayer : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent* e) override { e->accept(); }
    void mouseMoveEvent(QMouseEvent* e) override { e->accept(); }
    void mouseDoubleClickEvent(QMouseEvent* e) override { e->accept(); }
    void wheelEvent(QWheelEvent* e) override { e->accept(); }
};

// Timing curve for each slide: a cubic Bezier from (0,0) through the control points (0.4,0) and
// (0.2,1) to (1,1). The slide gathers speed from rest and settles gently into its end.
QEasingCurve fastOutSlowIn() {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.4, 0.0), QPointF(0.2, 1.0), QPointF(1.0, 1.0));
    return curve;
}

// Styles the card in place and returns the same pointer. The stylesheet selects by object name, so
// the white background and 16px radius apply to the card alone and not to QFrame children such as
// icon tiles, which set their own styles.
QFrame* whiteCard(QFrame* card) {
    card->setObjectName(QStringLiteral("homeCard"));
    card->setStyleSheet(QStringLiteral("QFrame#homeCard { background: white; border-radius: 16px; }"));
    wstyle::softShadow(card);
    return card;
}

} // namespace

// Resource paths of the carousel pictures, passed as they are to setImages; the carousel pages
// through them in this order.
QStringList ModernWelcomeBanner::imagePaths() {
    return {QStringLiteral(":/assets/slider assets/0001.jpg"), QStringLiteral(":/assets/slider assets/0002.jpg"),
            QStringLiteral(":/assets/slider assets/0006.jpg"), QStringLiteral(":/assets/slider assets/0007.jpg"),
            QStringLiteral(":/assets/slider assets/0008.jpg"), QStringLiteral(":/assets/slider assets/0012.jpg")};
}

ModernWelcomeBanner::ModernWelcomeBanner(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("welcomeBanner"));
    // 300 high, taller only when a narrow page wraps the texts further: the
    // layers stand in one stack whose height follows the texts' layout.
    setMinimumHeight(kHeight);
    // Expanding across, so the banner takes the page's full width; its height stays at the
    // preferred height, with kHeight as the floor.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The shadow is drawn from a cached image: an effect on the banner would
    // render and blur it again on every frame of the carousel's slide.
    new ui::CachedShadow(this, kCornerRadius, 24, 8, QColor(0, 0, 0, 40));

    m_carousel = new ui::Carousel(this);
    m_carousel->setImages(imagePaths());
    m_carousel->setShade(QColor(0, 0, 0, 128));
    // The guard can run after the banner is gone, so it holds a QPointer rather than this. Once
    // the banner is destroyed the guard answers false, and it also answers false while the
    // banner's route is not the topmost one.
    QPointer<ModernWelcomeBanner> self(this);
    m_carousel->setTickGuard([self] { return self && ui::isOnTopmostRoute(self); });

    m_overlay = new ShadeLayer(this);
    // pageChanged starts each slide and slideFinished ends it. The two are paired through
    // m_sliding, so an end without a matching begin does nothing.
    connect(m_carousel, &ui::Carousel::pageChanged, this, &ModernWelcomeBanner::beginSlide);
    connect(m_carousel, &ui::Carousel::slideFinished, this, &ModernWelcomeBanner::endSlide);
    auto* layers = new QStackedLayout(this);
    // StackAll shows every widget of the stack at once, each filling the banner; the current
    // widget is only the one on top, so making the overlay current puts the texts above the
    // pictures.
    layers->setStackingMode(QStackedLayout::StackAll);
    layers->addWidget(m_carousel);
    layers->addWidget(m_overlay);
    layers->setCurrentWidget(m_overlay);
    // The texts' layout belongs to the overlay, so the overlay's size hint, and with it the
    // banner's height, follows the wrapped texts.
    auto* row = new QHBoxLayout(m_overlay);
    row->setContentsMargins(32, 32, 32, 32);
    row->setSpacing(24);
    auto* column = new QVBoxLayout;
    column->setSpacing(12);
    auto* pill = wstyle::chip(QStringLiteral("🚀 Dashboard"), Qt::white, QColor(255, 255, 255, 51), 12);
    column->addWidget(pill, 0, Qt::AlignLeft);
    auto* title = wstyle::text(QStringLiteral("Welcome to TALLOWYN LABS"), 32, QFont::Bold, Qt::white);
    title->setWordWrap(true);
    column->addWidget(title);
    auto* tagline = wstyle::text(QStringLiteral("Your all-in-one platform for driving impact in Africa. Monitor your "
                                                "operations and track progress in real-time for STEM."),
                                 15, QFont::Normal, QColor(255, 255, 255, 230));
    tagline->setWordWrap(true);
    column->addWidget(tagline);
    auto* figures = new QHBoxLayout;
    figures->setSpacing(32);
    figures->addWidget(_buildQuickStat(QStringLiteral("24"), QStringLiteral("Active Projects")));
    figures->addWidget(_buildQuickStat(QStringLiteral("1.2K"), QStringLiteral("People Helped")));
    // The trailing stretch keeps both figures at the left however wide the row grows.
    figures->addStretch(1);
    column->addLayout(figures);
    column->addStretch(1);
    row->addLayout(column, 1);

    // The panel starts hidden and stays hidden until updateLogoPanel first runs from showEvent or
    // resizeEvent.
    m_logoPanel = new QFrame(m_overlay);
    m_logoPanel->setObjectName(QStringLiteral("logoPanel"));
    m_logoPanel->setFixedSize(230, 230);
    m_logoPanel->setStyleSheet(QStringLiteral("QFrame#logoPanel { background: rgba(255,255,255,38); border-radius: 20px; }"));
    auto* logoLayout = new QVBoxLayout(m_logoPanel);
    auto* logo = new QLabel(m_logoPanel);
    // The image is scaled to fit 100 by 100 and keeps its aspect ratio. The label is fixed to that
    // size, so the panel's layout does not depend on the image file.
    logo->setPixmap(QPixmap(QStringLiteral(":/assets/new_tallowyn_logo.png"))
                        .scaled(100, 100, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    logo->setFixedSize(100, 100);
    logo->setAlignment(Qt::AlignCenter);
    logoLayout->addWidget(logo, 0, Qt::AlignCenter);
    row->addWidget(m_logoPanel, 0, Qt::AlignVCenter);
    m_logoPanel->hide();
}

// The box is created without a parent; adding it to the figures layout reparents it under the
// overlay. Value sits over label, 2 apart, with no margins, so the stats line up with the texts
// above them.
QWidget* ModernWelcomeBanner::_buildQuickStat(const QString& value, const QString& label) {
    auto* box = new QWidget;
    auto* l = new QVBoxLayout(box);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(2);
    l->addWidget(wstyle::text(value, 28, QFont::Bold, Qt::white));
    l->addWidget(wstyle::text(label, 13, QFont::Normal, QColor(255, 255, 255, 204)));
    return box;
}

void ModernWelcomeBanner::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Autoplay starts on the first show only. m_started keeps later shows, after the page was
    // hidden, from starting it a second time.
    if (!m_started) {
        m_started = true;
        m_carousel->startAutoPlay(kIntervalMs, kSlideMs, fastOutSlowIn());
    }
    // The banner can end up in another top-level window after reparenting, so the filter moves
    // with it. The old window, if the QPointer says it still exists, stops being watched before
    // the new one is. Without this the logo panel would follow the width of the wrong window.
    if (window() != m_watchedWindow) {
        if (m_watchedWindow) m_watchedWindow->removeEventFilter(this);
        m_watchedWindow = window();
        m_watchedWindow->installEventFilter(this);
    }
    // The window may have been resized while the banner was hidden, so the panel is checked again
    // on every show.
    updateLogoPanel();
}

// The banner's outline in its own coordinates, with a kCornerRadius radius on each corner. The
// mask and the cutting of the corner pictures both use it, so the two agree.
QPainterPath ModernWelcomeBanner::roundedShape() const {
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
    return path;
}

void ModernWelcomeBanner::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Round the corners by clipping the whole banner (not while a slide runs).
    if (!m_sliding) setMask(QRegion(roundedShape().toFillPolygon().toPolygon()));
    updateLogoPanel();
}

void ModernWelcomeBanner::beginSlide() {
    // Nothing is prepared while a slide already runs or while the banner is hidden. The slide then
    // runs with the live layer and the mask, and endSlide finds m_sliding unset and returns.
    if (m_sliding || !isVisible()) return;
    m_sliding = true;
    // While the pictures slide, everything over them is drawn by the
    // carousel from pictures made once per slide: the texts, and what lies
    // beneath the rounded corners. The banner is then one opaque picture and
    // nothing else is painted again for each frame (repainting the texts and
    // the clipped corners cost far more than the slide itself).
    QList<ui::Carousel::Overlay> overlays;
    const QPainterPath shape = roundedShape();
    const int r = kCornerRadius;
    // Four squares of side r, one at each corner: with r at 20 and a banner 900 by 300, they stand
    // at (0,0), (880,0), (0,280) and (880,280).
    for (const QRect& corner : {QRect(0, 0, r, r), QRect(width() - r, 0, r, r), QRect(0, height() - r, r, r),
                                QRect(width() - r, height() - r, r, r)}) {
        // The window is grabbed while the mask still clips the banner, so the pixels outside the
        // curve show what lies behind the banner and not the pictures. mapTo turns the banner's
        // corner into window coordinates for the grab.
        const QPixmap grabbed = window()->grab(QRect(mapTo(window(), corner.topLeft()), corner.size()));
        // The clear composition needs an alpha channel to write transparency into, and the grabbed
        // image may have none; the premultiplied ARGB copy provides it.
        QImage beneath = grabbed.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QPainter p(&beneath);
        // Clear where the pictures show: only the backdrop outside the curve stays.
        p.setCompositionMode(QPainter::CompositionMode_Clear);
        // The shape is moved into the square's own coordinates: for the top-right square at
        // (880,0) it is shifted by (-880,0), so the arc lies where it lies on the banner.
        p.fillPath(shape.translated(-corner.topLeft()), Qt::transparent);
        p.end();
        overlays.append({corner.topLeft(), QPixmap::fromImage(beneath)});
    }
    // The texts alone, on a transparent picture (no background of the layer).
    const QRect texts = m_overlay->childrenRect();
    // The picture is sized in device pixels and tagged with the ratio. At a ratio of 2, a text
    // area of 400 by 200 becomes an 800 by 400 pixmap that still paints at 400 by 200 logical
    // pixels and stays sharp.
    const qreal ratio = devicePixelRatioF();
    QPixmap textPicture(texts.size() * ratio);
    textPicture.setDevicePixelRatio(ratio);
    textPicture.fill(Qt::transparent);
    // Rendering the region texts at offset (0,0) moves the texts' top-left corner to the picture's
    // origin, and the overlay entry places it back at texts.topLeft(). DrawChildren without
    // DrawWindowBackground leaves out the layer's own background.
    m_overlay->render(&textPicture, QPoint(), QRegion(texts), QWidget::DrawChildren);
    overlays.append({texts.topLeft(), textPicture});
    m_carousel->setOverlays(overlays);
    // Under the opaque carousel the layer is not painted; hiding it would lay
    // out the page again.
    m_overlay->stackUnder(m_carousel);
    // The clip comes off only after the corner pictures are on the carousel, so the backdrop
    // pictures cover the corners and the banner still looks rounded.
    clearMask();
}

void ModernWelcomeBanner::endSlide() {
    if (!m_sliding) return;
    m_sliding = false;
    // Restores the live state: first the mask, with the size current now, then the texts on top,
    // then the carousel drops its overlays.
    setMask(QRegion(roundedShape().toFillPolygon().toPolygon()));
    m_overlay->raise();
    m_carousel->setOverlays({});
}

bool ModernWelcomeBanner::eventFilter(QObject* watched, QEvent* event) {
    // Only resizes of the watched window matter here; every event still goes on to the base
    // filter, so none is swallowed.
    if (watched == m_watchedWindow && event->type() == QEvent::Resize) updateLogoPanel();
    return QWidget::eventFilter(watched, event);
}

void ModernWelcomeBanner::updateLogoPanel() {
    // Uses the window's width, not the banner's. At 701 the panel shows, at 700 it hides.
    m_logoPanel->setVisible(window()->width() > 700);
}

RecentReportsCard::RecentReportsCard(QWidget* parent) : QFrame(parent) {
    whiteCard(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(16);
    auto* header = new QHBoxLayout;
    // The title takes the stretch (factor 1), so the View All button stays at the right edge.
    header->addWidget(wstyle::text(QStringLiteral("Recent Field Reports (M&E)"), 18, QFont::Bold), 1);
    auto* viewAll = new QPushButton(QStringLiteral("View All"), this);
    viewAll->setFlat(true);
    viewAll->setCursor(Qt::PointingHandCursor);
    viewAll->setIcon(ui::materialIcon(QStringLiteral("arrow_forward"), ui::Colors::blue(), 18));
    viewAll->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; font-weight: 600; padding: 4px 8px; }")
                               .arg(ui::Colors::blue().name()));
    header->addWidget(viewAll);
    layout->addLayout(header);
    layout->addWidget(_buildReportItem(QStringLiteral("water_drop"), QStringLiteral("Water Quality Survey - Kisumu County"),
                                       QStringLiteral("Submitted by J. Mwangi • 2 hours ago"), QStringLiteral("Validated"),
                                       ui::Colors::green()));
    layout->addWidget(_buildReportItem(QStringLiteral("vaccines"), QStringLiteral("Vaccination Drive Data - Turkana"),
                                       QStringLiteral("Submitted by A. Lokwang • Yesterday"), QStringLiteral("Validated"),
                                       ui::Colors::green()));
    layout->addWidget(_buildReportItem(QStringLiteral("eco"), QStringLiteral("Farming Workshop - Mbeya"),
                                       QStringLiteral("Submitted by R. Massawe • 3 days ago"), QStringLiteral("Pending Review"),
                                       ui::Colors::orange()));
}

QWidget* RecentReportsCard::_buildReportItem(const QString& icon, const QString& title, const QString& subtitle,
                                             const QString& status, const QColor& statusColor) {
    // Each row is an icon tile, then the two text lines taking all spare width (stretch 1), then a
    // status chip. Both the tile and the chip use the status colour at 10% opacity, so the colour
    // passed in tints the whole row.
    auto* row = new QWidget(this);
    auto* l = new QHBoxLayout(row);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(12);
    auto* tile = new QFrame(row);
    tile->setStyleSheet(QStringLiteral("background: %1; border-radius: 10px;")
                            .arg(wstyle::css(wstyle::withOpacity(statusColor, 0.1))));
    auto* tl = new QHBoxLayout(tile);
    tl->setContentsMargins(10, 10, 10, 10);
    tl->addWidget(wstyle::iconLabel(icon, statusColor, 22));
    l->addWidget(tile);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    // Narrow pages wrap the texts rather than cutting them.
    auto* t = wstyle::text(title, 14, QFont::DemiBold);
    t->setWordWrap(true);
    texts->addWidget(t);
    auto* s = wstyle::text(subtitle, 12, QFont::Normal, QColor(0x75, 0x75, 0x75));
    s->setWordWrap(true);
    texts->addWidget(s);
    l->addLayout(texts, 1);
    l->addWidget(wstyle::chip(status, statusColor, wstyle::withOpacity(statusColor, 0.1)));
    return row;
}

AiInsightsCard::AiInsightsCard(QWidget* parent) : QFrame(parent) {
    whiteCard(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(12);
    auto* header = new QHBoxLayout;
    auto* tile = new QFrame(this);
    tile->setStyleSheet(QStringLiteral("background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 #9C27B0, stop:1 #7B1FA2); border-radius: 10px;"));
    auto* tl = new QHBoxLayout(tile);
    tl->setContentsMargins(8, 8, 8, 8);
    tl->addWidget(wstyle::iconLabel(QStringLiteral("psychology"), Qt::white, 22));
    // The header is a gradient icon tile beside a title that takes the remaining width.
    header->addWidget(tile);
    header->addWidget(wstyle::text(QStringLiteral("AI-Powered Insights"), 18, QFont::Bold), 1);
    layout->addLayout(header);
    layout->addWidget(_buildInsightItem(QStringLiteral("Forecast predicts a 15% increase in demand for malaria nets in Q4."),
                                        92, QStringLiteral("Adjust Inventory"), ui::Colors::blue()));
    layout->addWidget(_buildInsightItem(
        QStringLiteral("Donor group 'TechForGood' shows high engagement. Consider targeted campaign."), 87,
        QStringLiteral("View Donors"), ui::Colors::green()));
    layout->addWidget(_buildInsightItem(
        QStringLiteral("Optimal time for field visits in Turkana region: Early morning hours."), 78,
        QStringLiteral("Schedule Visits"), ui::Colors::orange()));
}

QWidget* AiInsightsCard::_buildInsightItem(const QString& message, int confidence, const QString& action,
                                           const QColor& color) {
    // The box is named so the stylesheet styles the box alone and not the chip, label and button
    // inside it. Background and border use the accent at 5% and 30% opacity.
    auto* box = new QFrame(this);
    box->setObjectName(QStringLiteral("insight"));
    box->setStyleSheet(QStringLiteral("QFrame#insight { background: %1; border: 1px solid %2; border-radius: 12px; }")
                           .arg(wstyle::css(wstyle::withOpacity(color, 0.05)), wstyle::css(wstyle::withOpacity(color, 0.3))));
    auto* l = new QVBoxLayout(box);
    l->setContentsMargins(12, 12, 12, 12);
    l->setSpacing(6);
    // 92 becomes the text "92% confidence". The number is shown as given, with no range check.
    l->addWidget(wstyle::chip(QString::number(confidence) + QStringLiteral("% confidence"), color,
                              wstyle::withOpacity(color, 0.1), 10),
                 0, Qt::AlignLeft);
    auto* text = wstyle::text(message, 13);
    text->setWordWrap(true);
    l->addWidget(text);
    auto* link = new QPushButton(action, box);
    link->setFlat(true);
    link->setCursor(Qt::PointingHandCursor);
    link->setIcon(ui::materialIcon(QStringLiteral("arrow_forward"), color, 16));
    // Right-to-left direction puts the icon after the text, so the arrow follows the action's
    // label; text-align: left keeps the label at the start.
    link->setLayoutDirection(Qt::RightToLeft);
    link->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; font-weight: 600; padding: 0; text-align: left; }")
                            .arg(color.name()));
    l->addWidget(link, 0, Qt::AlignLeft);
    return box;
}
