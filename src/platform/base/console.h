#pragma once
// Console diagnostics: plain lines on standard output, no levels, no log file.
// Every line the program prints goes through consolePrint, so tests can capture
// what a user running it from a terminal would see. Secrets never go here.

#include <QString>
#include <QStringList>

namespace base {

// Writes one line to standard output (UTF-8, flushed). Thread-safe.
void consolePrint(const QString& line);

// Detail lines (one per row of a long read, and the like) are printed only
// while detail output is on: off unless the environment sets
// TALLOWYN_CONSOLE_DETAIL=1; tests switch it with setConsoleDetail. Callers
// check consoleDetailOn() before they build such a line.
bool consoleDetailOn();
void setConsoleDetail(bool on);

// While an instance is alive, every printed line is also recorded here.
// Instances nest; each records the lines printed during its own lifetime.
class ConsoleCapture {
public:
    ConsoleCapture();
    ~ConsoleCapture();
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;

    QStringList lines() const;
    QString text() const { return lines().join(QLatin1Char('\n')); }
    // How many captured lines equal `line` exactly.
    int count(const QString& line) const;
    // Whether any captured line contains `fragment`.
    bool contains(const QString& fragment) const;
    void clear();

private:
    friend void consolePrint(const QString&);
    QStringList m_lines;
};

} // namespace base
