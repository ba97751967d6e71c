#pragma once
// Builds the bytes an object must have, slot by slot in property-index order,
// from the layout rules: a 2-byte static size, then the slots, then the text
// and list entries in the order their slots were written.

#include <QByteArray>
#include <QtGlobal>

#include <cstring>
#include <initializer_list>
#include <limits>
#include <optional>

namespace golden {

class Object {
public:
    explicit Object(int staticSize) : m_static(staticSize) { le(m_slots, quint64(staticSize), 2); }

    Object& text(const char* utf8) {
        le(m_slots, quint64(m_static + m_dynamic.size()), 3);
        le(m_dynamic, quint64(std::strlen(utf8)), 3);
        m_dynamic.append(utf8);
        return *this;
    }
    Object& none() { return zeros(3); }             // text without a value
    Object& i64(qint64 v) { le(m_slots, quint64(v), 8); return *this; }
    Object& marker() { return i64(std::numeric_limits<qint64>::min()); }
    Object& flag(bool v) { m_all = QByteArray(); m_slots.append(char(v ? 2 : 1)); return *this; }
    Object& byte(quint8 v) { m_all = QByteArray(); m_slots.append(char(v)); return *this; }
    Object& f64(double v) {
        quint64 bits;
        std::memcpy(&bits, &v, sizeof bits);
        return i64(qint64(bits));
    }
    Object& list(std::initializer_list<std::optional<const char*>> elements) {
        le(m_slots, quint64(m_static + m_dynamic.size()), 3);
        le(m_dynamic, quint64(elements.size()), 3);
        QByteArray bytes;
        for (const auto& e : elements) {
            le(m_dynamic, e ? quint64(std::strlen(*e) + 1) : 0, 3);
            if (e) bytes.append(*e);
        }
        m_dynamic.append(bytes);
        return *this;
    }
    Object& zeros(int n) { m_all = QByteArray(); m_slots.append(QByteArray(n, '\0')); return *this; }

    int slotBytes() const { return int(m_slots.size()); }
    // The object; stays valid (for readers viewing it) until the next change.
    const QByteArray& bytes() const {
        if (m_all.isNull()) m_all = m_slots + m_dynamic;
        return m_all;
    }

private:
    void le(QByteArray& out, quint64 v, int n) {
        m_all = QByteArray();
        for (int i = 0; i < n; ++i) out.append(char((v >> (8 * i)) & 0xFF));
    }
    int m_static;
    QByteArray m_slots;
    QByteArray m_dynamic;
    mutable QByteArray m_all;
};

} // namespace golden
