/*
 * Keeps the window's routes as shared Route records in a vector, mirrored by the pages of a
 * QStackedWidget; the vector's last entry is the shown page. Every change first edits the vector,
 * then shows the new top, which emits routesChanged. Only afterwards are the routes that left
 * finished, so anything their completion triggers sees the stack in its final state. finishRoute
 * deletes a route's page and completes its Completion at most once, and awaitRoute hands out a
 * task for that completion.
 */
#include "platform/ui/navigator.h"

#include "platform/ui/completion.h"

#include <QVBoxLayout>

namespace ui {

// One entry of the stack. `finished` is emitted once, when the route has left
// the stack, with the result it was popped with.
struct Navigator::Route {
    QString name;
    QPointer<QWidget> page;
    std::shared_ptr<detail::Completion> completion = std::make_shared<detail::Completion>();
};

Navigator::Navigator(QWidget* parent) : QWidget(parent), m_stack(new QStackedWidget(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_stack);
}

Navigator::~Navigator() {
    // Complete every awaiter with "no result" while the pages still exist;
    // awaiting screens check whether they are still shown before acting.
    auto routes = std::move(m_routes);
    // The moved-from vector is cleared, so calls made while the routes are finished see an empty
    // stack.
    m_routes.clear();
    for (auto it = routes.rbegin(); it != routes.rend(); ++it) finishRoute(*it, QVariant());
}

Navigator* Navigator::of(const QWidget* widget) {
    // Starts at the parent, so a navigator passed in finds the one enclosing it, not itself.
    for (QWidget* w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget()) {
        if (auto* nav = qobject_cast<Navigator*>(w)) return nav;
    }
    return nullptr;
}

void Navigator::setRootBuilder(RouteBuilder builder) {
    m_rootBuilder = std::move(builder);
    // Only an empty stack gets the root at once; otherwise the builder waits for resetToRoot or
    // replaceWithRoot.
    if (m_routes.empty()) resetToRoot();
}

std::shared_ptr<Navigator::Route> Navigator::addRoute(QWidget* page, const QString& name) {
    auto route = std::make_shared<Route>();
    route->name = name;
    route->page = page;
    m_stack->addWidget(page);
    m_routes.push_back(route);
    showTop();
    return route;
}

QCoro::Task<QVariant> Navigator::awaitRoute(std::shared_ptr<Route> route) {
    return detail::awaitCompletion(route->completion);
}

void Navigator::finishRoute(const std::shared_ptr<Route>& route, const QVariant& result) {
    // The done flag makes a second finish a no-op, so a route's page is removed and its awaiters
    // are completed once.
    if (route->completion->done) return;
    if (route->page) {
        m_stack->removeWidget(route->page);
        route->page->hide();
        route->page->deleteLater();
    }
    route->completion->complete(result);
}

void Navigator::showTop() {
    if (!m_routes.empty() && m_routes.back()->page) m_stack->setCurrentWidget(m_routes.back()->page);
    emit routesChanged();
}

QCoro::Task<QVariant> Navigator::push(QWidget* page, const QString& name) {
    return awaitRoute(addRoute(page, name));
}

void Navigator::pop(const QVariant& result) {
    // The last route stays: with one route or none, nothing happens and no result is delivered.
    if (m_routes.size() <= 1) return;
    auto top = m_routes.back();
    m_routes.pop_back();
    showTop();
    finishRoute(top, result);
}

bool Navigator::popPage(const QWidget* page, const QVariant& result) {
    // False when `page` is not on top or is the only route; nothing changes then.
    if (!isCurrent(page) || m_routes.size() <= 1) return false;
    pop(result);
    return true;
}

QCoro::Task<QVariant> Navigator::pushReplacement(QWidget* page, const QString& name, const QVariant& result) {
    std::shared_ptr<Route> old;
    // On an empty stack this is a plain push, with no old route to complete.
    if (!m_routes.empty()) {
        old = m_routes.back();
        m_routes.pop_back();
    }
    auto route = addRoute(page, name);
    if (old) finishRoute(old, result);
    return awaitRoute(route);
}

QCoro::Task<QVariant> Navigator::pushAndRemoveUntil(QWidget* page, const QString& name,
                                                    const std::function<bool(const QString&)>& keep) {
    std::vector<std::shared_ptr<Route>> removed;
    // Routes come off from the top, and an empty keep removes all of them. E.g. routes /, /a, /b
    // with keep true for "/" leave / with the new page above it; /b and then /a complete with an
    // invalid QVariant.
    while (!m_routes.empty() && !(keep && keep(m_routes.back()->name))) {
        removed.push_back(m_routes.back());
        m_routes.pop_back();
    }
    auto route = addRoute(page, name);
    for (auto& r : removed) finishRoute(r, QVariant());
    return awaitRoute(route);
}

void Navigator::resetToRoot() {
    if (!m_rootBuilder) return;
    // With no keep, every route goes and the new root is left alone on the stack.
    pushAndRemoveUntil(m_rootBuilder(), QString::fromLatin1(kRootRoute), {});
}

void Navigator::replaceWithRoot() {
    if (!m_rootBuilder) return;
    pushReplacement(m_rootBuilder(), QString::fromLatin1(kRootRoute));
}

// Stops at the first route named `name` or at the last route, so an unknown name pops down to the
// bottom route; each popped route completes with an invalid QVariant.
void Navigator::popUntil(const QString& name) {
    while (m_routes.size() > 1 && m_routes.back()->name != name) pop();
}

QWidget* Navigator::currentPage() const {
    return m_routes.empty() ? nullptr : m_routes.back()->page.data();
}

QString Navigator::currentRouteName() const {
    return m_routes.empty() ? QString() : m_routes.back()->name;
}

bool Navigator::isCurrent(const QWidget* page) const {
    return page && !m_routes.empty() && m_routes.back()->page == page;
}

QStringList Navigator::routeNames() const {
    QStringList names;
    for (const auto& r : m_routes) names << r->name;
    return names;
}

} // namespace ui
