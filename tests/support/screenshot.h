#pragma once
// Screens looked at as a user sees them: a grab of the widget that must show
// something (not one flat colour), kept as a PNG under TALLOWYN_SCREENSHOT_DIR
// when that is set.

#include <QColor>
#include <QDir>
#include <QImage>
#include <QString>
#include <QWidget>

#include <gtest/gtest.h>

namespace testing_support {

inline void saveScreenshot(QWidget* w, const QString& name) {
    const QImage image = w->grab().toImage();
    ASSERT_FALSE(image.isNull()) << name.toStdString();
    const QColor corner = image.pixelColor(0, 0);
    bool drawn = false;
    for (int y = 0; y < image.height() && !drawn; y += 7)
        for (int x = 0; x < image.width() && !drawn; x += 7) drawn = image.pixelColor(x, y) != corner;
    EXPECT_TRUE(drawn) << name.toStdString();
    const QString dir = qEnvironmentVariable("TALLOWYN_SCREENSHOT_DIR");
    if (!dir.isEmpty()) image.save(QDir(dir).filePath(name));
}

} // namespace testing_support
