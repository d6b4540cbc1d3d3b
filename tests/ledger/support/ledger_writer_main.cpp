// A station that only records: the tests run it as a separate process to
// write concurrently with another one, or to be killed in the middle of a
// write. Prints the number of each event once Record has returned true.
//
//   ledger_writer LOCAL_FILE STATION COUNT [SHARED_CONNECTION]
//
// COUNT 0 records until killed. With a shared ledger, waits until the server
// holds every event before it exits. With LEDGER_WRITER_CYCLES set, it
// records COUNT box cycles as the production page records them, numbering
// every event.
#include "ledger/ledger.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList args = application.arguments();
    if (args.size() < 4) {
        std::fprintf(stderr, "usage: ledger_writer LOCAL_FILE STATION COUNT [SHARED_CONNECTION]\n");
        return 2;
    }
    LedgerSettings settings;
    settings.localFile = args[1];
    settings.station = args[2];
    settings.operatorName = QStringLiteral("writer");
    settings.version = QStringLiteral("test-1.0");
    settings.sharedConnection = args.value(4);
    settings.retryInterval = std::chrono::milliseconds(100);
    const long count = args[3].toLong();

    const bool cycles = qEnvironmentVariableIsSet("LEDGER_WRITER_CYCLES");
    Ledger ledger(settings);
    long n = 0;
    for (long round = 0; count == 0 || round < count; ++round) {
        std::vector<LedgerEvent> events;
        if (cycles) {
            ledger.BeginCycle();
            LedgerEvent configure;
            configure.kind = QString::fromLatin1(EventKind::Configure);
            events = {LoginEvent("127.0.0.2", true, "QMR426(HWDT-VX742-000)", 4), configure,
                      ConfigureVerdictEvent(true, "机顶盒信息配置成功!!!"),
                      SelfTestEvent(true, SerialCheck::Passed, {}), TelnetEvent(true, 0, "TELNET 成功启动!!!"),
                      RebootEvent()};
        } else {
            events = {DisconnectEvent()};
        }
        for (LedgerEvent& event : events) {
            event.details[QStringLiteral("n")] = static_cast<qint64>(n);
            if (!ledger.Record(std::move(event))) {
                std::fprintf(stderr, "event %ld not recorded: %s\n", n, qPrintable(ledger.StateMessage()));
                return 1;
            }
            std::printf("%ld\n", n++);
            std::fflush(stdout);
        }
    }
    return ledger.WaitForwarded(std::chrono::seconds(60)) ? 0 : 3;
}
