#pragma once
// Readers of numbers typed by a user, the same on every machine whatever its
// locale: a point as the decimal mark, no group separators, white space
// around the number allowed. "nan", "inf" and values too large (or too small)
// for a double are not numbers, so what they give is always finite.

#include <QString>

#include <optional>

namespace base {

// "12.5", " 8 ", "-3", ".5", "1e3" -> the value; "", "abc", "1,000",
// "nan", "inf", "1e999" -> none.
std::optional<double> readReal(const QString& text);

// A whole number: " 8 " -> 8, "-2" -> -2; "8.5", "four", "", a value beyond
// 64 bits -> none.
std::optional<qint64> readWholeNumber(const QString& text);

} // namespace base
