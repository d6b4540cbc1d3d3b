#include "tests/ledger/support/writer_process.h"

#include <QDeadlineTimer>

#include <gtest/gtest.h>

#include <algorithm>

namespace {
constexpr int kWriterTimeoutMs = 120000;
} // namespace

const char* LedgerWriterProgram() { return LEDGER_WRITER; }

WriterProcess::WriterProcess(const QString& localFile, const QString& station, int count, const QString& shared,
                             WriterEvents events)
{
    QStringList arguments = {localFile, station, QString::number(count)};
    if (!shared.isEmpty())
        arguments << shared;
    if (events == WriterEvents::Cycles) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("LEDGER_WRITER_CYCLES"), QStringLiteral("1"));
        process_.setProcessEnvironment(environment);
    }
    process_.start(QString::fromLatin1(LedgerWriterProgram()), arguments);
    EXPECT_TRUE(process_.waitForStarted()) << process_.errorString().toStdString();
}

WriterProcess::~WriterProcess()
{
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished();
    }
}

int WriterProcess::Finish()
{
    if (!process_.waitForFinished(kWriterTimeoutMs))
        return -1;
    Collect();
    return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
}

void WriterProcess::KillAfter(std::chrono::milliseconds delay)
{
    const QDeadlineTimer deadline(delay);
    while (!deadline.hasExpired() && process_.state() == QProcess::Running) {
        process_.waitForReadyRead(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())));
        Collect();
    }
    process_.kill();
    process_.waitForFinished();
    Collect();
}

void WriterProcess::Collect()
{
    output_ += process_.readAllStandardOutput();
}

std::set<int> WriterProcess::Recorded() const
{
    std::set<int> numbers;
    const qsizetype complete = output_.lastIndexOf('\n') + 1;
    for (const QByteArray& line : output_.left(complete).split('\n')) {
        if (!line.isEmpty())
            numbers.insert(line.toInt());
    }
    return numbers;
}

std::string WriterProcess::Errors()
{
    return process_.readAllStandardError().toStdString();
}
