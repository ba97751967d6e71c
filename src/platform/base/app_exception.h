#pragma once
// The application's own error: a message. Printed or shown after a prefix,
// its text is "Exception: " followed by the message (see toString()).
//
// The rule for error texts: readers print "Error <doing what>: " + errorText
// and return their empty value; writers print the same and raise failure().

#include <QString>

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <typeinfo>

namespace base {

class AppException : public std::runtime_error {
public:
    explicit AppException(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message) {}

    const QString& message() const { return m_message; }
    QString toString() const { return QStringLiteral("Exception: ") + m_message; }

private:
    QString m_message;
};

// The text of any caught exception as the console and message bars show it:
// an AppException prints as "Exception: <message>", other errors by their what().
inline QString errorText(const std::exception& e) {
    if (auto app = dynamic_cast<const AppException*>(&e)) return app->toString();
    return QString::fromStdString(e.what());
}

// What the "📋 Stack trace: " console lines show: C++ exceptions carry no
// trace, so the line names the error's type (e.g. "supa::PostgrestException").
inline QString errorTypeName(const std::exception& e) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status),
                                                std::free);
    return status == 0 && name ? QString::fromLatin1(name.get()) : QString::fromLatin1(typeid(e).name());
}

// What a writer raises after catching `error` while doing `action`:
// "Failed to <action>: " followed by the caught error's text (errorText), so
// an error it raised itself arrives wrapped once.
inline AppException failure(const QString& action, const std::exception& error) {
    return AppException(QStringLiteral("Failed to ") + action + QStringLiteral(": ") + errorText(error));
}

} // namespace base
