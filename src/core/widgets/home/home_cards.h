#pragma once
// Fixed-content pieces of the dashboard home: the welcome banner with its
// image carousel, the field-reports card and the insights card.

#include <QFrame>
#include <QPointer>
#include <QWidget>

namespace ui {
class Carousel;
}
class QLabel;
class QPainterPath;

class ModernWelcomeBanner : public QWidget {
    Q_OBJECT
public:
    static constexpr int kIntervalMs = 5000;
    static constexpr int kSlideMs = 800;
    static constexpr int kHeight = 300;
    static constexpr int kCornerRadius = 20;

    explicit ModernWelcomeBanner(QWidget* parent = nullptr);

    ui::Carousel* carousel() const { return m_carousel; }
    // The square logo panel, shown only in windows wider than 700.
    QWidget* logoPanel() const { return m_logoPanel; }
    // The carousel's image asset paths, in order.
    static QStringList imagePaths();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* _buildQuickStat(const QString& value, const QString& label);
    void updateLogoPanel();
    QPainterPath roundedShape() const;
    void beginSlide();
    void endSlide();

    ui::Carousel* m_carousel;
    QWidget* m_overlay;
    QWidget* m_logoPanel;
    QPointer<QWidget> m_watchedWindow;
    bool m_started = false;
    bool m_sliding = false;
};

class RecentReportsCard : public QFrame {
    Q_OBJECT
public:
    explicit RecentReportsCard(QWidget* parent = nullptr);

private:
    QWidget* _buildReportItem(const QString& icon, const QString& title, const QString& subtitle,
                              const QString& status, const QColor& statusColor);
};

class AiInsightsCard : public QFrame {
    Q_OBJECT
public:
    explicit AiInsightsCard(QWidget* parent = nullptr);

private:
    QWidget* _buildInsightItem(const QString& message, int confidence, const QString& action, const QColor& color);
};
