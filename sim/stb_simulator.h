// A simulated set-top box: a TCP server on <loopback address>:10042 that
// answers the configuration protocol as a box of one model family would, with
// switches for the faults a real box shows. Serves one connection at a time
// until stopped, dropping one that stays silent past a bound so that the
// next station is served, and records what it saw for tests.
#pragma once

#include "config/model_family.h"
#include "link/protocol.h"

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

// What the box does instead of its normal reply to one command.
enum class SimFault {
    None,
    Silent,     // reads the request, never answers, keeps the connection open
    Close,      // closes before the reply
    MidBody,    // announces the full reply, sends part of it and closes
    WrongCode,  // answers with the reply code of another command
    ShortBody,  // announces the full reply, sends part of it and keeps the connection open
    HugeLength, // announces Length 0x7fffffff, sends no body and keeps the connection open
    Trickle,    // sends the whole reply one byte at a time, trickleInterval apart
    ExtraBody,  // sends kSimExtraBodyBytes more body bytes than the reply has, counted in Length
};
// For replies without a body, MidBody and ShortBody cut the header itself.

// What the box keeps of a configure other than the record it received; its
// self-test returns what it keeps.
enum class SimStoreFault {
    None,
    OtherMac,   // another MAC address (its last digit changed)
    CutSerial,  // the serial number cut to its first 16 characters
    OtherField, // one ordinary field changed: the volume, one step louder
};

inline constexpr uint32_t kSimHugeLength = 0x7fffffff;
inline constexpr uint32_t kSimExtraBodyBytes = 64;

// The result block of the self-test reply.
struct SelfTestValues {
    // Family 0: USB1, USB2 and USB count, each 0 succeed or 1 failed.
    std::array<int32_t, 3> verdicts = {0, 0, 0};
    int32_t usbCount = 2;  // -1: detection failed
    int32_t badBlocks = 0; // boxes with "R420V5" in their model text
    std::string usb1 = "USB1: mass storage detected, read/write OK";
    std::string usb2 = "USB2: mass storage detected, read/write OK";
    std::string smartcard = "Smartcard: inserted, ATR OK";
    std::string blockStatus = "flash blocks OK";
};

struct SimulatorOptions {
    std::string address = "127.0.0.2"; // must lie in 127.0.0.0/8
    ModelFamily family = 1;
    std::string model; // empty: the family's default model text
    std::string password = "123456";
    bool rejectPassword = false; // reject every password
    bool emptyModel = false;     // answer the model query with Length 0
    uint32_t configureResult = 0;
    std::optional<uint32_t> telnetResult; // forced result; none: a started/stopped state decides
    SelfTestValues selfTest;
    std::string upgradeInfo;    // empty: a progress report on the last MTD upgrade request
    bool noUpgradeInfo = false; // answer the upgrade information query with Length 0
    std::array<uint8_t, 2> replyReserved = {0, 0};
    std::map<uint16_t, SimFault> faults; // by request command code
    SimStoreFault storeFault = SimStoreFault::None;
    std::chrono::milliseconds trickleInterval{1000};
    // A station that sends nothing (or takes no reply) for longer loses its
    // connection: one idle client must not keep every other station waiting.
    std::chrono::milliseconds idleBound{30000};
    std::ostream* log = nullptr;         // one line per exchange; null: no log
    // The latest exchanges kept for inspection: a box that serves a line for
    // days keeps its memory bounded.
    std::size_t exchangesKept = 256;
};

// One request and what the box answered.
struct SimExchange {
    std::array<uint8_t, sizeof(MessageHeader)> requestHeader = {}; // as received
    uint16_t command = 0;
    uint32_t length = 0;
    std::vector<uint8_t> body;
    std::optional<uint16_t> replyCode; // none: no reply header went out
    uint32_t replyLength = 0;          // as announced
};

// Model texts of the families: family 0 boxes cannot report theirs.
const char* DefaultModelText(ModelFamily family);

// The command-line names of request commands (password, model, configure,
// reboot, selftest, telnet, upgrade, upgradeinfo) and of faults (silent,
// close, midbody, wrongcode, shortbody, hugelength, trickle, extrabody).
std::optional<uint16_t> CommandOfName(std::string_view name);
std::optional<SimFault> FaultOfName(std::string_view name);
// The command-line names of store faults: mac, serial, field.
std::optional<SimStoreFault> StoreFaultOfName(std::string_view name);

// Why a simulator cannot listen on this address (not dotted IPv4, or outside
// 127.0.0.0/8); empty when it can.
std::string ListenAddressProblem(const std::string& address);

class StbSimulator {
public:
    explicit StbSimulator(SimulatorOptions options);
    ~StbSimulator();
    StbSimulator(const StbSimulator&) = delete;
    StbSimulator& operator=(const StbSimulator&) = delete;

    // Binds and starts serving; false with Error() set when that fails.
    bool Start();
    // Ends the worker, closing any open connection; harmless when not started.
    void Stop();
    const std::string& Error() const { return error_; }
    const std::string& Address() const { return options_.address; }

    // Observation for tests; an exchange is recorded before its reply goes out.
    // The latest exchangesKept exchanges, oldest first.
    std::vector<SimExchange> Exchanges() const;
    // Until count exchanges were served since the start.
    bool WaitForExchanges(std::size_t count, std::chrono::milliseconds timeout) const;
    int ConnectionsAccepted() const;
    std::vector<uint8_t> LastConfigureWire() const;   // the body as received
    std::vector<uint8_t> LastConfigureRecord() const; // the same, in host order
    std::optional<MtdUpgradeRequest> LastMtdUpgrade() const;

private:
    struct Reply;
    enum class Io { Done, PeerClosed, Stopped, Idle };
    enum class Wake { Ready, Stopped, Idle };

    void Run();
    void Serve(int connection);
    bool Deliver(int connection, const Reply& reply, SimFault fault);
    Reply Answer(const SimExchange& request);
    Reply AnswerConfigure(const SimExchange& request);
    Reply AnswerTelnet(const SimExchange& request);
    std::vector<uint8_t> SelfTestBody() const;
    std::string UpgradeInfoText() const;
    void Linger(int connection);
    std::string IdleNote() const;

    // Waits for the events on fd, for Stop() or, with a bound, at most that long.
    Wake WaitFor(int fd, short events, std::optional<std::chrono::milliseconds> bound) const;
    // Sleeps; false when the simulator is stopping.
    bool Pause(std::chrono::milliseconds duration) const;
    Io Transfer(int fd, bool sending, uint8_t* data, std::size_t count) const;
    Io ReadExact(int fd, uint8_t* data, std::size_t count) const;
    Io WriteAll(int fd, const uint8_t* data, std::size_t count) const;
    void Record(SimExchange exchange);
    void Log(const std::string& line) const;

    SimulatorOptions options_;
    std::string error_;
    int listen_ = -1;
    int wake_ = -1;
    std::thread worker_;

    // Worker-only state.
    bool telnetRunning_ = false;
    bool longSelfTestBlock_ = false;

    mutable std::mutex mutex_;
    mutable std::condition_variable recorded_;
    std::deque<SimExchange> exchanges_;
    std::size_t exchangesServed_ = 0;
    int connections_ = 0;
    std::vector<uint8_t> lastWire_;
    std::vector<uint8_t> lastRecord_;
    std::vector<uint8_t> keptWire_; // what the self-test returns
    std::optional<MtdUpgradeRequest> lastMtd_;

    mutable std::mutex logMutex_;
};
