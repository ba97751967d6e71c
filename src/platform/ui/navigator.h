#pragma once
// A route stack for one window: pages are pushed over each other and only the
// topmost is shown. A caller can await the result a page is popped with.
//
//   auto result = co_await ui::Navigator::of(this)->push(new DetailPage, "/detail");
//
// Popped and removed pages are deleted (deleteLater); a page's result is
// delivered after it has left the stack. A page removed without a result
// (replaced, removed below a new root, or the navigator closing) completes its
// awaiters with an invalid QVariant.

#include <QCoroTask>
#include <QPointer>
#include <QStackedWidget>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

namespace ui {

class Navigator : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kRootRoute = "/";
    using RouteBuilder = std::function<QWidget*()>;

    explicit Navigator(QWidget* parent = nullptr);
    ~Navigator() override;

    // The navigator that hosts `widget` (the nearest one among its ancestors).
    static Navigator* of(const QWidget* widget);

    // The builder of the root route "/"; shows it when the stack is empty.
    void setRootBuilder(RouteBuilder builder);

    // Pushes `page` as route `name` and completes with the page's pop result.
    // The push itself happens before this returns, so callers that do not need
    // the result may drop the task.
    QCoro::Task<QVariant> push(QWidget* page, const QString& name = {});
    // Removes the topmost route with `result`. Does nothing on the last route.
    void pop(const QVariant& result = {});
    // Pops the route that holds `page` if it is the topmost one.
    bool popPage(const QWidget* page, const QVariant& result = {});
    // Replaces the topmost route; the old route completes with `result`.
    QCoro::Task<QVariant> pushReplacement(QWidget* page, const QString& name = {},
                                          const QVariant& result = {});
    // Pushes `page`, then removes every route below it until `keep` is true
    // for one (routes are given as their names; keep nothing: always false).
    QCoro::Task<QVariant> pushAndRemoveUntil(QWidget* page, const QString& name,
                                             const std::function<bool(const QString&)>& keep);
    // Replaces the whole stack with a fresh root route "/".
    void resetToRoot();
    // Replaces the topmost route with a fresh root route "/"; the routes
    // below it stay.
    void replaceWithRoot();
    // Pops routes until the topmost is `name`.
    void popUntil(const QString& name);

    bool canPop() const { return m_routes.size() > 1; }
    int depth() const { return int(m_routes.size()); }
    QWidget* currentPage() const;
    QString currentRouteName() const;
    // Whether `page` is the topmost route (a screen's "still current" check).
    bool isCurrent(const QWidget* page) const;
    QStringList routeNames() const;

signals:
    void routesChanged();

private:
    struct Route;
    QCoro::Task<QVariant> awaitRoute(std::shared_ptr<Route> route);
    std::shared_ptr<Route> addRoute(QWidget* page, const QString& name);
    void finishRoute(const std::shared_ptr<Route>& route, const QVariant& result);
    void showTop();

    QStackedWidget* m_stack;
    RouteBuilder m_rootBuilder;
    std::vector<std::shared_ptr<Route>> m_routes;
};

} // namespace ui
