/*
 * Turns a request for a kind of file into local paths. pickFiles asks either the installed source
 * or an open-file dialog and drops empty entries, and pickOne keeps the first of them. The picture
 * variants then pass each path through scaledImageCopy. The source lives in one function-local
 * static that setPickSource replaces, and each pick reads it once, at its start. Errors from
 * reading or writing a picture come out of the awaited task as base::AppException.
 */
#include "platform/ui/media_picker.h"

#include "platform/base/app_exception.h"
#include "platform/ui/dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QUuid>

#include <memory>

namespace ui {

namespace {

// Starts empty, so the dialog is used until setPickSource installs a source.
PickSource& customSource() {
    static PickSource source;
    return source;
}

struct DialogSpec {
    QString title;
    QString filter;
    bool several = false;
};

// A kind not listed falls through to an empty spec: no title, no filter, one file.
DialogSpec specFor(PickKind kind) {
    const QString pictures = QStringLiteral("Pictures (*.jpg *.jpeg *.png *.webp *.gif *.bmp *.JPG *.JPEG *.PNG *.WEBP *.GIF *.BMP)");
    switch (kind) {
    case PickKind::image: return {QStringLiteral("Choose a picture"), pictures, false};
    case PickKind::images: return {QStringLiteral("Choose pictures"), pictures, true};
    case PickKind::video:
        return {QStringLiteral("Choose a video"),
                QStringLiteral("Videos (*.mp4 *.mov *.m4v *.webm *.mkv *.avi *.MP4 *.MOV *.M4V *.WEBM *.MKV *.AVI)"), false};
    case PickKind::pdf: return {QStringLiteral("Choose a PDF"), QStringLiteral("PDF documents (*.pdf *.PDF)"), false};
    }
    return {};
}

QCoro::Task<QStringList> pickWithDialog(PickKind kind, QWidget* parent) {
    const DialogSpec spec = specFor(kind);
    auto* dialog = new QFileDialog(parent ? parent->window() : nullptr, spec.title);
    dialog->setFileMode(spec.several ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setNameFilter(spec.filter);
    // Shared with the slot so the selection outlives the signal; a cancelled dialog never emits
    // filesSelected, and the result stays empty.
    auto chosen = std::make_shared<QStringList>();
    QObject::connect(dialog, &QFileDialog::filesSelected, dialog, [chosen](const QStringList& files) { *chosen = files; });
    // The file dialog closes itself; its own result value is not used.
    co_await showDialog(dialog);
    QStringList result = *chosen;
    co_return result;
}

QCoro::Task<QStringList> pickFiles(PickKind kind, QWidget* parent) {
    // Copied, so a setPickSource call while this pick is suspended does not change where its
    // answer comes from.
    const PickSource source = customSource();
    QStringList files;
    if (source) {
        QCoro::Task<QStringList> answer = source(kind, parent);
        files = co_await std::move(answer);
    } else {
        QCoro::Task<QStringList> answer = pickWithDialog(kind, parent);
        files = co_await std::move(answer);
    }
    // A source may hand back empty strings; they never reach callers.
    files.removeAll(QString());
    co_return files;
}

QCoro::Task<std::optional<QString>> pickOne(PickKind kind, QWidget* parent) {
    const QStringList files = co_await pickFiles(kind, parent);
    std::optional<QString> result;
    if (!files.isEmpty()) result = files.first();
    co_return result;
}

} // namespace

void setPickSource(PickSource source) { customSource() = std::move(source); }

QString scaledImageCopy(const QString& path, const ImageScale& scale) {
    // An invalid box means no scaling and no copy: the caller's own path comes back.
    if (!scale.maxSize.isValid()) return path;
    QImageReader reader(path);
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull()) throw base::AppException(QStringLiteral("Cannot read the picture: ") + reader.errorString());
    // Only shrinks, keeping the aspect ratio: 4000x3000 into 800x600 gives 800x600, 1000x500 gives
    // 800x400, and 640x480 stays as it is.
    if (image.width() > scale.maxSize.width() || image.height() > scale.maxSize.height())
        image = image.scaled(scale.maxSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (image.hasAlphaChannel()) {
        // JPEG has no transparency: lay the picture on white.
        QImage flat(image.size(), QImage::Format_RGB32);
        flat.fill(Qt::white);
        QPainter painter(&flat);
        painter.drawImage(0, 0, image);
        painter.end();
        image = flat;
    }
    // A fresh UUID per call, so two picks never write the same temporary file.
    const QString copy = QDir(QDir::tempPath())
                             .filePath(QStringLiteral("picked-") + QUuid::createUuid().toString(QUuid::WithoutBraces) +
                                       QStringLiteral(".jpg"));
    QImageWriter writer(copy, "jpg");
    writer.setQuality(scale.jpegQuality);
    if (!writer.write(image)) throw base::AppException(QStringLiteral("Cannot write the picture: ") + writer.errorString());
    return copy;
}

QCoro::Task<std::optional<QString>> pickImage(QWidget* parent, const ImageScale& scale) {
    // Copied before the first suspension, because the referenced ImageScale may be gone by the
    // time the pick resumes.
    const ImageScale wanted = scale;
    std::optional<QString> picked = co_await pickOne(PickKind::image, parent);
    if (picked) picked = scaledImageCopy(*picked, wanted);
    co_return picked;
}

QCoro::Task<QStringList> pickImages(QWidget* parent, const ImageScale& scale) {
    const ImageScale wanted = scale;
    QStringList picked = co_await pickFiles(PickKind::images, parent);
    // Each path is replaced in place by its scaled copy; one unreadable picture throws and ends
    // the whole pick.
    for (QString& file : picked) file = scaledImageCopy(file, wanted);
    co_return picked;
}

QCoro::Task<std::optional<QString>> pickVideo(QWidget* parent) { return pickOne(PickKind::video, parent); }

QCoro::Task<std::optional<QString>> pickPdf(QWidget* parent) { return pickOne(PickKind::pdf, parent); }

} // namespace ui
