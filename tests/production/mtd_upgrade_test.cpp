// The flash partition upgrade row against a simulated box: which partitions go
// through for which families, the password dialog, the request on the wire
// and the upgrade information file.
#include "platform/prompter.h"
#include "platform/window_messages.h"
#include "resources/resource.h"
#include "tests/support/qt/box_cycle.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

const std::string kUpgrade = "升级MTD";
const std::string kFetchInfo = "获取升级信息";
const std::string kIdle = "空闲，未连接.";
const std::string kConnected = "忙碌，保持连接.";
const std::string kAwaiting = "等待机顶盒是否接受升级！";
const std::string kUpgrading = "机顶盒正在升级！";
const char* const kInfoFile = "Stb_Coreup_Info.txt";
const char* const kRightPassword = "7193";

const char* const kChoosePartition = "请选择要升级的分区!";
const char* const kNeverPartition = "不要升级此分区!";
const char* const kPartition1 = "分区1 用于R420V2,R420V3,R425升级boot分区或者all.jpg,或者用于R410,R420升级all.jpg !";
const char* const kPartition2 = "分区2 用于R420V2,R420V3,R425升级safe分区,其它机顶盒不要升级此分区!";
const char* const kPartition3 = "分区3 用于R410,R420升级allmtd.jpg,其它机顶盒不要升级此分区!";
const char* const kPartition6 = "分区6 用于R420V2,R420V3,R425升级allmtd.jpg,其它机顶盒不要升级此分区!";

std::string AppName() { return ApplicationName().toStdString(); }

// A box of the page's own, with the application's name as caption.
ShownBox PageBox(const std::string& text, unsigned style) { return {text, AppName(), style}; }

const char* SampleOf(ModelFamily family)
{
    switch (family) {
    case 0: return "family0.ini";
    case 1: return "family1.ini";
    case 2: return "family2_drm_orvik.ini";
    case 3: return "family3.ini";
    case 4: return "family4.ini";
    default: return "family5_drm_none.ini";
    }
}

SimulatorOptions BoxOfFamily(ModelFamily family)
{
    SimulatorOptions options;
    options.family = family;
    return options;
}

std::vector<SimExchange> ExchangesOf(const StbSimulator& box, uint16_t command)
{
    std::vector<SimExchange> found;
    for (SimExchange& exchange : box.Exchanges())
        if (exchange.command == command)
            found.push_back(std::move(exchange));
    return found;
}

// Answers the modal password dialog from inside its own event loop: one timer
// per attempt types a password and presses OK; a further one presses Cancel
// when the script says so. Made before the click that opens the dialog.
class PasswordDialogScript {
public:
    PasswordDialogScript(std::vector<std::string> passwords, bool cancelAtEnd) : state_(std::make_shared<State>())
    {
        state_->passwords = std::move(passwords);
        state_->cancel = cancelAtEnd;
        Schedule(state_, 0);
    }

    bool Shown() const { return state_->shown; }
    // The steps that found the dialog (still) open.
    std::size_t StepsAnswered() const { return state_->answered; }
    const std::string& Title() const { return state_->title; }

private:
    struct State {
        std::vector<std::string> passwords;
        bool cancel = false;
        bool shown = false;
        std::size_t answered = 0;
        std::string title;
        QPointer<QWidget> dialog;
    };

    static void Schedule(const std::shared_ptr<State>& state, std::size_t step)
    {
        QTimer::singleShot(0, [state, step] { Answer(state, step); });
    }

    static void Answer(const std::shared_ptr<State>& state, std::size_t step)
    {
        State& s = *state;
        QWidget* dialog = QApplication::activeModalWidget();
        if (dialog == nullptr)
            return; // never shown
        if (step == 0) {
            s.shown = true;
            s.dialog = dialog;
            s.title = dialog->windowTitle().toStdString();
        }
        EXPECT_EQ(dialog, s.dialog.data()) << "another modal window at step " << step;
        ++s.answered;
        auto* edit = dialog->findChild<QLineEdit*>("idc1129");
        auto* ok = dialog->findChild<QAbstractButton*>("idc1");
        auto* cancel = dialog->findChild<QAbstractButton*>("idc2");
        if (edit == nullptr || ok == nullptr || cancel == nullptr) {
            ADD_FAILURE() << "the password dialog lacks its edit or buttons";
            if (auto* d = qobject_cast<QDialog*>(dialog))
                d->reject();
            return;
        }
        if (step < s.passwords.size()) {
            edit->clear();
            QTest::keyClicks(edit, QString::fromStdString(s.passwords[step]));
            ok->click();
            if (s.dialog != nullptr && s.dialog->isVisible())
                Schedule(state, step + 1);
            return;
        }
        EXPECT_TRUE(s.cancel) << "the dialog is still open after the last password";
        cancel->click();
    }

    std::shared_ptr<State> state_;
};
