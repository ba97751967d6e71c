#pragma once
// Locale-free texts of numbers, the same on every machine whatever its
// locale: the forms prices, percentages and counts are shown in.

#include <QString>

namespace base {

// `value` with exactly `decimals` digits after the point (0 to 20),
// rounded from its exact binary value with ties away from zero:
// fixedText(0.125, 2) == "0.13", fixedText(1.005, 2) == "1.00" (1.005 is
// stored a little below), fixedText(2.5, 0) == "3". Not finite values give
// "NaN", "Infinity" and "-Infinity".
QString fixedText(double value, int decimals);

// The shortest text that reads back as `value`, keeping ".0" on whole
// numbers: 12.0 -> "12.0", 12.5 -> "12.5", 0.1 -> "0.1", 1e21 -> "1e+21",
// 1e-7 -> "1e-7".
QString realText(double value);

} // namespace base
