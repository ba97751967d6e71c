#pragma once
// Decoding a long JSON array answer while it arrives, a slice of rows at a
// time on worker threads, instead of one long decode of the whole text once
// it is in.
//
// The splitter finds, without decoding, the commas that separate the array's
// elements (strings and escapes respected) and cuts the text there into
// slices, each the text of a smaller JSON array. Every slice is decoded on
// its own; when every slice is a valid array with at least one element, the
// whole text is a valid array as well, so nothing is accepted that one decode
// of the whole would refuse. Any other text (an object, a scalar, nothing) is
// kept whole and decoded at the end as before.

#include <QByteArray>
#include <QByteArrayList>
#include <QByteArrayView>
#include <QFuture>
#include <QJsonArray>
#include <QJsonParseError>
#include <QJsonValue>
#include <QList>
#include <QMutex>
#include <QString>

#include <QCoroTask>

#include <any>
#include <exception>
#include <functional>
#include <optional>

namespace supa::detail {

class JsonArraySplitter {
public:
    enum class Shape { Unknown, Array, Other };

    void feed(QByteArrayView piece);

    struct Slice {
        QByteArray text;     // a JSON array of the slice's elements
        qsizetype rows = 0;  // how many elements it holds, when it is valid
    };
    // The elements complete so far and not yet taken, once they make at
    // least `minBytes` of text; at the end of the array, whatever is left
    // (then possibly an empty array).
    std::optional<Slice> take(qsizetype minBytes);

    Shape shape() const { return m_shape; }
    // The closing bracket was seen.
    bool closed() const { return m_closed; }
    // What can no longer be a valid array: a comma with no element before
    // it, a comma before the closing bracket, a wrong closing bracket, or
    // more than white space after it.
    bool failed() const { return m_failed; }
    // Why the text is not a valid array (as the JSON parser words it);
    // empty when nothing is wrong so far and the array is closed.
    QString errorText() const;
    // The whole text, when it is not an array.
    const QByteArray& otherText() const { return m_buffer; }

private:
    void scan();
    void fail(QJsonParseError::ParseError error);

    Shape m_shape = Shape::Unknown;
    QByteArray m_buffer;      // text after the opening bracket or the last comma taken
    qsizetype m_scanned = 0;  // how much of m_buffer has been looked at
    qsizetype m_cut = -1;     // in m_buffer: the last separating comma seen
    qsizetype m_cutRows = 0;  // elements before that comma
    qsizetype m_commas = 0;   // separating commas seen in m_buffer
    qsizetype m_end = -1;     // in m_buffer: the closing bracket
    int m_depth = 0;          // 1 directly inside the array
    bool m_inString = false;
    bool m_escaped = false;
    bool m_afterComma = false;  // m_buffer starts after a comma taken
    bool m_closed = false;
    bool m_failed = false;
    bool m_finalTaken = false;
    QJsonParseError::ParseError m_error = QJsonParseError::NoError;
};

// Turns one slice's rows into what the caller keeps of them; runs on a
// worker thread. `firstRow` is the index of rows[0] in the whole answer.
using SliceMap = std::function<std::any(const QJsonArray& rows, qsizetype firstRow)>;

// Fed with a success answer's body piece by piece; decodes (and maps) each
// slice on a worker thread as soon as it is complete.
class SlicedDecoder {
public:
    // Without `map` every slice gives its QJsonArray.
    explicit SlicedDecoder(SliceMap map = {});
    ~SlicedDecoder();
    SlicedDecoder(const SlicedDecoder&) = delete;
    SlicedDecoder& operator=(const SlicedDecoder&) = delete;

    void write(QByteArray piece);

    struct Result {
        bool isArray = false;
        QList<std::any> slices;  // in row order
        qsizetype rows = 0;
        QJsonValue value;        // the decoded answer when it is not an array
    };
    // Once the body is complete: waits for the slices. Throws
    // SupabaseException when the text is not valid JSON. A map that throws
    // has its exception rethrown here.
    QCoro::Task<Result> finish();

private:
    struct Decoded {
        std::any value;
        QString error;
        std::exception_ptr thrown;
    };
    static Decoded decode(const QByteArray& text, qsizetype firstRow, const SliceMap& map);
    void dispatch(JsonArraySplitter::Slice slice);
    void split();
    // Waits for every slice dispatched (none may still run when this object goes).
    QCoro::Task<QList<Decoded>> collect();

    SliceMap m_map;
    QByteArrayList m_early;     // the first pieces of a short answer
    bool m_background = false;  // the answer is long: workers find and decode its slices
    QMutex m_queueMutex;
    QByteArrayList m_queue;       // pieces waiting for the worker that finds slices
    bool m_splitterRunning = false;
    QFuture<void> m_splitting;    // the last such worker started
    JsonArraySplitter m_splitter;
    QList<QFuture<Decoded>> m_pending;
    qsizetype m_rows = 0;
    qsizetype m_bytes = 0;
};

// Hands the memory freed by a long decode back to the system (the pages the
// allocator of each worker thread keeps otherwise).
void releaseFreedMemory();

} // namespace supa::detail
