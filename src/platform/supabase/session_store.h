#pragma once
// Keeps one secret text in the system credential store (Secret Service on
// Linux, Credential Manager on Windows). Never falls back to a plain file.

#include <QObject>
#include <QString>

#include <QCoroTask>

#include <optional>

namespace supa::detail {

class SecretStore : public QObject {
    Q_OBJECT
public:
    SecretStore(QString service, QObject* parent = nullptr);

    // The stored text, or none when nothing is stored under `key`.
    // Throws SupabaseException when the store cannot be reached.
    QCoro::Task<std::optional<QString>> read(QString key);
    QCoro::Task<void> write(QString key, QString value);
    // Removing a key that is not there is not an error.
    QCoro::Task<void> remove(QString key);

Q_SIGNALS:
    void idle();

private:
    // Store operations run one after the other, in the order they were asked for.
    QCoro::Task<void> acquire();
    void release();

    QString m_service;
    bool m_busy = false;
};

} // namespace supa::detail
