/*
 * Turns an exception's dynamic type into a readable name. With a GNU-style compiler it demangles
 * the name from typeid. Otherwise, or when demangling fails, it keeps the raw name and strips a
 * leading "class " or "struct ".
 */
#include "platform/base/type_name.h"

#include <cstdlib>
#include <memory>
#include <typeinfo>

#if defined(__GNUG__)
#include <cxxabi.h>
#endif

namespace base {

QString typeName(const std::exception& e) {
    const char* raw = typeid(e).name();
#if defined(__GNUG__)
    int status = 0;
    // The demangler returns a malloc'd buffer, or null on failure. Handing it to a unique_ptr that
    // calls std::free releases it on every return path. A status of 0 marks success.
    const std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(raw, nullptr, nullptr, &status), std::free);
    if (status == 0 && name) return QString::fromLatin1(name.get());
#endif
    // MSVC's names are readable already ("class base::AppException").
    QString text = QString::fromLatin1(raw);
    // Only a prefix at the very start is removed, so "struct base::X" becomes "base::X" and a name
    // without either prefix is returned unchanged.
    for (const char* prefix : {"class ", "struct "})
        if (text.startsWith(QLatin1String(prefix))) text.remove(0, qsizetype(qstrlen(prefix)));
    return text;
}

} // namespace base
