/*
 * Simulates a set-top box on a loopback address so station code can be exercised against it. Start
 * binds the listener and starts a worker thread that accepts one connection at a time and serves
 * it request by request. For each request, Serve reads the header, and the body for commands that
 * carry one, then builds the reply in Answer or its configure and telnet helpers. The reply may
 * then be bent by the per-command fault from the options before it is recorded, logged and written
 * by Deliver. Data the caller reads back is guarded by mutex_, and recorded_ announces each new
 * exchange. Every blocking wait also polls the eventfd wake_, so one write in Stop unwinds the
 * worker wherever it is.
 */
#include "sim/stb_simulator.h"

#include "link/wire_encoding.h"

#include <arpa/inet.h>
#include <endian.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <sstream>

namespace {

// Anything longer is not a request a box would read.
constexpr uint32_t kMaxRequestBody = 65536;

// Ties a request code to its command-line option name and to the texts logged for the request and
// for its reply.
struct CommandName {
    uint16_t code;
    const char* option; // command-line name
    const char* request;
    const char* reply;
};

// In protocol order; a wrong-code fault answers with the next entry's reply code.
constexpr CommandName kCommands[] = {
    {CmdPassword, "password", "CmdPassword", "RspPassword"},
    {CmdConfigure, "configure", "CmdConfigure", "RspConfigure"},
    {CmdReboot, "reboot", "CmdReboot", "RspReboot"},
    {CmdSelfTest, "selftest", "CmdSelfTest", "RspSelfTest"},
    {CmdTelnet, "telnet", "CmdTelnet", "RspTelnet"},
    {CmdModelQuery, "model", "CmdModelQuery", "RspModelQuery"},
    {CmdMtdUpgrade, "upgrade", "CmdMtdUpgrade", "RspMtdUpgrade"},
    {CmdUpgradeInfo, "upgradeinfo", "CmdUpgradeInfo", "RspUpgradeInfo"},
};

// Pairs an enum value with the option name that selects it.
template <class Value>
struct Named {
    Value value;
    const char* name;
};

// Linear search that returns the first entry whose name matches exactly, or nullopt when none
// does.
template <class Value, std::size_t N>
std::optional<Value> ValueOfName(const Named<Value> (&table)[N], std::string_view name)
{
    for (const Named<Value>& entry : table)
        if (name == entry.name)
            return entry.value;
    return std::nullopt;
}

// Option names for reply faults; FaultText reads the same table in the other direction.
constexpr Named<SimFault> kFaults[] = {
    {SimFault::Silent, "silent"},       {SimFault::Close, "close"},
    {SimFault::MidBody, "midbody"},     {SimFault::WrongCode, "wrongcode"},
    {SimFault::ShortBody, "shortbody"}, {SimFault::HugeLength, "hugelength"},
    {SimFault::Trickle, "trickle"},     {SimFault::ExtraBody, "extrabody"},
};
// Option names for store faults; SimStoreFault::None has no name, so it cannot be selected by
// name.
constexpr Named<SimStoreFault> kStoreFaults[] = {
    {SimStoreFault::OtherMac, "mac"},
    {SimStoreFault::CutSerial, "serial"},
    {SimStoreFault::OtherField, "field"},
};

// A reply code is the request code shifted left one bit, so one table serves both directions;
// returns nullptr when neither form matches.
const CommandName* FindCommand(uint16_t code)
{
    for (const CommandName& c : kCommands)
        if (c.code == code || (c.code << 1) == code)
            return &c;
    return nullptr;
}

// Prints the table name only when the code's form matches the requested direction. A request code
// passed with reply set to true falls back to the hex form, for example "0x0001" for a code of 1.
std::string CodeText(uint16_t code, bool reply)
{
    if (const CommandName* c = FindCommand(code); c != nullptr && (c->code << 1 == code) == reply)
        return reply ? c->reply : c->request;
    // "0x" plus four hex digits plus the terminator fits in 8 bytes for any uint16_t.
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%04x", code);
    return hex;
}

// Gives "none" for any value not in kFaults, SimFault::None included.
const char* FaultText(SimFault fault)
{
    for (const Named<SimFault>& f : kFaults)
        if (f.value == fault)
            return f.name;
    return "none";
}

// Known requests only: unknown ones are never answered.
uint16_t WrongReplyCode(uint16_t command)
{
    // Index of the matching entry plus one, wrapped by the table size. CmdPassword (index 0) is
    // answered with CmdConfigure shifted, and the last entry, CmdUpgradeInfo, wraps back to
    // CmdPassword shifted.
    const auto next = static_cast<std::size_t>(FindCommand(command) - kCommands) + 1;
    return static_cast<uint16_t>(kCommands[next % std::size(kCommands)].code << 1);
}

bool CarriesBody(uint16_t command)
{
    // Only these three commands have their header Length read as a body size; for the rest, such
    // as telnet, Length is a value in its own right.
    return command == CmdPassword || command == CmdConfigure || command == CmdMtdUpgrade;
}

// The supplier a configure body of this length was built for; none when the
// family's box does not take that length.
std::optional<uint16_t> SupplierOfBodyLength(ModelFamily family, std::size_t length)
{
    // The body length alone decides whether a configure is accepted and which DRM supplier layout
    // is used to swap its byte order. Families 2 and 5 take three lengths; the others take one.
    switch (family) {
    case 0:
    case 1: return length == kBasicLength ? std::optional<uint16_t>(kDrmNone) : std::nullopt;
    case 3: return length == kCaLength ? std::optional<uint16_t>(kDrmNone) : std::nullopt;
    case 4: return length == kPhoneLength ? std::optional<uint16_t>(kDrmNone) : std::nullopt;
    case 2:
    case 5:
        if (length == kDrmSupplier0Length)
            return kDrmNone;
        if (length == kDrmSupplier2Length)
            return kDrmIrdeto;
        if (length == kDrmSupplier3Length)
            return kDrmVerimatrix;
        return std::nullopt;
    default: return std::nullopt;
    }
}

// Zero-fills the whole field, then copies at most size - 1 bytes, so the result always ends in a
// NUL. With size 4, "abcdef" becomes "abc" followed by a zero; size must not be 0.
void PutText(char* field, std::size_t size, const std::string& text)
{
    std::memset(field, 0, size);
    std::memcpy(field, text.data(), std::min(text.size(), size - 1));
}

int32_t BigEndian(int32_t value)
{
    // Reorders the bit pattern through htonl, so negative values keep their two's-complement
    // bytes.
    return static_cast<int32_t>(htonl(static_cast<uint32_t>(value)));
}

template <class Block>
void Append(std::vector<uint8_t>& out, const Block& block)
{
    // Copies the block's raw memory, padding included, so the wire layout is whatever the struct
    // layout is.
    const auto* p = reinterpret_cast<const uint8_t*>(&block);
    out.insert(out.end(), p, p + sizeof block);
}

// Changes a received record (host order) as a box with a store fault keeps it.
void Misstore(std::vector<uint8_t>& record, SimStoreFault fault)
{
    // The record must already be in host order so that Volume can be incremented as a number; the
    // caller swaps it back to wire order afterwards.
    auto* common = reinterpret_cast<StbConfigCommon*>(record.data());
    switch (fault) {
    case SimStoreFault::None: return;
    case SimStoreFault::OtherMac: {
        // strnlen stops at the field end even when the MAC text has no terminator.
        const std::size_t length = strnlen(common->MacAddr, sizeof common->MacAddr);
        // With no MAC stored, a fixed nonzero address makes the kept value differ from the empty
        // one sent.
        if (length == 0)
            PutText(common->MacAddr, sizeof common->MacAddr, "00:00:00:00:00:01");
        else
            common->MacAddr[length - 1] = common->MacAddr[length - 1] == 'F' ? 'E' : 'F';
        return;
    }
    // Truncates the stored serial to at most 16 characters; longer serials read back shorter.
    case SimStoreFault::CutSerial: common->ProductID[16] = '\0'; return;
    case SimStoreFault::OtherField: ++common->Volume; return;
    }
}

// Text appended to the configure log note; empty when no store fault is set.
const char* StoreNote(SimStoreFault fault)
{
    switch (fault) {
    case SimStoreFault::OtherMac: return ", kept with another MAC address";
    case SimStoreFault::CutSerial: return ", kept with the serial number cut short";
    case SimStoreFault::OtherField: return ", kept with another volume";
    case SimStoreFault::None: break;
    }
    return "";
}

std::string UrlOf(const MtdUpgradeRequest& request)
{
    // Bounded by the field size, so an unterminated URL yields the whole field rather than running
    // past it.
    return std::string(request.Url, strnlen(request.Url, sizeof request.Url));
}

// The station sends the partition in its own order, which is little-endian.
int32_t PartitionOf(const MtdUpgradeRequest& request)
{
    // Unlike the other integers on the wire, this one is not in network order.
    return static_cast<int32_t>(le32toh(static_cast<uint32_t>(request.Partition)));
}

} // namespace

// What Answer decides and Deliver sends. Code and length go into the reply header as given, so for
// several commands the result travels in length with an empty body, and faults may make length
// disagree with the body's size.
struct StbSimulator::Reply {
    bool send = true; // false: close without answering
    uint16_t code = 0;
    uint32_t length = 0;
    std::vector<uint8_t> body;
    // Set for reboot: after a successful send, Deliver reports the connection as finished, so the
    // worker closes it.
    bool closeAfter = false;
    // Human-readable summary for the log; never contains the password that was received.
    std::string note;
};

const char* DefaultModelText(ModelFamily family)
{
    // Model text used when the options give none. An out-of-range family yields an empty text, and
    // Start then refuses to run.
    switch (family) {
    case 0: return "QMR410";
    case 1: return "QMR410(HWDA-QSP-001)";
    case 2: return "QMR420(V4)";
    case 3: return "QMR420G(HWDT-VX742-000)";
    case 4: return "QMR426(HWDT-VX742-000)";
    case 5: return "QMR470(HWDS-KM8100-000)";
    default: return "";
    }
}

std::optional<uint16_t> CommandOfName(std::string_view name)
{
    // Matches option names only, not the request or reply texts.
    for (const CommandName& c : kCommands)
        if (name == c.option)
            return c.code;
    return std::nullopt;
}

std::optional<SimFault> FaultOfName(std::string_view name) { return ValueOfName(kFaults, name); }

std::optional<SimStoreFault> StoreFaultOfName(std::string_view name) { return ValueOfName(kStoreFaults, name); }

std::string ListenAddressProblem(const std::string& address)
{
    in_addr parsed = {};
    // inet_pton returns 1 only for a full dotted IPv4 address; 0 covers malformed text.
    if (inet_pton(AF_INET, address.c_str(), &parsed) != 1)
        return "'" + address + "' is not a dotted IPv4 address";
    // A simulated box must never be reachable from outside the machine.
    if ((ntohl(parsed.s_addr) >> 24) != 127)
        return address + " is not a loopback address (127.0.0.0/8)";
    return {};
}

StbSimulator::StbSimulator(SimulatorOptions options) : options_(std::move(options))
{
    if (options_.model.empty())
        options_.model = DefaultModelText(options_.family);
    // Selects which form of the self-test block SelfTestBody appends for this model.
    longSelfTestBlock_ = options_.model.find("R420V5") != std::string::npos;
}

StbSimulator::~StbSimulator() { Stop(); }

bool StbSimulator::Start()
{
    // A joinable worker means Start already succeeded and Stop has not run; after Stop, Start may
    // be called again.
    if (worker_.joinable()) {
        error_ = "already running";
        return false;
    }
    if (options_.family < 0 || options_.family > 5) {
        error_ = "family " + std::to_string(options_.family) + " is not one of 0 to 5";
        return false;
    }
    if (std::string problem = ListenAddressProblem(options_.address); !problem.empty()) {
        error_ = std::move(problem);
        return false;
    }
    in_addr address = {};
    // Cannot fail here, because ListenAddressProblem has already parsed the same text.
    inet_pton(AF_INET, options_.address.c_str(), &address);

    const std::string where = options_.address + ":" + std::to_string(kStbPort);
    // Non-blocking, so accept4 after a spurious poll wakeup fails with EAGAIN instead of stalling
    // the worker where Stop cannot reach it.
    listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listen_ < 0) {
        error_ = std::string("cannot create a socket: ") + std::strerror(errno);
        return false;
    }
    // Lets a restarted box bind while old connections linger in TIME_WAIT; a
    // live listener on the address still makes bind fail.
    const int on = 1;
    setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in local = {};
    local.sin_family = AF_INET;
    local.sin_port = htons(kStbPort);
    local.sin_addr = address;
    if (::bind(listen_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        ::listen(listen_, SOMAXCONN) != 0) {
        error_ = "cannot listen on " + where + ": " + std::strerror(errno);
        ::close(listen_);
        listen_ = -1;
        return false;
    }
    // Must exist before the worker starts, because every wait the worker makes polls it. The
    // counter is never read, so once written it stays readable.
    wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake_ < 0) {
        error_ = std::string("cannot create the wake-up event: ") + std::strerror(errno);
        ::close(listen_);
        listen_ = -1;
        return false;
    }
    // Clears any message left from an earlier failed Start.
    error_.clear();
    Log("listening on " + where + " as family " + std::to_string(options_.family) + " box '" +
        options_.model + "'");
    // From here on, the worker thread is the only user of listen_, telnetRunning_ and the
    // connection sockets until Stop joins it.
    worker_ = std::thread(&StbSimulator::Run, this);
    return true;
}

void StbSimulator::Stop()
{
    // Does nothing when no worker runs, so the destructor can always call it.
    if (!worker_.joinable())
        return;
    const uint64_t one = 1;
    // One write is enough: wake_ is never drained, so every later WaitFor or Pause in the worker
    // sees it and returns.
    [[maybe_unused]] const ssize_t n = ::write(wake_, &one, sizeof one);
    // The sockets are closed only after the join, so the worker never polls a closed descriptor.
    worker_.join();
    ::close(listen_);
    ::close(wake_);
    listen_ = wake_ = -1;
    Log("stopped");
}

std::vector<SimExchange> StbSimulator::Exchanges() const
{
    std::lock_guard lock(mutex_);
    // Copies the kept window out of the deque, oldest first, so the caller can read it without
    // holding the lock.
    return {exchanges_.begin(), exchanges_.end()};
}

bool StbSimulator::WaitForExchanges(std::size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(mutex_);
    // Counts every exchange ever recorded, not only those still kept, so trimming by exchangesKept
    // does not hide earlier ones. Returns false if the count is not reached before the timeout.
    return recorded_.wait_for(lock, timeout, [&] { return exchangesServed_ >= count; });
}

int StbSimulator::ConnectionsAccepted() const
{
    std::lock_guard lock(mutex_);
    return connections_;
}

std::vector<uint8_t> StbSimulator::LastConfigureWire() const
{
    std::lock_guard lock(mutex_);
    return lastWire_;
}

std::vector<uint8_t> StbSimulator::LastConfigureRecord() const
{
    std::lock_guard lock(mutex_);
    return lastRecord_;
}

std::optional<MtdUpgradeRequest> StbSimulator::LastMtdUpgrade() const
{
    std::lock_guard lock(mutex_);
    return lastMtd_;
}

void StbSimulator::Run()
{
    // With no bound the wait is endless, ending only when a connection arrives or Stop is called.
    while (WaitFor(listen_, POLLIN, std::nullopt) == Wake::Ready) {
        sockaddr_in peer = {};
        socklen_t size = sizeof peer;
        const int connection = ::accept4(listen_, reinterpret_cast<sockaddr*>(&peer), &size,
                                         SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (connection < 0)
            continue; // the station gave up before the accept, or EINTR: wait again
        // Numbered under the lock because callers read connections_ from another thread.
        int number;
        {
            std::lock_guard lock(mutex_);
            number = ++connections_;
        }
        char from[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &peer.sin_addr, from, sizeof from);
        Log("connection " + std::to_string(number) + " from " + from + ":" +
            std::to_string(ntohs(peer.sin_port)));
        // Connections are served one after another; others wait in the listen backlog until this
        // one ends.
        Serve(connection);
        ::close(connection);
        Log("connection " + std::to_string(number) + " closed");
    }
}

void StbSimulator::Serve(int connection)
{
    // One request and its reply per iteration, until the station closes, goes idle, a fault or
    // reboot ends the connection, or Stop is called.
    for (;;) {
        SimExchange exchange;
        const Io headerRead =
            ReadExact(connection, exchange.requestHeader.data(), sizeof(MessageHeader));
        // A header cut short is not recorded, since no request was read; a Stopped result returns
        // without a log line.
        if (headerRead != Io::Done) {
            if (headerRead == Io::PeerClosed)
                Log("the station closed the connection");
            else if (headerRead == Io::Idle)
                Log(IdleNote());
            return;
        }
        MessageHeader header;
        std::memcpy(&header, exchange.requestHeader.data(), sizeof header);
        // Header fields are in network order; the raw bytes stay in requestHeader for callers to
        // inspect.
        exchange.command = ntohs(header.Command);
        exchange.length = ntohl(header.Length);
        const std::string request =
            CodeText(exchange.command, false) + " len=" + std::to_string(exchange.length);

        if (CarriesBody(exchange.command)) {
            // The oversized request is recorded with no body and no reply, and the connection is
            // closed before any body is read.
            if (exchange.length > kMaxRequestBody) {
                Record(exchange);
                Log(request + ": body too large, closing");
                return;
            }
            exchange.body.resize(exchange.length);
            const Io bodyRead = ReadExact(connection, exchange.body.data(), exchange.body.size());
            // A request whose body never completed is not recorded.
            if (bodyRead != Io::Done) {
                Log(request + ": " + (bodyRead == Io::Idle ? IdleNote() : "connection ended inside the request body"));
                return;
            }
        }

        Reply reply = Answer(exchange);
        if (!reply.send) {
            // Unanswered requests are still recorded, with a reply code of 0, so callers can see
            // they arrived.
            Record(exchange);
            Log(request + " -> no reply, closing (" + reply.note + ")");
            return;
        }

        const auto found = options_.faults.find(exchange.command);
        // At most one fault per command code, and it applies to every request with that code on
        // every connection.
        const SimFault fault = found == options_.faults.end() ? SimFault::None : found->second;
        if (fault == SimFault::WrongCode)
            reply.code = WrongReplyCode(exchange.command);
        if (fault == SimFault::HugeLength) {
            reply.length = kSimHugeLength;
            // The header then promises a body far larger than anything sent.
            reply.body.clear();
        }
        if (fault == SimFault::ExtraBody) {
            // Header and body grow together, so the reply is self-consistent but longer than the
            // station expects.
            reply.length += kSimExtraBodyBytes;
            reply.body.insert(reply.body.end(), kSimExtraBodyBytes, 0xEE);
        }
        // Silent and Close send nothing, so the exchange keeps a reply code of 0 and the log line
        // below shows no reply.
        if (fault != SimFault::Silent && fault != SimFault::Close) {
            exchange.replyCode = reply.code;
            exchange.replyLength = reply.length;
        }
        // Recorded before the send, so WaitForExchanges can return while the reply is still on its
        // way.
        Record(exchange);

        std::string line = request;
        if (exchange.replyCode)
            line += " -> " + CodeText(reply.code, true) + " len=" + std::to_string(reply.length);
        if (!reply.note.empty())
            line += " (" + reply.note + ")";
        if (fault != SimFault::None)
            line += std::string(" [fault ") + FaultText(fault) + "]";
        Log(line);

        // Deliver returns false for every fault except WrongCode, ExtraBody and a Trickle that
        // runs to its end.
        if (!Deliver(connection, reply, fault))
            return;
    }
}

// Sends the reply as the fault has it; false when the connection is done with.
bool StbSimulator::Deliver(int connection, const Reply& reply, SimFault fault)
{
    // Reply headers copy the Reserved bytes from the options, so callers can choose what a box
    // puts there.
    MessageHeader out = {};
    out.Command = htons(reply.code);
    std::memcpy(out.Reserved, options_.replyReserved.data(), sizeof out.Reserved);
    out.Length = htonl(reply.length);
    std::vector<uint8_t> bytes(sizeof out);
    std::memcpy(bytes.data(), &out, sizeof out);
    bytes.insert(bytes.end(), reply.body.begin(), reply.body.end());
    // Cut faults stop halfway through the body, or through the header when there is none.
    const std::size_t cut =
        reply.body.empty() ? sizeof out / 2 : sizeof out + reply.body.size() / 2;

    switch (fault) {
    case SimFault::Close: return false;
    // Sends nothing but keeps reading, so the station only sees silence until its own timeout.
    case SimFault::Silent: Linger(connection); return false;
    case SimFault::MidBody: WriteAll(connection, bytes.data(), cut); return false;
    // Writes half the reply and then waits, so the station is left waiting for the rest.
    case SimFault::ShortBody:
        if (WriteAll(connection, bytes.data(), cut) == Io::Done)
            Linger(connection);
        return false;
    case SimFault::HugeLength:
        // The full header and the now-empty body are sent, then the connection is held open, so
        // the station waits for a body that never comes.
        if (WriteAll(connection, bytes.data(), bytes.size()) == Io::Done)
            Linger(connection);
        return false;
    case SimFault::Trickle:
        for (const uint8_t byte : bytes)
            if (WriteAll(connection, &byte, 1) != Io::Done || !Pause(options_.trickleInterval))
                return false;
        return !reply.closeAfter;
    case SimFault::None:
    case SimFault::WrongCode:
    case SimFault::ExtraBody: break;
    }
    // An unbroken send keeps the connection open for the next request unless the reply asked to
    // close.
    return WriteAll(connection, bytes.data(), bytes.size()) == Io::Done && !reply.closeAfter;
}

StbSimulator::Reply StbSimulator::Answer(const SimExchange& request)
{
    Reply reply;
    // Default reply code; AnswerConfigure and AnswerTelnet set their own instead.
    reply.code = static_cast<uint16_t>(request.command << 1);
    switch (request.command) {
    case CmdPassword: {
        // The whole body must equal the configured password byte for byte, with no terminator
        // trimmed; rejectPassword makes every attempt fail.
        const bool accepted =
            !options_.rejectPassword &&
            std::string(request.body.begin(), request.body.end()) == options_.password;
        // The verdict travels in the header Length with no body: 0 for accepted, 1 for rejected.
        reply.length = accepted ? 0 : 1;
        // The log says what happened, never which password came.
        reply.note = accepted ? "password accepted" : "password rejected";
        break;
    }
    case CmdModelQuery:
        if (options_.family == 0) {
            // Closes instead of replying, so the station sees the connection end after the query.
            reply.send = false;
            reply.note = "a family 0 box does not know the model query";
        } else if (options_.emptyModel) {
            // Replies with length 0 and no body.
            reply.note = "model information unreadable";
        } else {
            reply.body.assign(options_.model.begin(), options_.model.end());
            reply.length = static_cast<uint32_t>(reply.body.size());
            reply.note = "'" + options_.model + "'";
        }
        break;
    case CmdConfigure: return AnswerConfigure(request);
    case CmdReboot:
        reply.closeAfter = true;
        reply.note = "rebooting";
        break;
    case CmdSelfTest:
        reply.body = SelfTestBody();
        reply.length = static_cast<uint32_t>(reply.body.size());
        break;
    case CmdTelnet: return AnswerTelnet(request);
    case CmdMtdUpgrade:
        // Only a body of exactly the request struct's size is parsed and kept; any other size
        // still gets an empty reply.
        if (request.body.size() == sizeof(MtdUpgradeRequest)) {
            MtdUpgradeRequest mtd;
            std::memcpy(&mtd, request.body.data(), sizeof mtd);
            reply.note = "url '" + UrlOf(mtd) + "' partition " + std::to_string(PartitionOf(mtd));
            // Taken after the note is built and held until the end of this branch, so callers read
            // lastMtd_ whole.
            std::lock_guard lock(mutex_);
            lastMtd_ = mtd;
        } else {
            reply.note = "request of unexpected size ignored";
        }
        break;
    case CmdUpgradeInfo:
        if (options_.noUpgradeInfo) {
            reply.note = "no upgrade information";
        } else {
            // The text is sent without a terminating NUL; length equals the number of characters.
            const std::string text = UpgradeInfoText();
            reply.body.assign(text.begin(), text.end());
            reply.length = static_cast<uint32_t>(reply.body.size());
        }
        break;
    default:
        // Unknown codes, including reply codes sent as requests, get no answer and close the
        // connection.
        reply.send = false;
        reply.note = "unknown command";
        break;
    }
    return reply;
}

StbSimulator::Reply StbSimulator::AnswerConfigure(const SimExchange& request)
{
    Reply reply;
    // Every configure reply uses this code; failure is shown only through the length field.
    reply.code = RspConfigure;
    const std::optional<uint16_t> supplier =
        SupplierOfBodyLength(options_.family, request.body.size());
    if (!supplier) {
        // A body length the family does not take is refused with length 1, and nothing is stored.
        reply.length = 1;
        reply.note = "a family " + std::to_string(options_.family) + " box does not take " +
                     std::to_string(request.body.size()) + " bytes";
        return reply;
    }
    // The body arrives in network order; this copy becomes the host-order record callers can read
    // field by field.
    std::vector<uint8_t> record = request.body;
    // Swapping back is the same swap.
    ConfigToNetworkOrder(record.data(), options_.family, *supplier);
    // The kept copy, possibly changed by the store fault, goes back to wire order, which is what
    // self-test later returns.
    std::vector<uint8_t> kept = record;
    Misstore(kept, options_.storeFault);
    ConfigToNetworkOrder(kept.data(), options_.family, *supplier);
    {
        std::lock_guard lock(mutex_);
        // All three copies are replaced together under one lock, so a caller never sees a wire
        // from one configure beside a record from another.
        lastWire_ = request.body;
        lastRecord_ = std::move(record);
        keptWire_ = std::move(kept);
    }
    // configureResult is sent as the length with no body; 0 reports success.
    reply.length = options_.configureResult;
    std::ostringstream note;
    note << "record kept, DRM supplier " << *supplier << StoreNote(options_.storeFault);
    if (options_.configureResult != 0)
        note << ", reporting failure";
    reply.note = note.str();
    return reply;
}

StbSimulator::Reply StbSimulator::AnswerTelnet(const SimExchange& request)
{
    Reply reply;
    reply.code = RspTelnet;
    // The request's header Length selects start or stop; any other value gets no reply and closes
    // the connection.
    if (request.length != kTelnetStart && request.length != kTelnetStop) {
        reply.send = false;
        reply.note = "unknown telnet request";
        return reply;
    }
    const bool start = request.length == kTelnetStart;
    // A forced result answers without changing telnetRunning_, so the next unforced request still
    // sees the earlier state.
    if (options_.telnetResult) {
        reply.length = *options_.telnetResult;
        reply.note = "forced result";
        return reply;
    }
    // Stopping when not running gives kTelnetAlreadyStopped and leaves the state false; starting
    // twice gives kTelnetAlreadyRunning the second time.
    if (start)
        reply.length = telnetRunning_ ? kTelnetAlreadyRunning : kTelnetStarted;
    else
        reply.length = telnetRunning_ ? kTelnetStopped : kTelnetAlreadyStopped;
    // telnetRunning_ is a member, so the state carries over from one connection to the next.
    telnetRunning_ = start;
    reply.note = start ? "telnet running" : "telnet stopped";
    return reply;
}

std::vector<uint8_t> StbSimulator::SelfTestBody() const
{
    // The reply is the stored configuration image, cut or padded to this family's image length,
    // followed by one result block.
    const std::size_t imageLength = SelfTestImageLength(options_.family);
    std::vector<uint8_t> body;
    {
        std::lock_guard lock(mutex_);
        // Copies only the prefix of the last kept configure, already in wire order, with any store
        // fault applied.
        body.assign(keptWire_.begin(), keptWire_.begin() + std::min(imageLength, keptWire_.size()));
    }
    // Also taken when the last configure was empty, but not after a refused one, since refused
    // configures store nothing.
    if (body.empty()) {
        // Before any configure: an empty record, as a box fresh from assembly holds.
        StbConfigCommon blank = {};
        PutText(blank.IpAddr, sizeof blank.IpAddr, "0.0.0.0");
        PutText(blank.MacAddr, sizeof blank.MacAddr, "00:00:00:00:00:00");
        Append(body, blank);
    }
    // Pads with zeros, or cuts the blank record short if the image length is smaller than it.
    body.resize(imageLength, 0);

    const SelfTestValues& v = options_.selfTest;
    // Both the family and the model-derived flag choose the block. The block's size picks which of
    // the three layouts is filled.
    switch (SelfTestBlockLength(options_.family, longSelfTestBlock_)) {
    case kSelfTestVerdictsSize: {
        // Three verdict integers, each sent in network byte order.
        const SelfTestVerdicts verdicts = {BigEndian(v.verdicts[0]), BigEndian(v.verdicts[1]),
                                           BigEndian(v.verdicts[2])};
        Append(body, verdicts);
        break;
    }
    case kSelfTestReportExtSize: {
        SelfTestReportExt report = {};
        PutText(report.Usb1, sizeof report.Usb1, v.usb1);
        PutText(report.Usb2, sizeof report.Usb2, v.usb2);
        PutText(report.Smartcard, sizeof report.Smartcard, v.smartcard);
        PutText(report.FlashBlockStatus, sizeof report.FlashBlockStatus, v.blockStatus);
        report.UsbCount = BigEndian(v.usbCount);
        report.BadBlocks = BigEndian(v.badBlocks);
        Append(body, report);
        break;
    }
    default: {
        // The shorter report lacks the flash block status and bad-block count of the extended one.
        SelfTestReport report = {};
        PutText(report.Usb1, sizeof report.Usb1, v.usb1);
        PutText(report.Usb2, sizeof report.Usb2, v.usb2);
        PutText(report.Smartcard, sizeof report.Smartcard, v.smartcard);
        report.UsbCount = BigEndian(v.usbCount);
        Append(body, report);
        break;
    }
    }
    return body;
}

std::string StbSimulator::UpgradeInfoText() const
{
    // Text from the options overrides the generated report entirely.
    if (!options_.upgradeInfo.empty())
        return options_.upgradeInfo;
    // Goes through LastMtdUpgrade, which takes mutex_ itself, so no lock may be held here.
    const std::optional<MtdUpgradeRequest> mtd = LastMtdUpgrade();
    if (!mtd)
        return "MTD upgrade: no request received\nPartition: -\nURL: -\nProgress: idle\n";
    return "MTD upgrade: request received\nPartition: " + std::to_string(PartitionOf(*mtd)) +
           "\nURL: " + UrlOf(*mtd) +
           "\nDownload: 100%\nErase: 100%\nWrite: 100%\nVerify: OK\n"
           "Progress: done, reboot to use the new image\n";
}

// After a fault that keeps the connection open: read and drop whatever comes
// until the station closes or the simulator stops.
void StbSimulator::Linger(int connection)
{
    // Data the station sends meanwhile is read and dropped, so its writes never block.
    Log("holding the connection open without answering");
    uint8_t scratch[512];
    for (;;) {
        // Each wait gets a fresh idle bound, so a station that keeps sending holds the connection
        // open indefinitely.
        const Wake wake = WaitFor(connection, POLLIN, options_.idleBound);
        if (wake == Wake::Idle)
            Log(IdleNote());
        if (wake != Wake::Ready)
            return;
        const ssize_t n = ::recv(connection, scratch, sizeof scratch, 0);
        // Ends on orderly close or a real error; EAGAIN after a spurious wakeup and EINTR just
        // loop.
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR))
            return;
    }
}

std::string StbSimulator::IdleNote() const
{
    // Reports the configured bound, not the time actually waited.
    return "the station stayed silent for " + std::to_string(options_.idleBound.count()) +
           " ms: dropping the connection";
}

StbSimulator::Wake StbSimulator::WaitFor(int fd, short events, std::optional<std::chrono::milliseconds> bound) const
{
    // The wake event sits in slot 1 so a stop is noticed however busy the socket is.
    pollfd fds[2] = {{fd, events, 0}, {wake_, POLLIN, 0}};
    // The deadline is fixed once, so waking on EINTR does not restart the bound.
    const auto until = std::chrono::steady_clock::now() + bound.value_or(std::chrono::milliseconds(0));
    for (;;) {
        int timeout = -1;
        if (bound) {
            // Rounding up avoids a zero timeout for a remainder under 1 ms, which would spin until
            // the deadline passes.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return Wake::Idle;
            // Clamped because poll takes an int timeout; longer bounds wake early and loop back to
            // recompute.
            timeout = static_cast<int>(std::min<std::chrono::milliseconds::rep>(left.count(), INT32_MAX));
        }
        const int n = ::poll(fds, 2, timeout);
        if (n < 0 && errno == EINTR)
            continue;
        // A stop is checked before readiness, so Stopped wins even when data is waiting.
        if (n < 0 || fds[1].revents != 0)
            return Wake::Stopped;
        if (fds[0].revents != 0)
            return Wake::Ready;
    }
}

bool StbSimulator::Pause(std::chrono::milliseconds duration) const
{
    // Sleeps by polling only the wake event, so Stop interrupts it.
    pollfd wake = {wake_, POLLIN, 0};
    const auto until = std::chrono::steady_clock::now() + duration;
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        // Returns true once the full duration has passed without a stop.
        if (left.count() <= 0)
            return true;
        const int n = ::poll(&wake, 1, static_cast<int>(left.count()));
        // Any event on wake_ means Stop was called.
        if (n > 0)
            return false;
        if (n < 0 && errno != EINTR)
            return false;
    }
}

// One loop for both directions: every wait can be cut short by Stop().
StbSimulator::Io StbSimulator::Transfer(int fd, bool sending, uint8_t* data, std::size_t count) const
{
    // Count of bytes moved so far; each partial send or recv advances it until it reaches count.
    std::size_t done = 0;
    while (done < count) {
        // The idle bound applies to each wait, not to the whole transfer.
        const Wake wake = WaitFor(fd, sending ? POLLOUT : POLLIN, options_.idleBound);
        if (wake != Wake::Ready)
            return wake == Wake::Idle ? Io::Idle : Io::Stopped;
        // MSG_NOSIGNAL: a station that went away must not kill the box with SIGPIPE.
        const ssize_t n = sending ? ::send(fd, data + done, count - done, MSG_NOSIGNAL)
                                  : ::recv(fd, data + done, count - done, 0);
        // recv returning 0 means orderly close; send never returns 0 for a nonzero count.
        if (n == 0 && !sending)
            return Io::PeerClosed;
        if (n < 0) {
            if (errno == EAGAIN || errno == EINTR)
                continue;
            // Any other send or recv error ends the transfer as if the station had gone.
            return Io::PeerClosed;
        }
        done += static_cast<std::size_t>(n);
    }
    return Io::Done;
}

StbSimulator::Io StbSimulator::ReadExact(int fd, uint8_t* data, std::size_t count) const
{
    return Transfer(fd, false, data, count);
}

StbSimulator::Io StbSimulator::WriteAll(int fd, const uint8_t* data, std::size_t count) const
{
    // Transfer only reads from the buffer when sending, so dropping const here leaves the data
    // unchanged.
    return Transfer(fd, true, const_cast<uint8_t*>(data), count);
}

void StbSimulator::Record(SimExchange exchange)
{
    {
        std::lock_guard lock(mutex_);
        // The exchange is moved in, so the caller's copy is left empty.
        exchanges_.push_back(std::move(exchange));
        ++exchangesServed_;
        // Drops the oldest entries first; with exchangesKept at 0, nothing is kept, but
        // exchangesServed_ still counts.
        while (exchanges_.size() > options_.exchangesKept)
            exchanges_.pop_front();
    }
    // Notified after the lock is released, so waiters can take it at once.
    recorded_.notify_all();
}

void StbSimulator::Log(const std::string& line) const
{
    // A null stream turns logging off entirely.
    if (options_.log == nullptr)
        return;
    // A lock separate from mutex_ serializes lines from the caller's thread and the worker without
    // holding up the data the caller reads.
    std::lock_guard lock(logMutex_);
    *options_.log << options_.address << ": " << line << '\n';
    // Flushed on every line, so the log stays current even if the process ends abruptly.
    options_.log->flush();
}
