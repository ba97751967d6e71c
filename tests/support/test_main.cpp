// GoogleTest main for every test executable: one QApplication for the whole
// run (offscreen unless the test is registered to run under Xvfb).
#include <gtest/gtest.h>

#include <QApplication>
#include <QLocale>

#include <clocale>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tallowyn-tests"));
    std::setlocale(LC_NUMERIC, "C");
    return RUN_ALL_TESTS();
}
