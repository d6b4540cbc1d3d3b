/*
 * Implements the check subcommand. It parses its own options, reads the file through
 * CheckConfigFile with an optional model family, prints the report, and maps the outcome to exit
 * status 0, 1 or 2. Status 2 covers usage errors, unreadable files, a refused file and a report
 * that could not be written, so status 1 means only that findings exist.
 */
#include "cli/check_command.h"

#include "cli/check_report.h"
#include "cli/terminal_text.h"
#include "config/config_check.h"

#include <QCommandLineParser>
#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

constexpr int kClean = 0;
constexpr int kFindings = 1;
// The file cannot be read, or the station would refuse it.
constexpr int kCannotCheck = 2;

constexpr const char* kHelp =
    "Usage: stbcfg check FILE [--family N]\n"
    "Reads a configuration file with the readers the station uses and prints every key of the model\n"
    "family with the value the station keeps, marking with '!' what deserves a look: a default standing\n"
    "in for a missing key, a text cut at its bound, a number its field cannot hold, text that is not\n"
    "code page 936 (UTF-8, UTF-16, invalid bytes), malformed IPv4 addresses, netmasks and MAC addresses,\n"
    "keys and sections no reader uses (with the nearest known name). A file the station would refuse\n"
    "is told first.\n"
    "\n"
    "  --family N   check for model family N (0 to 5) instead of the one StbType names\n"
    "  -h, --help   show this help\n"
    "\n"
    "Exit status: 0 nothing to look at, 1 findings, 2 the file cannot be read or the station would refuse it,\n"
    "or the report cannot be written.\n";

// Control bytes in the message are escaped, so an argument cannot send control sequences to the
// terminal; the result is always status 2.
int UsageError(const QString& message)
{
    std::fprintf(stderr, "stbcfg check: %s (see stbcfg check --help)\n",
                 EscapeControlBytes(message.toUtf8().toStdString()).c_str());
    return kCannotCheck;
}

} // namespace

int RunCheckCommand(const QStringList& args)
{
    QCommandLineParser parser;
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QString());
    const QCommandLineOption family(QStringLiteral("family"), QString(), QStringLiteral("N"));
    parser.addOptions({help, family});
    // A program name is put in front because QCommandLineParser treats the first entry as the
    // executable and skips it.
    if (!parser.parse(QStringList{QStringLiteral("stbcfg check")} + args))
        return UsageError(parser.errorText());
    if (parser.isSet(help)) {
        std::fputs(kHelp, stdout);
        return kClean;
    }
    // No FILE and two FILEs are both usage errors.
    if (parser.positionalArguments().size() != 1)
        return UsageError(QStringLiteral("expects exactly one FILE"));

    std::optional<ModelFamily> chosen;
    if (parser.isSet(family)) {
        bool isNumber = false;
        const int n = parser.value(family).toInt(&isNumber);
        // toInt fails on text such as "two" or "3x" and leaves isNumber false; 6 or -1 parse but
        // fall outside the six families.
        if (!isNumber || n < 0 || n > 5)
            return UsageError(QStringLiteral("--family takes a model family from 0 to 5"));
        chosen = n;
    }

    // encodeName gives the name in the bytes the file system expects.
    const std::string file = QFile::encodeName(parser.positionalArguments().front()).toStdString();
    const ConfigCheckResult result = CheckConfigFile(file, chosen);
    if (!result.check) {
        std::fprintf(stderr, "stbcfg check: cannot read %s: %s\n", EscapeControlBytes(file).c_str(),
                     result.readError.c_str());
        return kCannotCheck;
    }
    std::fputs(CheckReportText(file, *result.check).c_str(), stdout);
    // A report cut short by a full disk or a closed pipe is no report.
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        std::fprintf(stderr, "stbcfg check: cannot write the report: %s\n", std::strerror(errno));
        return kCannotCheck;
    }
    // Checked after printing, so the report still shows what the refused file holds.
    if (result.check->refusal)
        return kCannotCheck;
    return result.check->FindingCount() == 0 ? kClean : kFindings;
}
