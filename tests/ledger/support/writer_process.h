// The ledger_writer program run beside the test: a second station, or one
// to kill in the middle of a write.
#pragma once

#include <QProcess>
#include <QString>

#include <chrono>
#include <ostream>
#include <set>
#include <string>

// The ledger_writer program's path.
const char* LedgerWriterProgram();

// What the writer records: disconnects, each committed as it comes, or box
// cycles as the production page records them (most events in the journal).
enum class WriterEvents { Disconnects, Cycles };
// Its name in a parameterized test's name.
inline void PrintTo(WriterEvents events, std::ostream* out)
{
    *out << (events == WriterEvents::Cycles ? "BoxCycles" : "EventByEvent");
}

class WriterProcess {
public:
    // count (events or cycles) 0: records until killed.
    WriterProcess(const QString& localFile, const QString& station, int count, const QString& shared = QString(),
                  WriterEvents events = WriterEvents::Disconnects);
    ~WriterProcess();

    // Waits for the writer to end by itself; its exit code, -1 when it did not.
    int Finish();
    // Reads what the writer reports for a while, then kills it without warning.
    void KillAfter(std::chrono::milliseconds delay);
    // Every number the writer said it recorded (whole lines only).
    std::set<int> Recorded() const;
    std::string Errors();

private:
    void Collect();

    QProcess process_;
    QByteArray output_;
};
