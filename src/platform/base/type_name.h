#pragma once
// The readable name of an exception's dynamic type, for diagnostics
// ("base::AppException", not the compiler's mangled form).

#include <QString>

#include <exception>

namespace base {

QString typeName(const std::exception& e);

} // namespace base
