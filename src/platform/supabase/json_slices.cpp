/*
 * Decodes a long JSON answer in parallel by cutting a top-level array into smaller arrays at its
 * top-level commas. JsonArraySplitter scans incoming bytes, tracking strings, escapes and nesting
 * depth, and hands out slices, each the buffered text closed with ']' plus its row count.
 * SlicedDecoder keeps short answers until finish(). Past a threshold it runs one splitting task on
 * the thread pool that feeds the splitter and starts one decode task per slice. finish() drains
 * the splitter, awaits the slices in order and returns them with the total row count; a non-array
 * answer is decoded whole instead.
 */
#include "platform/supabase/json_slices.h"

#include "platform/supabase/errors.h"
#include "platform/supabase/transport.h"

#include <QCoroFuture>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace supa::detail {

namespace {

// A slice is handed to a worker once this much text of whole elements is in:
// small enough that many workers share a long answer, large enough that a
// slice costs more to decode than to hand over.
constexpr qsizetype kSliceBytes = 256 * 1024;
// Answers at least this long hand their freed memory back afterwards.
constexpr qsizetype kReleaseAfterBytes = 1024 * 1024;

// These are the four whitespace characters JSON allows between tokens.
bool isJsonSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

bool isBlank(QByteArrayView text) {
    for (const char c : text)
        if (!isJsonSpace(c)) return false;
    return true;
}

// Builds a QJsonParseError only to reuse Qt's message text for an error code.
QString parseErrorText(QJsonParseError::ParseError error) {
    QJsonParseError e{};
    e.error = error;
    return e.errorString();
}

} // namespace

// ---------------------------------------------------------------------------

void JsonArraySplitter::feed(QByteArrayView piece) {
    // After a failure further input is dropped, and the first recorded error is the one kept.
    if (piece.isEmpty() || m_failed) return;
    if (m_shape == Shape::Unknown) {
        qsizetype i = 0;
        while (i < piece.size() && isJsonSpace(piece[i])) ++i;
        // Only whitespace so far: the shape stays Unknown and that whitespace is not kept.
        if (i == piece.size()) return;
        if (piece[i] == '[') {
            m_shape = Shape::Array;
            m_depth = 1;
            m_buffer.reserve(2 * kSliceBytes);
            m_buffer.append('[');
            // The '[' already counts as depth 1, so scanning resumes after it.
            m_scanned = 1;
            piece = piece.sliced(i + 1);
        } else {
            // Any other first character, e.g. '{' or a digit, means the text is buffered whole and
            // decoded in one go by finish.
            m_shape = Shape::Other;
        }
    }
    if (m_shape == Shape::Other) {
        m_buffer.append(piece);
        return;
    }
    if (m_closed) {
        // Once the closing ']' has been seen only whitespace may follow, e.g. [1] x fails with
        // GarbageAtEnd.
        if (!isBlank(piece)) fail(QJsonParseError::GarbageAtEnd);
        return;
    }
    m_buffer.append(piece);
    scan();
}

void JsonArraySplitter::fail(QJsonParseError::ParseError error) {
    if (m_failed) return;
    m_failed = true;
    m_error = error;
}

QString JsonArraySplitter::errorText() const {
    if (m_failed) return parseErrorText(m_error);
    if (m_shape == Shape::Array && !m_closed)
        return parseErrorText(m_inString ? QJsonParseError::UnterminatedString : QJsonParseError::UnterminatedArray);
    return {};
}

// Resumes at m_scanned, so each byte is examined once although feed calls this after every piece.
// String and escape state carry over between calls, so a quote or backslash split across pieces is
// still read correctly.
void JsonArraySplitter::scan() {
    const char* data = m_buffer.constData();
    const qsizetype size = m_buffer.size();
    qsizetype i = m_scanned;
    while (i < size) {
        if (m_inString) {
            // Skip to the closing quote; a backslash escapes the next byte.
            for (; i < size; ++i) {
                const char c = data[i];
                // The escaped byte, e.g. the quote in \", is passed over without ending the
                // string.
                if (m_escaped) {
                    m_escaped = false;
                } else if (c == '\\') {
                    m_escaped = true;
                } else if (c == '"') {
                    m_inString = false;
                    ++i;
                    break;
                }
            }
            continue;
        }
        switch (data[i]) {
        case '"':
            m_inString = true;
            break;
        case '[':
        case '{':
            // Objects and arrays share one depth count; brackets inside strings never reach here.
            ++m_depth;
            break;
        case ']':
        case '}':
            if (--m_depth == 0) {
                // A '}' bringing the depth back to zero closed the outer '[' with the wrong
                // bracket, e.g. [1}.
                if (data[i] != ']') fail(QJsonParseError::UnterminatedArray);
                m_closed = true;
                m_end = i;
                // Text after the closing bracket in the same buffer must be blank as well.
                if (!isBlank(QByteArrayView(data + i + 1, size - i - 1))) fail(QJsonParseError::GarbageAtEnd);
                m_scanned = size;
                return;
            }
            break;
        case ',':
            // Only commas at depth 1 separate rows. m_cut marks the latest one and m_cutRows
            // counts the rows before it, e.g. in [1,2,3 the cut is the comma after 2, with 2 rows.
            if (m_depth == 1) {
                m_cut = i;
                m_cutRows = ++m_commas;
            }
            break;
        default:
            break;
        }
        ++i;
    }
    m_scanned = size;
}

// minBytes keeps slices from being too small: a cut before that offset waits for more text, and
// finish passes 0 to take everything.
std::optional<JsonArraySplitter::Slice> JsonArraySplitter::take(qsizetype minBytes) {
    // m_buffer holds "[" and the text after it: a slice is m_buffer itself,
    // cut after its last element and closed, so its text is never copied.
    if (m_failed || m_shape != Shape::Array) return std::nullopt;
    if (m_closed) {
        if (m_finalTaken) return std::nullopt;
        m_finalTaken = true;
        // Checks whether anything besides whitespace lies between '[' and ']'.
        const bool blank = isBlank(QByteArrayView(m_buffer).sliced(1, m_end - 1));
        // "[1,]": a comma with nothing after it.
        if (blank && m_afterComma) {
            fail(QJsonParseError::IllegalValue);
            return std::nullopt;
        }
        Slice last;
        // Rows are the commas left since the last cut plus one, e.g. a remainder [4,5] gives 2,
        // and an empty [] gives 0.
        last.rows = blank ? 0 : m_commas + 1;
        last.text = std::exchange(m_buffer, QByteArray());
        last.text.truncate(m_end + 1);
        return last;
    }
    // For example, with minBytes 262144 a cut at byte 1000 is not taken yet; a later cut further
    // on replaces it.
    if (m_cut < 0 || m_cut < minBytes) return std::nullopt;
    // "[,1]" or "[1,,2]" across a cut: a comma with nothing before it.
    if (isBlank(QByteArrayView(m_buffer).sliced(1, m_cut - 1))) {
        fail(QJsonParseError::IllegalValue);
        return std::nullopt;
    }
    Slice slice;
    slice.rows = m_cutRows;
    slice.text = std::exchange(m_buffer, QByteArray());
    // The text after the cut comma starts the next buffer behind a fresh '['.
    const QByteArrayView rest = QByteArrayView(slice.text).sliced(m_cut + 1);
    m_buffer.reserve(std::max(2 * kSliceBytes, rest.size() + 1));
    m_buffer.append('[').append(rest);
    slice.text.truncate(m_cut + 1);
    // The cut comma becomes the closing bracket: [1,2,3 cut at index 4 yields [1,2] and leaves [3.
    slice.text[m_cut] = ']';
    // Positions shift by m_cut because the new buffer drops m_cut+1 bytes but gains a '['; in the
    // example, m_scanned 6 becomes 2, the length of [3.
    m_scanned -= m_cut;
    m_commas -= m_cutRows;
    m_cut = -1;
    m_cutRows = 0;
    // Records that a comma came before the remainder, so an empty remainder is a trailing comma
    // rather than [].
    m_afterComma = true;
    return slice;
}

// ---------------------------------------------------------------------------

SlicedDecoder::SlicedDecoder(SliceMap map) : m_map(std::move(map)) {}

// The splitting task uses this object, so it must end before the members are destroyed; pending
// decodes are waited on too.
SlicedDecoder::~SlicedDecoder() {
    if (m_background) m_splitting.waitForFinished();
    for (QFuture<Decoded>& pending : m_pending) pending.waitForFinished();
}

void SlicedDecoder::write(QByteArray piece) {
    if (piece.isEmpty()) return;
    m_bytes += piece.size();
    if (!m_background) {
        // A short answer is decoded at the end, where it is.
        m_early.append(std::move(piece));
        // Until the total passes kBackgroundDecodeThreshold pieces are only kept. The piece that
        // crosses it is joined with the earlier ones, and they all go to the queue as one.
        if (m_bytes <= kBackgroundDecodeThreshold) return;
        piece = m_early.size() == 1 ? m_early.takeFirst() : m_early.join();
        m_early.clear();
        m_background = true;
    }
    // Finding the slices is work as well: one worker at a time does it, a
    // piece after the other, and hands every slice on to other workers.
    const QMutexLocker lock(&m_queueMutex);
    m_queue.append(std::move(piece));
    // A running split() picks this piece up in its loop; a second task would feed the splitter
    // from two threads at once.
    if (m_splitterRunning) return;
    m_splitterRunning = true;
    m_splitting = QtConcurrent::run([this] { split(); });
}

void SlicedDecoder::split() {
    while (true) {
        QByteArray piece;
        {
            const QMutexLocker lock(&m_queueMutex);
            // The flag is cleared under the lock that write() holds, so a piece queued now is
            // either taken by this loop or starts a new task.
            if (m_queue.isEmpty()) {
                m_splitterRunning = false;
                return;
            }
            piece = m_queue.takeFirst();
        }
        // Feeding in chunks of kSliceBytes lets slices leave while a large piece is still being
        // scanned, instead of only after all of it.
        for (qsizetype at = 0; at < piece.size(); at += kSliceBytes) {
            m_splitter.feed(QByteArrayView(piece).sliced(at, std::min(kSliceBytes, piece.size() - at)));
            while (std::optional<JsonArraySplitter::Slice> slice = m_splitter.take(kSliceBytes)) dispatch(std::move(*slice));
        }
    }
}

SlicedDecoder::Decoded SlicedDecoder::decode(const QByteArray& text, qsizetype firstRow, const SliceMap& map) {
    Decoded out;
    QJsonParseError error{};
    QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError) {
        out.error = error.errorString();
        return out;
    }
    const QJsonArray rows = doc.array();
    doc = QJsonDocument();
    try {
        // Without a map the slice's rows are returned as a QJsonArray inside the std::any. An
        // exception from the map is kept here and rethrown by finish().
        out.value = map ? map(rows, firstRow) : std::any(rows);
    } catch (...) {
        out.thrown = std::current_exception();
    }
    return out;
}

void SlicedDecoder::dispatch(JsonArraySplitter::Slice slice) {
    if (slice.rows == 0) return;  // "[]"
    // Rows are numbered across the whole answer, so slices of 3 and 2 rows get first rows 0 and 3.
    const qsizetype first = m_rows;
    m_rows += slice.rows;
    if (!m_background) {
        // A short answer is decoded on the calling thread and stored as a finished future, so
        // collect() treats both paths alike.
        m_pending << QtFuture::makeReadyFuture(decode(slice.text, first, m_map));
        return;
    }
    // The map is copied into the task so decoding does not touch this object.
    m_pending << QtConcurrent::run([text = std::move(slice.text), first, map = m_map] { return decode(text, first, map); });
}

QCoro::Task<QList<SlicedDecoder::Decoded>> SlicedDecoder::collect() {
    QList<Decoded> done;
    done.reserve(m_pending.size());
    // Results are awaited in dispatch order, so they keep the rows' order.
    for (QFuture<Decoded>& pending : m_pending) done << co_await pending;
    m_pending.clear();
    co_return done;
}

QCoro::Task<SlicedDecoder::Result> SlicedDecoder::finish() {
    Result result;
    if (m_background) {
        // Every piece is in: the last worker started takes what is left.
        co_await m_splitting;
    } else {
        // For a short answer the kept pieces are fed now, all on this thread.
        for (const QByteArray& piece : std::exchange(m_early, {})) m_splitter.feed(piece);
    }
    if (m_splitter.shape() != JsonArraySplitter::Shape::Array) {
        result.value = co_await decodeJson(m_splitter.otherText());
        co_return result;
    }
    while (std::optional<JsonArraySplitter::Slice> slice = m_splitter.take(0)) dispatch(std::move(*slice));
    QList<Decoded> done = co_await collect();
    if (m_background) countBackgroundDecode();
    if (m_bytes >= kReleaseAfterBytes) releaseFreedMemory();
    // A splitter error takes precedence over slice errors, and among slices the first in order is
    // reported.
    QString error = m_splitter.errorText();
    for (const Decoded& slice : done)
        if (error.isEmpty() && !slice.error.isEmpty()) error = slice.error;
    if (!error.isEmpty()) throw SupabaseException(QStringLiteral("Invalid JSON in the answer: ") + error);
    result.isArray = true;
    result.rows = m_rows;
    result.slices.reserve(done.size());
    for (Decoded& slice : done) {
        // Parse errors were reported above, so only exceptions from the map are left; they are
        // rethrown in slice order.
        if (slice.thrown) std::rethrow_exception(slice.thrown);
        result.slices << std::move(slice.value);
    }
    co_return result;
}

// Returns at once: malloc_trim runs later on the global pool, and nothing happens without glibc.
void releaseFreedMemory() {
#if defined(__GLIBC__)
    // On a worker: going through every allocator arena takes a moment.
    QThreadPool::globalInstance()->start([] { malloc_trim(0); });
#endif
}

} // namespace supa::detail
