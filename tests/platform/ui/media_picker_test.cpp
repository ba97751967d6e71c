/*
 * Tests the picker helpers with the pick source replaced by a coroutine that returns a fixed file
 * list and records each kind it was asked for. Scaled image picks are expected to come back as
 * JPEG files sized to fit without enlarging. Video and PDF picks are expected to return the first
 * file, and an empty answer gives nothing. Unscaled picks return the picked paths unchanged, and a
 * non-picture picked with a scale is expected to throw. TearDown clears the source so later tests
 * do not see this one's answer.
 */
#include "platform/ui/media_picker.h"

#include "support/run_task.h"

#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using testing_support::runTask;

namespace {
struct MediaPickerTest : ::testing::Test {
    QTemporaryDir dir;
    QList<ui::PickKind> asked;

    // Writes a PNG of the given size into the temporary directory and returns its path; the
    // transparent form uses ARGB32 filled with fully transparent pixels. EXPECT is used rather
    // than ASSERT because gtest's ASSERT macros only work in functions returning void.
    QString picture(const QString& name, QSize size, bool transparent = false) {
        QImage image(size, transparent ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        image.fill(transparent ? QColor(0, 0, 0, 0) : QColor(30, 120, 200));
        const QString path = dir.filePath(name);
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    }
    // The files are captured by value, so every pick returns the same list until answer() is
    // called again, and each call appends its kind to `asked`.
    void answer(QStringList files) {
        ui::setPickSource([this, files](ui::PickKind kind, QWidget*) -> QCoro::Task<QStringList> {
            asked << kind;
            QStringList result = files;
            co_return result;
        });
    }
    void TearDown() override { ui::setPickSource({}); }
};
} // namespace

TEST_F(MediaPickerTest, ScaledPicturesFitTheBoxAsJpegWithoutGrowing) {
    struct Case { QSize original; QSize expected; };
    // The expected sizes match an 800×600 box: 1600×1200 scales by 0.5 to 800×600, and 1000×2000
    // is bound by height, 600/2000 = 0.3, giving 300×600.
    const Case cases[] = {
        {{1600, 1200}, {800, 600}},
        {{1000, 2000}, {300, 600}},
        {{400, 300}, {400, 300}},  // small pictures are re-encoded, never enlarged
    };
    for (const Case& c : cases) {
        // The source has alpha, so a JPEG result shows the picture was re-encoded; each case
        // overwrites the same p.png.
        answer({picture(QStringLiteral("p.png"), c.original, true)});
        const std::optional<QString> picked = runTask(ui::pickImage(nullptr, ui::ImageScale::course()));
        ASSERT_TRUE(picked.has_value());
        EXPECT_TRUE(picked->endsWith(QStringLiteral(".jpg")));
        QImageReader reader(*picked);
        EXPECT_EQ(reader.format(), QByteArray("jpeg"));
        EXPECT_EQ(reader.size(), c.expected) << c.original.width() << "x" << c.original.height();
    }
    // Three picks in the loop, each asking for the image kind.
    EXPECT_EQ(asked, QList<ui::PickKind>(3, ui::PickKind::image));
}

TEST_F(MediaPickerTest, KindsCancelAndUnreadablePictures) {
    const QString video = dir.filePath(QStringLiteral("clip.mp4"));
    answer({video, dir.filePath(QStringLiteral("second.mp4"))});
    // The source ignores the kind, so the PDF pick gets the same first file as the video pick.
    EXPECT_EQ(runTask(ui::pickVideo(nullptr)), std::optional<QString>(video));  // the first only
    EXPECT_EQ(runTask(ui::pickPdf(nullptr)), std::optional<QString>(video));
    EXPECT_EQ(asked, (QList<ui::PickKind>{ui::PickKind::video, ui::PickKind::pdf}));

    answer({});
    EXPECT_FALSE(runTask(ui::pickImage(nullptr)).has_value());
    EXPECT_TRUE(runTask(ui::pickImages(nullptr)).isEmpty());

    // Without a scale the picked file itself comes back, untouched.
    const QString plain = picture(QStringLiteral("plain.png"), {10, 10});
    // A duplicated path is returned twice, not merged.
    answer({plain, plain});
    EXPECT_EQ(runTask(ui::pickImages(nullptr)), (QStringList{plain, plain}));

    // The path names a file that was never written, so scaling it has no picture to read.
    answer({video});  // not a picture
    EXPECT_THROW(runTask(ui::pickImage(nullptr, ui::ImageScale::course())), std::exception);
}
