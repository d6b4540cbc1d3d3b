/*
 * Builds the station's main dialog offscreen and drives it as an operator would. Each click or
 * typing is followed by Settle, so posted events are delivered before the test checks. The process
 * exit hook records the status instead of ending the test. A file is loaded either through
 * selfinfo.ini's CfgFile before Open, or through Browse afterwards.
 */
#include "tests/support/qt/station_window.h"

#include "ini/profile.h"
#include "os/process_exit.h"
#include "resources/resource.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

StationWindow::StationWindow()
{
    // The status is stored and the test carries on.
    SetProcessExitHook([this](int status) { exitStatus = status; });
}

StationWindow::~StationWindow()
{
    // The body runs before any member is destroyed, so the dialog goes, and its last events are
    // handled, while the prompter, clock and station still exist.
    dialog_.reset();
    Settle();
    SetProcessExitHook({});
}

std::string StationWindow::CopySample(const std::string& sample, const std::string& name)
{
    // A missing sample fails the test, but an empty file is still written.
    std::ifstream in(std::string(STB_SAMPLES_DIR) + "/" + sample, std::ios::binary);
    EXPECT_TRUE(in.good()) << "no sample " << sample;
    dir.Write(name, {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
    return dir.File(name);
}

void StationWindow::Remember(const std::string& path)
{
    // dir is also the current directory, where the station looks for selfinfo.ini.
    WritePrivateProfileStringA("default", "CfgFile", path.c_str(), dir.File("selfinfo.ini").c_str());
}

void StationWindow::Open()
{
    dialog_ = std::make_unique<CStbCfgDlg>(station);
    dialog_->Create();
    // Focus notifications need an active window, as on a real desktop.
    QApplication::setActiveWindow(dialog_->GetSafeHwnd());
    Settle();
}

void StationWindow::Browse(std::optional<std::string> path)
{
    // Queued before the click, because the dialog asks the prompter while the click is handled.
    prompter.ChooseNext(std::move(path));
    Click(Dialog(), IDC_BROWSE);
}

void StationWindow::OpenWith(const std::string& path, Load load)
{
    // At start-up the path must be remembered before the window opens; with Browse the window must
    // exist first.
    if (load == Load::StartUp) {
        Remember(path);
        Open();
    } else {
        Open();
        Browse(path);
    }
}

void StationWindow::Click(CWnd& window, int id)
{
    auto* button = qobject_cast<QAbstractButton*>(window.GetDlgItem(id));
    EXPECT_NE(button, nullptr) << "no button " << id;
    // The failure is already recorded; returning avoids dereferencing null.
    if (button == nullptr)
        return;
    // Qt ignores click() on a disabled button, so this failure is the only trace.
    EXPECT_TRUE(button->isEnabled()) << "button " << id << " is disabled";
    button->click();
    Settle();
}

void StationWindow::Type(CWnd& window, int id, const std::string& utf8)
{
    QWidget* edit = window.GetDlgItem(id);
    EXPECT_NE(edit, nullptr) << "no edit " << id;
    if (edit != nullptr)
        QTest::keyClicks(edit, QString::fromStdString(utf8));
    Settle();
}

std::string StationWindow::Text(const CWnd& window, int id) { return window.GetDlgItemText(id).toStdString(); }

void StationWindow::Settle()
{
    // A second pass delivers events posted while the first pass was being handled.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}
