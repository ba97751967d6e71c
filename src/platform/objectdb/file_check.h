#pragma once
// A full read of a database file before a program uses it.
//
// LMDB trusts the pages it maps: a damaged page can make it fault or abort
// the process instead of reporting an error. checkFile() therefore reads the
// whole file (every page of every store, every value to its last byte) in a
// child process, where a crash cannot take the program down, and reports what
// it found. The child is the program itself, started with the arguments
// {kCheckArgument, path}: every program that checks files calls
// runFileCheckIfAsked() first thing in main().

#include <QCoroTask>
#include <QString>

#include <optional>

namespace objectdb {

inline constexpr const char* kCheckArgument = "--objectdb-check-file";

struct FileCheck {
    enum class Result {
        Sound,      // every page was read back without a complaint
        Damaged,    // LMDB reported damage, or the reader crashed
        Unchecked,  // the check could not run (no such file, no access, no child)
    };
    Result result = Result::Unchecked;
    QString detail;  // what was wrong, for Damaged and Unchecked
};

// Reads the file at `path` in this process. May crash on a damaged file:
// only the child process runs it.
FileCheck checkFileHere(const QString& path);

// Runs checkFileHere in a child process and waits for it without blocking
// the event loop. A child that crashes or is killed means Damaged; one that
// runs past `timeoutMs` is stopped and gives Unchecked.
QCoro::Task<FileCheck> checkFile(QString path, int timeoutMs = 120000);

// In main(), before anything else: when the arguments ask for a check, runs
// it, prints its finding and returns the exit code; otherwise nothing.
std::optional<int> runFileCheckIfAsked(int argc, char** argv);

// Renames a damaged file to "<name>.damaged-<UTC date and time>.mdb" beside
// it (never deleting anything) and returns the new path; the empty text when
// the rename failed. LMDB's lock file is left as it is.
QString setAside(const QString& path);

// Whether the file at `path` is exactly as a Database left it when it last
// closed cleanly: its clean-close mark ("<path>-clean", written by
// Database::close after the last transaction and removed by Database::open)
// names the file's current size, modification time and file id. A crash, a
// kill, or a file written or replaced by anything else since gives false,
// and the file then needs the full check.
bool closedCleanly(const QString& path);

namespace detail {
// Whether an LMDB result code means that the file itself is not sound.
bool isDamage(int lmdbCode);
// The clean-close mark of the file at `path`: written once the file is
// closed, removed before it is opened. Failures are ignored (a missing mark
// only costs a check).
void writeCleanMark(const QString& path);
void removeCleanMark(const QString& path);
} // namespace detail

} // namespace objectdb
