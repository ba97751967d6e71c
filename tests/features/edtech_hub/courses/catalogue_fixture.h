#pragma once
// The catalogue screens against the local backend: the ed-tech fixture (an
// emptied backend, the backend client, a local store in a temporary folder,
// a connectivity source the test drives), a window with a navigator, the
// message bars it showed, and seeded frameworks, courses and topics.

#include "edtech_fixture.h"

#include "core/widgets/widget_test_helpers.h"
#include "platform/ui/message_bar.h"
#include "platform/ui/navigator.h"
#include "platform/ui/network_image.h"

#include <QApplication>

namespace catalogue_testing {

using namespace edtech_testing;

inline const QString kCustom = QStringLiteral("aaaaaaaa-0000-0000-0000-000000000001");
inline const QString kWro = QStringLiteral("aaaaaaaa-0000-0000-0000-000000000002");
inline const QString kFll = QStringLiteral("aaaaaaaa-0000-0000-0000-000000000003");
inline const QString kOwn = QStringLiteral("aaaaaaaa-0000-0000-0000-000000000004");

class CatalogueTest : public EdtechBackendTest {
protected:
    void SetUp() override {
        EdtechBackendTest::SetUp();
        ui::NetworkImage::clearCache();
        backend().sql(QStringLiteral(
            "insert into competition_frameworks (id, name, code, description, is_active) values "
            " ('%1', 'Custom Curriculum', 'CUSTOM', 'Ours', true), ('%2', 'World Robot Olympiad', 'WRO', 'Robots', true),"
            " ('%3', 'FIRST LEGO League', 'FLL', 'Teams', true), ('%4', 'Maker Track', 'MAKER', 'Our own maker track', true);")
                          .arg(kCustom, kWro, kFll, kOwn));
    }
    void TearDown() override {
        window.reset();
        QApplication::processEvents();
        EdtechBackendTest::TearDown();
    }

    // Inserts a course (no topics); its id.
    QString addCourse(const QString& frameworkId, const QString& title, const QString& createdBy = QString(),
                      const QString& videoUrl = QString(), const QString& imageUrl = QString()) {
        return backend().sql(
            QStringLiteral("insert into courses (title, description, image_url, video_url, framework_id, created_by,"
                           " created_at) values (%1, 'About it', %2, %3, '%4', %5, localtimestamp) returning id")
                .arg(literal(title), literal(imageUrl), videoUrl.isEmpty() ? QStringLiteral("null") : literal(videoUrl),
                     frameworkId, createdBy.isEmpty() ? QStringLiteral("null") : literal(createdBy)));
    }
    static QString literal(const QString& text) {
        QString quoted = text;
        quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
        return QLatin1Char('\'') + quoted + QLatin1Char('\'');
    }

    // A window whose navigator starts at `root`; collects the message bars.
    template <class Screen>
    Screen* open(std::function<QWidget*()> build, QSize size = QSize(1000, 800)) {
        window = std::make_unique<ui::Navigator>();
        window->setRootBuilder(std::move(build));
        window->resize(size);
        window->show();
        QObject::connect(ui::MessageBarHost::of(window.get()), &ui::MessageBarHost::barShown, window.get(),
                         [this](const QString& text) { bars << text; });
        testing_support::settle();
        return qobject_cast<Screen*>(window->currentPage());
    }

    std::unique_ptr<ui::Navigator> window;
    QStringList bars;
};

} // namespace catalogue_testing
