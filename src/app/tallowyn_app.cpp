#include "app/tallowyn_app.h"

#include "flavour/flavor_config.h"
#include "platform/ui/navigator.h"
#include "platform/ui/progress_indicator.h"

#include <QApplication>
#include <QVBoxLayout>

TallowynApp::TallowynApp(QWidget* parent) : QWidget(parent), m_navigator(new ui::Navigator(this)) {
    const FlavorConfig& flavour = FlavorConfig::instance();
    setWindowTitle(flavour.appName);
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) flavour.theme->applyTo(*app);
    resize(1280, 800);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_navigator);
    m_navigator->setRootBuilder([] { return ui::centeredProgress(); });
}
