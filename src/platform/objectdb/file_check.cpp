/*
 * Decides whether a database file can be used without risk. A clean-close mark beside the file
 * records its size, times, id and a hash of its bytes, and closedCleanly compares that mark with
 * the file as it is now. When the mark does not match, checkFile starts this same program as a
 * child with kCheckArgument. In the child, runFileCheckIfAsked calls checkFileHere, which opens
 * the file read-only with LMDB and reads every store to its last byte. The child reports its
 * finding through its exit code and the last line it prints, and setAside renames a file that was
 * judged damaged.
 */
#include "platform/objectdb/file_check.h"

#include <QCoreApplication>
#include <QCoroProcess>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>

#include <lmdb.h>
#include <xxhash.h>

#include <cstdio>
#include <vector>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#include <sys/stat.h>
#endif

namespace objectdb {

namespace {

// These are the exit codes the child uses to report its finding; checkFile maps any other code,
// and any crash, to Damaged.
constexpr int kExitSound = 0;
constexpr int kExitDamaged = 3;
constexpr int kExitUnchecked = 4;
// This is the bound passed to mdb_env_set_maxdbs on how many named stores the check can open in
// one environment.
constexpr unsigned kMaxStores = 4096;

// Appends LMDB's text for rc to the name of the step that failed; codes that isDamage accepts mean
// Damaged, and all other codes mean Unchecked.
FileCheck answer(int rc, const QString& what) {
    const QString detail = what + QStringLiteral(": ") + QString::fromLocal8Bit(mdb_strerror(rc));
    return {detail::isDamage(rc) ? FileCheck::Result::Damaged : FileCheck::Result::Unchecked, detail};
}

// Reads every entry of one store, every byte of its keys and values (so that
// overflow pages are read too).
int readStore(MDB_txn* txn, MDB_dbi dbi, std::vector<QByteArray>* names, unsigned char& sink) {
    // XORs every byte into sink so that each page is actually touched, overflow pages included;
    // when names is given, it collects each key so the caller can open the named stores.
    MDB_cursor* cursor = nullptr;
    int rc = mdb_cursor_open(txn, dbi, &cursor);
    if (rc != MDB_SUCCESS) return rc;
    MDB_val key, value;
    for (rc = mdb_cursor_get(cursor, &key, &value, MDB_FIRST); rc == MDB_SUCCESS;
         rc = mdb_cursor_get(cursor, &key, &value, MDB_NEXT)) {
        for (const MDB_val* v : {&key, &value}) {
            const auto* bytes = static_cast<const unsigned char*>(v->mv_data);
            for (std::size_t i = 0; i < v->mv_size; ++i) sink ^= bytes[i];
        }
        if (names) names->emplace_back(static_cast<const char*>(key.mv_data), qsizetype(key.mv_size));
    }
    mdb_cursor_close(cursor);
    // MDB_NOTFOUND only means the cursor ran past the last entry, which counts as success; any
    // other code stops the walk and is returned to the caller.
    return rc == MDB_NOTFOUND ? MDB_SUCCESS : rc;
}

QString cleanMarkPath(const QString& path) { return path + QStringLiteral("-clean"); }

// What identifies one state of a file: its size, modification time (to the
// nanosecond where the system keeps it), on Unix its device and inode, and a
// hash of its bytes, since a write within the clock's granularity can leave
// the time as it was. The bytes are read with plain reads, never mapped.
QByteArray fileIdentity(const QString& path) {
    // The leading tag and its version number keep a mark written in any other format from ever
    // matching.
    QByteArray identity = QByteArrayLiteral("objectdb-clean-close 1");
#ifdef Q_OS_UNIX
    struct stat info {};
    // A missing path, a directory or any other non-regular file yields the empty identity;
    // closedCleanly treats that as not clean, and writeCleanMark treats it as nothing to write.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode)) return {};
    for (const qint64 n : {qint64(info.st_size), qint64(info.st_mtim.tv_sec), qint64(info.st_mtim.tv_nsec),
                           qint64(info.st_dev), qint64(info.st_ino)})
        identity += ' ' + QByteArray::number(n);
#else
    const QFileInfo info(path);
    if (!info.isFile()) return {};
    identity += ' ' + QByteArray::number(info.size()) + ' ' +
                QByteArray::number(info.lastModified().toMSecsSinceEpoch());
#endif
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    XXH3_state_t* state = XXH3_createState();
    XXH3_64bits_reset(state);
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    // Reads the file in 1 MiB chunks until read returns 0 at the end or -1 on an error.
    for (qint64 n; (n = file.read(chunk.data(), chunk.size())) > 0;) XXH3_64bits_update(state, chunk.constData(), std::size_t(n));
    // An error ends the loop before the end of the file, so atEnd is false and a partly hashed
    // file gets no identity.
    const bool complete = file.atEnd();
    const XXH64_hash_t hash = XXH3_64bits_digest(state);
    XXH3_freeState(state);
    if (!complete) return {};
    // The hash in hex and a final newline complete the single line that the mark holds.
    return identity + ' ' + QByteArray::number(quint64(hash), 16) + '\n';
}

} // namespace

bool closedCleanly(const QString& path) {
    const QByteArray identity = fileIdentity(path);
    if (identity.isEmpty()) return false;
    QFile mark(cleanMarkPath(path));
    if (!mark.open(QIODevice::ReadOnly)) return false;
    // Reading one byte more than the identity makes a mark with extra trailing bytes differ as
    // well, so only an exact copy counts as clean.
    return mark.read(identity.size() + 1) == identity;
}

void detail::writeCleanMark(const QString& path) {
    const QByteArray identity = fileIdentity(path);
    if (identity.isEmpty()) return;
    QSaveFile mark(cleanMarkPath(path));
    // QSaveFile writes to a temporary file and renames it on commit, so a short write leaves no
    // partial mark; without commit, the temporary file is discarded.
    if (mark.open(QIODevice::WriteOnly) && mark.write(identity) == identity.size()) mark.commit();
}

// The result is ignored, because a mark that is already gone is the wanted state.
void detail::removeCleanMark(const QString& path) { QFile::remove(cleanMarkPath(path)); }

bool detail::isDamage(int rc) {
    return rc == MDB_INVALID || rc == MDB_CORRUPTED || rc == MDB_PAGE_NOTFOUND || rc == MDB_INCOMPATIBLE
        || rc == MDB_CURSOR_FULL || rc == MDB_BAD_VALSIZE;
}

FileCheck checkFileHere(const QString& path) {
    const QFileInfo info(path);
    // A missing path or a directory gives Unchecked rather than Damaged, since there is no file to
    // judge.
    if (!info.isFile()) return {FileCheck::Result::Unchecked, QStringLiteral("no such file")};
    MDB_env* env = nullptr;
    int rc = mdb_env_create(&env);
    if (rc != MDB_SUCCESS) return answer(rc, QStringLiteral("create"));
    // Close and the Abort below end their handles on every return path; Abort is declared later,
    // so it is destroyed first and the transaction ends before the environment closes.
    struct Close {
        MDB_env* env;
        ~Close() { mdb_env_close(env); }
    } close{env};
    mdb_env_set_maxdbs(env, kMaxStores);
#ifdef Q_OS_WIN
    const QByteArray nativePath = path.toUtf8();
#else
    const QByteArray nativePath = QFile::encodeName(path);
#endif
    // Opens read-only and without thread-local reader slots; MDB_NOSUBDIR takes the path as the
    // data file itself rather than as a folder.
    rc = mdb_env_open(env, nativePath.constData(), MDB_NOSUBDIR | MDB_RDONLY | MDB_NOTLS, 0644);
    if (rc != MDB_SUCCESS) return answer(rc, QStringLiteral("open"));

    MDB_envinfo envInfo;
    MDB_stat stat;
    mdb_env_info(env, &envInfo);
    mdb_env_stat(env, &stat);
    // The last used page must lie inside the file: with a last page number of 9 and 4096-byte
    // pages, the file needs 40960 bytes, and a shorter file is reported as cut short before any
    // page is read.
    const qint64 needed = qint64(envInfo.me_last_pgno + 1) * qint64(stat.ms_psize);
    if (info.size() < needed)
        return {FileCheck::Result::Damaged,
                QStringLiteral("the file has %1 bytes but its pages reach %2").arg(info.size()).arg(needed)};

    MDB_txn* txn = nullptr;
    rc = mdb_txn_begin(env, nullptr, MDB_RDONLY, &txn);
    if (rc != MDB_SUCCESS) return answer(rc, QStringLiteral("begin"));
    struct Abort {
        MDB_txn* txn;
        ~Abort() { mdb_txn_abort(txn); }
    } abort{txn};
    unsigned char sink = 0;
    // The list of free pages (store 0), then the main store and every named
    // store it lists.
    rc = readStore(txn, 0, nullptr, sink);
    if (rc != MDB_SUCCESS) return answer(rc, QStringLiteral("free pages"));
    MDB_dbi main;
    // A null name opens the main store, whose keys include the names of the named stores.
    rc = mdb_dbi_open(txn, nullptr, 0, &main);
    if (rc != MDB_SUCCESS) return answer(rc, QStringLiteral("main store"));
    std::vector<QByteArray> names;
    rc = readStore(txn, main, &names, sink);
    if (rc != MDB_SUCCESS) return answer(rc, QStringLiteral("main store"));
    for (const QByteArray& name : names) {
        MDB_dbi dbi;
        rc = mdb_dbi_open(txn, name.constData(), 0, &dbi);
        if (rc == MDB_INCOMPATIBLE) continue;  // a plain entry of the main store, read above
        if (rc != MDB_SUCCESS) return answer(rc, QStringLiteral("store ") + QString::fromUtf8(name));
        rc = readStore(txn, dbi, nullptr, sink);
        if (rc != MDB_SUCCESS) return answer(rc, QStringLiteral("store ") + QString::fromUtf8(name));
    }
    // Keep the reads from being optimised away.
    volatile unsigned char keep = sink;
    (void)keep;
    return {FileCheck::Result::Sound, {}};
}

std::optional<int> runFileCheckIfAsked(int argc, char** argv) {
    // Only the exact form "program kCheckArgument path" runs the check; any other command line
    // returns nullopt, and main goes on as usual.
    if (argc < 3 || qstrcmp(argv[1], kCheckArgument) != 0) return std::nullopt;
    const FileCheck check = checkFileHere(QFile::decodeName(argv[2]));
    switch (check.result) {
    case FileCheck::Result::Sound:
        std::printf("sound\n");
        return kExitSound;
    case FileCheck::Result::Damaged:
        // The detail goes on its own line, which checkFile reads back as the last line of the
        // output.
        std::printf("%s\n", check.detail.toUtf8().constData());
        return kExitDamaged;
    case FileCheck::Result::Unchecked:
        break;
    }
    std::printf("%s\n", check.detail.toUtf8().constData());
    return kExitUnchecked;
}

QCoro::Task<FileCheck> checkFile(QString path, int timeoutMs) {
    // The file is tested here as well, so that a missing file gives Unchecked without starting a
    // child.
    if (!QFileInfo(path).isFile()) co_return FileCheck{FileCheck::Result::Unchecked, QStringLiteral("no such file")};
    QProcess process;
    // The child is this same executable, and its main() must call runFileCheckIfAsked to answer.
    process.setProgram(QCoreApplication::applicationFilePath());
    process.setArguments({QString::fromLatin1(kCheckArgument), path});
    // Merging the channels puts anything the child writes to stderr into the same stream, which is
    // why only the last line is taken as the finding.
    process.setProcessChannelMode(QProcess::MergedChannels);
#ifdef Q_OS_UNIX
    // A reader that crashes on a damaged page leaves no core file behind.
    process.setChildProcessModifier([] {
        struct rlimit none {0, 0};
        setrlimit(RLIMIT_CORE, &none);
    });
#endif
    auto coroutine = qCoro(process);
    // co_await suspends this coroutine until QProcess reports that the child started or failed to
    // start, while the event loop keeps running.
    const bool started = co_await coroutine.start(QIODevice::ReadOnly);
    if (!started)
        co_return FileCheck{FileCheck::Result::Unchecked, QStringLiteral("the reader did not start: ") + process.errorString()};
    const bool finished = co_await coroutine.waitForFinished(timeoutMs);
    if (!finished) {
        // A reader that runs past the deadline is killed and given up to five seconds to end, so
        // the QProcess is not destroyed while the child still runs.
        process.kill();
        process.waitForFinished(5000);
        co_return FileCheck{FileCheck::Result::Unchecked, QStringLiteral("the reader did not finish in time")};
    }
    const QString output = QString::fromUtf8(process.readAll()).trimmed();
    // Passing -1 to section takes the text after the last newline; for output of a single line,
    // that is the whole output.
    const QString lastLine = output.section(QLatin1Char('\n'), -1);
    // A crash is tested before the exit code, because the exit code says nothing useful about a
    // crashed process.
    if (process.exitStatus() == QProcess::CrashExit)
        co_return FileCheck{FileCheck::Result::Damaged, QStringLiteral("reading it crashed the reader")};
    switch (process.exitCode()) {
    case kExitSound:
        co_return FileCheck{FileCheck::Result::Sound, {}};
    case kExitUnchecked:
        co_return FileCheck{FileCheck::Result::Unchecked, lastLine};
    case kExitDamaged:
        co_return FileCheck{FileCheck::Result::Damaged, lastLine};
    default:
        // A sanitizer or the platform ended the reader after a fault.
        co_return FileCheck{FileCheck::Result::Damaged,
                            QStringLiteral("reading it stopped the reader with exit code %1").arg(process.exitCode())};
    }
}

QString setAside(const QString& path) {
    const QFileInfo info(path);
    // The stamp is UTC time to the second, so two files set aside within the same second would get
    // the same name, and the loop below resolves that.
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    // completeBaseName drops only the last suffix, so data.mdb becomes data.damaged-<stamp>.mdb.
    const QString base = info.completeBaseName() + QStringLiteral(".damaged-") + stamp;
    QString target = info.dir().filePath(base + QStringLiteral(".mdb"));
    // Numbering starts at 2, giving data.damaged-<stamp>-2.mdb, then -3, and so on until a free
    // name turns up.
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = info.dir().filePath(base + QStringLiteral("-%1.mdb").arg(n));
    // On failure, the file stays under its old name and the empty string is returned.
    return QFile::rename(path, target) ? target : QString();
}

} // namespace objectdb
