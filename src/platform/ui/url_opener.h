#pragma once
// Opening an address in the user's external application (the default
// browser for web pages), behind a seam tests replace to record addresses.

#include <QUrl>

#include <functional>

namespace ui {

// Answers whether the platform took the address.
using UrlOpener = std::function<bool(const QUrl& url)>;

// Replaces QDesktopServices::openUrl (tests); an empty opener restores it.
void setUrlOpener(UrlOpener opener);

bool openUrlExternally(const QUrl& url);

} // namespace ui
