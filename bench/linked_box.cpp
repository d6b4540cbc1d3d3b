/*
 * Starts a simulated box with the bench family and password on the given address, then loads the
 * family 4 sample into the station's configuration so the link benchmarks have a record to send.
 * Ask sends one command and accepts the reply header only when it answers that command. LinkCycle
 * chains Ask calls over one connection: each step runs only while every earlier one succeeded, and
 * the link is closed at the end whatever happened.
 */
#include "bench/linked_box.h"

#include "bench/bench_folder.h"
#include "config/config_import.h"
#include "link/wire_encoding.h"

#include <cstring>
#include <string>

LinkedBox::LinkedBox(benchmark::State& state, const char* address) : address_(address)
{
    SimulatorOptions options;
    options.address = address;
    options.family = kBenchFamily;
    options.password = kBenchPassword;
    box_ = std::make_unique<StbSimulator>(options);
    station_.config.CurrentModelFamily = kBenchFamily;
    // When the box fails to start, the benchmark is skipped and the sample is never loaded.
    if (!box_->Start()) {
        state.SkipWithError(box_->Error().c_str());
        return;
    }
    const std::string sample = SamplePath("family4.ini");
    // Skips when the import is refused or leaves a family other than the bench family current.
    if (ImportChosenFile(station_.config, sample.c_str()).status != ImportStatus::Accepted ||
        station_.config.CurrentModelFamily != kBenchFamily)
        state.SkipWithError("the family 4 sample did not load");
}

const MessageHeader* Ask(StbLink& link, uint16_t command, uint32_t length, uint8_t* body)
{
    if (link.SendCommand(command, length, body) != 0)
        return nullptr;
    const MessageHeader* reply = link.ReceiveHeader();
    // A reply counts only when its command is the request's shifted left by one, e.g. 0x0010
    // answers 0x0008; a null header or any other command gives nullptr.
    return reply != nullptr && reply->Command == (command << 1) ? reply : nullptr;
}

bool LinkCycle(LinkedBox& box, std::vector<uint8_t>& scratch, bool reboot)
{
    // sizeof counts the terminating zero, so the length is 6 for "123456".
    constexpr uint32_t kPasswordLength = sizeof kBenchPassword - 1;
    StbLink& link = box.Link();
    if (link.Connect(box.Address(), kStbPort) != 0)
        return false;
    uint8_t password[kPasswordLength];
    std::memcpy(password, kBenchPassword, kPasswordLength);
    const MessageHeader* reply = Ask(link, CmdPassword, kPasswordLength, password);
    bool ok = reply != nullptr && reply->Length == 0;
    char model[kModelTextSize] = {};
    // The model text must leave room for its terminator: a reply Length equal to kModelTextSize
    // fails the cycle rather than overrunning model.
    ok = ok && (reply = Ask(link, CmdModelQuery, 0, nullptr)) != nullptr && reply->Length < sizeof model &&
         link.ReceiveBytes(model, static_cast<int32_t>(reply->Length)) == 0;
    const RecordRef record = box.Record();
    // The record is copied into scratch, which is reused across cycles, so the configure body
    // comes from a mutable buffer.
    scratch.assign(record.data, record.data + record.length);
    ok = ok && (reply = Ask(link, CmdConfigure, static_cast<uint32_t>(scratch.size()), scratch.data())) != nullptr &&
         reply->Length == 0;
    // Sized to the image plus the block so the whole self-test body is read into scratch.
    scratch.resize(SelfTestImageLength(kBenchFamily) + SelfTestBlockLength(kBenchFamily, false));
    ok = ok && Ask(link, CmdSelfTest, kSelfTestRequestLength, nullptr) != nullptr &&
         link.ReceiveBytes(scratch.data(), static_cast<int32_t>(scratch.size())) == 0;
    ok = ok && (!reboot || Ask(link, CmdReboot, 0, nullptr) != nullptr);
    // Reached on every path after connecting, because a failed step only turns off the steps after
    // it.
    link.Close();
    return ok;
}
