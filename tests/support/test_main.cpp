// GoogleTest main for every test executable: one QApplication for the whole
// run (offscreen unless the test is registered to run under Xvfb).
#include "platform/objectdb/file_check.h"
#include "platform/ui/form_controls.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLocale>

#include <clocale>
#include <optional>

int main(int argc, char** argv) {
    // A test that opens a database file checks it in a child: this program.
    if (const std::optional<int> status = objectdb::runFileCheckIfAsked(argc, argv)) return *status;
    ::testing::InitGoogleTest(&argc, argv);
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tallowyn-tests"));
    std::setlocale(LC_NUMERIC, "C");
    // The forms behave as in the application.
    ui::installFormControls(app);
    return RUN_ALL_TESTS();
}
