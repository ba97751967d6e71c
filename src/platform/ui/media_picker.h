#pragma once
// Picking pictures, videos and PDFs from the device. By default an
// open-file dialog asks the user; tests install a source that hands back
// files of their own (setPickSource). Every answer is a list of local file
// paths, empty when the user cancelled.
//
//   std::optional<QString> photo = co_await ui::pickImage(this, ui::ImageScale::course());
//
// A picture picked with an ImageScale is scaled down to fit the box (never
// up) and re-encoded as a JPEG in the temporary folder; the returned path is
// that copy's.

#include <QCoroTask>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QWidget;

namespace ui {

enum class PickKind { image, images, video, pdf };

struct ImageScale {
    QSize maxSize;    // invalid: keep the picture as it is
    int jpegQuality = 85;

    // At most 800x600, JPEG quality 85: course thumbnails.
    static ImageScale course() { return ImageScale{QSize(800, 600), 85}; }
};

// Where picked files come from. `kind` tells what is asked for; for
// PickKind::image and ::video at most the first answer is used.
using PickSource = std::function<QCoro::Task<QStringList>(PickKind kind, QWidget* parent)>;

// Replaces the file dialog (tests); an empty source restores it.
void setPickSource(PickSource source);

QCoro::Task<std::optional<QString>> pickImage(QWidget* parent, const ImageScale& scale = {});
QCoro::Task<QStringList> pickImages(QWidget* parent, const ImageScale& scale = {});
QCoro::Task<std::optional<QString>> pickVideo(QWidget* parent);
QCoro::Task<std::optional<QString>> pickPdf(QWidget* parent);

// The copy of `path` scaled to fit `scale` (a JPEG in the temporary
// folder), or `path` itself when no scale is set. Throws
// base::AppException when the picture cannot be read or written.
QString scaledImageCopy(const QString& path, const ImageScale& scale);

} // namespace ui
