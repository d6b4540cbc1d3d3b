/*
 * Dispatches stbcfg's command line. If the first word names a subcommand in kCommands, that
 * subcommand runs under a console or graphical application object while Qt's messages are quieted.
 * Otherwise a console application object parses the window's own options and answers --help and
 * --version. That object is destroyed before RunStationWindow creates the window's application
 * object, which reads argc and argv again. Without a display, the window is refused with status 2.
 */
#include "cli/command_line.h"

#include "cli/build_version.h"
#include "cli/check_command.h"
#include "cli/ledger_access.h"
#include "cli/quiet_qt.h"
#include "cli/station_start.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace {

// One entry per subcommand: name must equal argv[1] exactly, and synopsis and summary feed the
// --help description.
struct Command {
    const char* name;
    const char* synopsis;
    const char* summary;
    int (*run)(const QStringList& args); // the arguments after the name
    // Only ledger sets it, so its chart can be drawn.
    bool draws = false;                  // needs fonts and images, drawn offscreen without a display
};

// Commands that run without a display; each answers its own --help.
constexpr Command kCommands[] = {
    {"check", "FILE [--family N]", "check a configuration file as the station would read it", RunCheckCommand},
    {"ledger", "export|summary|duplicates ...",
     "read the production ledger: export its events, summarise a shift, list repeated identities",
     RunStationLedgerCommand, true},
};

// Bad usage, or nothing to run the window on.
constexpr int kCannotRun = 2;

void Print(std::FILE* stream, const QString& text) { std::fputs(text.toUtf8().constData(), stream); }

QString Description()
{
    QString text = QStringLiteral("KAVRO set-top box production configuration station.\n"
                                  "With FILE, the station opens with that configuration file loaded, as if "
                                  "chosen with Browse.\n\nCommands that need no display:");
    for (const Command& command : kCommands)
        text += QStringLiteral("\n  stbcfg %1 %2\n      %3 (stbcfg %1 --help)")
                    .arg(QLatin1String(command.name), QLatin1String(command.synopsis), QLatin1String(command.summary));
    return text;
}

// Any of the three variables set to a non-empty value counts; QT_QPA_PLATFORM also covers
// platforms such as offscreen that need no display server.
bool HasDisplay()
{
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && value[0] != '\0')
            return true;
    }
    return false;
}

} // namespace

int RunStbcfg(int argc, char** argv)
{
    std::optional<QString> file;
    bool styleChosen = false;
    bool lineMode = false;
    // Only argv[1] is matched, so options must follow the command's name: "stbcfg --line check"
    // falls through to the window's parser.
    for (const Command& command : kCommands) {
        if (argc < 2 || std::strcmp(argv[1], command.name) != 0)
            continue;
        const QuietQt quiet;
        if (!command.draws) {
            QCoreApplication console(argc, argv);
            // mid(2) drops the program name and the command word.
            return command.run(QCoreApplication::arguments().mid(2));
        }
        // Qt is pointed at the offscreen platform before the graphical application object starts;
        // overwriting matters only when the variable was set but empty.
        if (!HasDisplay())
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
        QGuiApplication drawing(argc, argv);
        return command.run(QCoreApplication::arguments().mid(2));
    }
    {
        // The window's application object comes only once a window is wanted,
        // so that the commands run without a display.
        QCoreApplication console(argc, argv);
        const QStringList args = QCoreApplication::arguments();

        QCommandLineParser parser;
        // "-style fusion" as every Qt program takes it, not as -s -t -y -l -e.
        parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
        parser.setApplicationDescription(Description());
        const QCommandLineOption help = parser.addHelpOption();
        const QCommandLineOption version = parser.addVersionOption();
        // Read again by the window's application object, which applies it.
        const QCommandLineOption style(QStringLiteral("style"),
                                       QStringLiteral("Draws the window in another Qt style (default: windows)."),
                                       QStringLiteral("STYLE"));
        parser.addOption(style);
        const QCommandLineOption line(QStringLiteral("line"),
                                      QStringLiteral("Line mode: one scan of a serial number runs the box's whole cycle."));
        parser.addOption(line);
        parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("configuration file to open"),
                                     QStringLiteral("[FILE]"));
        // errorText is empty only when parsing succeeded, so an empty text here means the second
        // condition, a second FILE.
        if (!parser.parse(args) || parser.positionalArguments().size() > 1) {
            const QString error = parser.errorText().isEmpty() ? QStringLiteral("more than one FILE")
                                                               : parser.errorText();
            Print(stderr, QStringLiteral("stbcfg: %1 (see stbcfg --help)\n").arg(error));
            return kCannotRun;
        }
        if (parser.isSet(help)) {
            Print(stdout, parser.helpText());
            return 0;
        }
        if (parser.isSet(version)) {
            Print(stdout, QStringLiteral("stbcfg %1\n").arg(QLatin1String(BuildVersion())));
            return 0;
        }
        if (!parser.positionalArguments().isEmpty())
            file = QFileInfo(parser.positionalArguments().front()).absoluteFilePath();
        // Only whether a style was asked for is passed on; the name itself is not carried.
        styleChosen = parser.isSet(style);
        lineMode = parser.isSet(line);
    }
    // Checked after --help and --version, so those still answer without a display.
    if (!HasDisplay()) {
        Print(stderr, QStringLiteral("stbcfg: no display for the station window (DISPLAY and WAYLAND_DISPLAY are "
                                     "not set); 'stbcfg check FILE' needs none\n"));
        return kCannotRun;
    }
    // kCannotRun is passed on, so a display that fails to open ends with the same status as no
    // display at all.
    return RunStationWindow(argc, argv, file, styleChosen, lineMode, kCannotRun);
}
