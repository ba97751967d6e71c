#pragma once
// Keeps secret texts in the system credential store (Secret Service on
// Linux, Credential Manager on Windows). Never falls back to a plain file.
// A long text is kept in several entries ("<key>.1", "<key>.2", ...) under a
// small index entry, because Credential Manager holds at most 2560 bytes per
// entry (a session with its tokens and user metadata can be longer).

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

    // Characters per entry: at most 2400 bytes in UTF-8 and 1600 in UTF-16.
    static constexpr qsizetype kChunkChars = 800;

Q_SIGNALS:
    void idle();

private:
    QCoro::Task<std::optional<QString>> readEntry(QString key);
    QCoro::Task<void> writeEntry(QString key, QString value);
    QCoro::Task<void> removeEntry(QString key);
    // The number of parts an index entry names; none for a plain value.
    static std::optional<int> partCount(const std::optional<QString>& entry);

    // Store operations run one after the other, in the order they were asked for.
    QCoro::Task<void> acquire();
    void release();

    QString m_service;
    bool m_busy = false;
};

} // namespace supa::detail
