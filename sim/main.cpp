// stbsim: serves one simulated set-top box until SIGINT or SIGTERM.
#include "config/model_family.h"
#include "sim/stb_simulator.h"

#include <charconv>
#include <cstdio>
#include <iostream>
#include <optional>
#include <signal.h>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Printed to stdout only for --help. The limits it names (family 0 to 5, a password of 1 to 6
// digits, an idle timeout of at least 1) are enforced separately in Parse, so a change to one must
// be mirrored in the other.
constexpr const char* kUsage =
    "usage: stbsim [--listen ADDR] [options]\n"
    "Serves a simulated set-top box on ADDR:10042 until SIGINT or SIGTERM.\n"
    "\n"
    "  --listen ADDR            loopback address to serve on (127.0.0.0/8, default 127.0.0.2)\n"
    "  --family N               model family 0-5 (default: from --model, else 1)\n"
    "  --model TEXT             model text the box reports (default: the family's)\n"
    "  --password DIGITS        password the box accepts, 1-6 digits (default 123456)\n"
    "  --reject-password        reject every password\n"
    "  --model-empty            answer the model query with Length 0 (model info unreadable)\n"
    "  --configure-result N     result code of every configure (default 0 = ok)\n"
    "  --telnet-result N        answer every telnet request with N instead of the running state\n"
    "  --upgrade-info TEXT      upgrade information text (default: a report on the last\n"
    "                           MTD upgrade request)\n"
    "  --no-upgrade-info        answer the upgrade information query with Length 0\n"
    "  --usb-count N            USB device count of the self-test (-1 = detection failed)\n"
    "  --verdicts A,B,C         family 0 self-test verdicts USB1,USB2,USB count (0 ok, 1 failed)\n"
    "  --fault COMMAND:KIND     misbehave on COMMAND; repeatable\n"
    "                           COMMAND: password model configure reboot selftest telnet\n"
    "                                    upgrade upgradeinfo\n"
    "                           KIND: silent (never answer), close (close before the reply),\n"
    "                                 midbody (close inside the reply), wrongcode (another\n"
    "                                 reply code), shortbody (send part of the reply, stay\n"
    "                                 connected), hugelength (Length 0x7fffffff, no body),\n"
    "                                 trickle (the whole reply one byte at a time),\n"
    "                                 extrabody (64 body bytes more than the reply has)\n"
    "  --trickle-ms N           pause between the bytes of a trickled reply (default 1000)\n"
    "  --store-fault KIND       keep a configure other than received, as the self-test then\n"
    "                           shows: mac (another MAC address), serial (the serial number\n"
    "                           cut to 16 characters), field (the volume one step louder)\n"
    "  --idle-timeout N         drop a connection whose station stays silent for N seconds,\n"
    "                           so that the next station is served (1 or more, default 30)\n"
    "  --help                   show this text\n";

// Thrown anywhere in option parsing; main catches it, prints message after "stbsim: " on stderr
// and exits with status 2.
struct UsageError {
    std::string message;
};

// Accepts only text that is wholly a number of type Int: from_chars stops at the first non-digit,
// so "12x" leaves end short and is refused, as is a value out of range. For uint32_t a leading
// minus is no digit, so "-1" fails, while int32_t takes it, as --usb-count -1 needs; a leading
// plus fails for both.
template <class Int>
Int Number(std::string_view option, std::string_view text)
{
    Int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        throw UsageError{std::string(option) + ": '" + std::string(text) + "' is not a number"};
    return value;
}

// Always returns at least one part, empty ones included: "1,0,1" gives three parts, "" gives one
// empty part, and "1,," gives three with the last two empty.
std::vector<std::string_view> Split(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    for (std::size_t at = 0;;) {
        const std::size_t next = text.find(separator, at);
        // On the last part next is npos, so next - at is huge and substr simply takes the rest of
        // text.
        parts.push_back(text.substr(at, next - at));
        if (next == std::string_view::npos)
            return parts;
        at = next + 1;
    }
}

// The options, or nullopt for --help.
std::optional<SimulatorOptions> Parse(int argc, char** argv)
{
    SimulatorOptions options;
    // These two record which options were given explicitly, for the checks after the loop that
    // depend on them.
    bool familyGiven = false;
    bool upgradeInfoGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view option = argv[i];
        // Takes the next argument as this option's value and advances i past it, so the loop never
        // reads it as an option; anything is taken, so "--model --help" sets the model text to
        // "--help".
        auto value = [&]() -> std::string_view {
            if (i + 1 >= argc)
                throw UsageError{std::string(option) + " needs a value"};
            return argv[++i];
        };
        if (option == "--help") {
            // Returns at once, so options after --help are never checked, while an invalid option
            // before it has already thrown.
            return std::nullopt;
        } else if (option == "--listen") {
            options.address = value();
            // ListenAddressProblem gives an empty string for an acceptable address, otherwise the
            // reason it is refused.
            if (std::string problem = ListenAddressProblem(options.address); !problem.empty())
                throw UsageError{"--listen: " + problem};
        } else if (option == "--family") {
            // Parsed as signed so that a negative family reaches the range check and gets its own
            // message.
            options.family = Number<int32_t>(option, value());
            if (options.family < 0 || options.family > 5)
                throw UsageError{"--family: " + std::to_string(options.family) +
                                 " is not one of 0 to 5"};
            familyGiven = true;
        } else if (option == "--model") {
            options.model = value();
            if (options.model.empty())
                throw UsageError{"--model: the text must not be empty"};
        } else if (option == "--password") {
            options.password = value();
            if (options.password.empty() || options.password.size() > 6 ||
                options.password.find_first_not_of("0123456789") != std::string::npos)
                throw UsageError{"--password: not 1 to 6 digits"}; // not echoed: a password
        } else if (option == "--reject-password") {
            options.rejectPassword = true;
        } else if (option == "--model-empty") {
            options.emptyModel = true;
        } else if (option == "--configure-result") {
            options.configureResult = Number<uint32_t>(option, value());
        } else if (option == "--telnet-result") {
            options.telnetResult = Number<uint32_t>(option, value());
        } else if (option == "--upgrade-info") {
            options.upgradeInfo = value();
            if (options.upgradeInfo.empty())
                throw UsageError{"--upgrade-info: use --no-upgrade-info for no text"};
            upgradeInfoGiven = true;
        } else if (option == "--no-upgrade-info") {
            options.noUpgradeInfo = true;
        } else if (option == "--usb-count") {
            options.selfTest.usbCount = Number<int32_t>(option, value());
        } else if (option == "--verdicts") {
            const std::vector<std::string_view> parts = Split(value(), ',');
            // The part count must match the verdicts array; each value is taken as any int32_t,
            // not limited to the 0 and 1 the usage names.
            if (parts.size() != options.selfTest.verdicts.size())
                throw UsageError{"--verdicts: give three values A,B,C"};
            for (std::size_t k = 0; k < parts.size(); ++k)
                options.selfTest.verdicts[k] = Number<int32_t>(option, parts[k]);
        } else if (option == "--trickle-ms") {
            // Zero is accepted here, unlike --idle-timeout.
            options.trickleInterval = std::chrono::milliseconds(Number<uint32_t>(option, value()));
        } else if (option == "--store-fault") {
            const std::string_view kind = value();
            const std::optional<SimStoreFault> fault = StoreFaultOfName(kind);
            if (!fault)
                throw UsageError{"--store-fault: '" + std::string(kind) + "' is not mac, serial or field"};
            options.storeFault = *fault;
        } else if (option == "--idle-timeout") {
            const auto seconds = Number<uint32_t>(option, value());
            if (seconds == 0)
                throw UsageError{"--idle-timeout: give at least 1 second"};
            options.idleBound = std::chrono::seconds(seconds);
        } else if (option == "--fault") {
            const std::string_view faultText = value();
            const std::vector<std::string_view> parts = Split(faultText, ':');
            // Both lookups run only for exactly one colon: "reboot:close:x" splits into three
            // parts and is refused.
            const std::optional<uint16_t> command =
                parts.size() == 2 ? CommandOfName(parts[0]) : std::nullopt;
            const std::optional<SimFault> fault =
                parts.size() == 2 ? FaultOfName(parts[1]) : std::nullopt;
            if (!command || !fault)
                throw UsageError{"--fault: '" + std::string(faultText) +
                                 "' is not COMMAND:KIND (see --help)"};
            // Assignment by command, so a repeated --fault for one command keeps the last kind
            // given.
            options.faults[*command] = *fault;
        } else {
            throw UsageError{"unknown option '" + std::string(option) + "'"};
        }
    }
    // Checked after the loop, so the two options clash in either order.
    if (upgradeInfoGiven && options.noUpgradeInfo)
        throw UsageError{"--upgrade-info and --no-upgrade-info exclude each other"};
    // The family is inferred from --model only when --family is absent; text that no family
    // matches falls back to family 1.
    if (!familyGiven && !options.model.empty())
        options.family = FamilyOfModelText(options.model.c_str(), true).value_or(1);
    return options;
}

} // namespace

int main(int argc, char** argv)
{
    std::optional<SimulatorOptions> options;
    try {
        options = Parse(argc, argv);
    } catch (const UsageError& error) {
        std::cerr << "stbsim: " << error.message << "\n(stbsim --help lists the options)\n";
        return 2;
    }
    if (!options) {
        std::cout << kUsage;
        return 0;
    }

    // Line buffering, so each log line the simulator writes to cout reaches a pipe or file as it
    // ends rather than when the buffer fills.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    options->log = &std::cout;

    // Blocked before the worker starts so that only sigwait below sees them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // Threads created afterwards inherit this mask, so the signals stay pending until sigwait
    // collects them.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    StbSimulator simulator(std::move(*options));
    // A failed start exits with 1, distinct from 2 for a usage error and 0 for --help.
    if (!simulator.Start()) {
        std::cerr << "stbsim: " << simulator.Error() << '\n';
        return 1;
    }
    int signal = 0;
    // Blocks until SIGINT or SIGTERM arrives; which one is not used, as both stop the simulator
    // the same way.
    sigwait(&stopSignals, &signal);
    simulator.Stop();
    return 0;
}
