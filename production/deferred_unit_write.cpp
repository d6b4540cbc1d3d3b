#include "production/deferred_unit_write.h"

#include <QEvent>

namespace {

// Longer than the gap between a scanner's keys, shorter than an operator's
// move from the scanner to the next button.
constexpr std::chrono::milliseconds kIdle{150};

} // namespace

DeferredUnitWrite::DeferredUnitWrite(Outcome outcome)
    : outcome_(std::move(outcome)), idle_(CurrentAlarmClock().NewAlarm([this] { Flush(); }))
{
}

void DeferredUnitWrite::Set(std::string path, std::vector<std::pair<std::string, std::string>> values)
{
    if (!values_.empty() && path != path_)
        Flush(); // values of another file are written to that file
    path_ = std::move(path);
    values_ = std::move(values);
    idle_->Start(kIdle);
}

bool DeferredUnitWrite::eventFilter(QObject*, QEvent* event)
{
    if (event->type() == QEvent::WindowDeactivate)
        Flush();
    return false;
}

void DeferredUnitWrite::Flush()
{
    idle_->Stop();
    if (values_.empty())
        return;
    std::vector<ProfileEntry> entries;
    for (const auto& [key, value] : values_)
        entries.push_back({key.c_str(), value.c_str()});
    const ProfileWrite outcome = WriteProfileStrings("StbCfg", entries, path_.c_str());
    values_.clear();
    outcome_(outcome, path_.c_str());
}
