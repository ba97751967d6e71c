/*
 * Both readers trim the text and parse it with the C locale set to reject group separators, so the
 * machine's locale never changes the result. readReal also turns any value that is not finite into
 * none.
 */
#include "platform/base/number_input.h"

#include <QLocale>

#include <cmath>

namespace base {

namespace {
QLocale numberLocale() {
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    return c;
}
} // namespace

std::optional<double> readReal(const QString& text) {
    bool ok = false;
    const double value = numberLocale().toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::optional<qint64> readWholeNumber(const QString& text) {
    bool ok = false;
    const qint64 value = numberLocale().toLongLong(text.trimmed(), &ok);
    if (!ok) return std::nullopt;
    return value;
}

} // namespace base
