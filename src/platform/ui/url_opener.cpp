/*
 * Keeps one process-wide opener in a function-local static. While it holds a function,
 * openUrlExternally calls that instead of QDesktopServices.
 */
#include "platform/ui/url_opener.h"

#include <QDesktopServices>

namespace ui {

namespace {
UrlOpener& installed() {
    static UrlOpener opener;
    return opener;
}
} // namespace

void setUrlOpener(UrlOpener opener) { installed() = std::move(opener); }

bool openUrlExternally(const QUrl& url) {
    if (installed()) return installed()(url);
    return QDesktopServices::openUrl(url);
}

} // namespace ui
