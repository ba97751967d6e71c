/*
 * Formats a count compactly; negative numbers never reach either threshold and print as plain
 * digits.
 */
#include "features/social_feed/profile/compact_count.h"

#include "platform/base/number_text.h"

QString compactCount(qint64 n) {
    if (n >= 1'000'000) return base::fixedText(double(n) / 1'000'000.0, 1) + QStringLiteral("M");
    if (n < 1000) return QString::number(n);
    return base::fixedText(double(n) / 1000.0, 1) + QStringLiteral("K");
}
