/*
 * Registers itself as the prompter for its lifetime. Each message box is recorded, then runs the
 * next queued action, if any, then is answered from the answer queue, or IDOK when that is empty.
 * File dialogs take queued choices in order.
 */
#include "tests/support/qt/test_prompter.h"

#include "dialog/window_messages.h"

#include <gtest/gtest.h>

TestPrompter::TestPrompter() { SetPrompter(this); }

TestPrompter::~TestPrompter() { SetPrompter(nullptr); }

std::vector<std::string> TestPrompter::Texts() const
{
    std::vector<std::string> texts;
    for (const ShownBox& box : boxes_)
        texts.push_back(box.text);
    return texts;
}

int TestPrompter::ShowMessage(const MessageBoxRequest& request, QWidget*)
{
    // Recorded before the action runs, so the action sees this box in Boxes.
    boxes_.push_back({request.text.toStdString(), request.caption.toStdString(), request.style});
    // One action is used per box, in the order they were queued.
    if (!actions_.empty()) {
        auto action = std::move(actions_.front());
        actions_.pop_front();
        action();
    }
    if (answers_.empty())
        return IDOK;
    const int answer = answers_.front();
    answers_.pop_front();
    return answer;
}

std::optional<QString> TestPrompter::ChooseFileToOpen(const QString& defaultExtension, const QString& initialName,
                                                      QWidget*)
{
    EXPECT_EQ(defaultExtension.toStdString(), "ini");
    EXPECT_EQ(initialName.toStdString(), "*.ini");
    // An unqueued dialog fails the test and behaves as cancelled.
    if (files_.empty()) {
        ADD_FAILURE() << "unexpected file dialog";
        return std::nullopt;
    }
    auto path = std::move(files_.front());
    files_.pop_front();
    // A queued nullopt cancels the dialog.
    if (!path)
        return std::nullopt;
    return QString::fromStdString(*path);
}

void PrintTo(const ShownBox& box, std::ostream* os)
{
    *os << "{\"" << box.text << "\", \"" << box.caption << "\", " << box.style << "}";
}

// Builds the box expected for comparison with Boxes.
ShownBox AppBox(const std::string& text) { return {text, ApplicationName().toStdString(), MB_ICONEXCLAMATION}; }
