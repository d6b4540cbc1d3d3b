// Answers the station's message boxes and file dialogs from a script and
// records what they showed. Tests compare the whole list of boxes, so an
// unexpected box fails them.
#pragma once

#include "dialog/prompter.h"

#include <deque>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

struct ShownBox {
    std::string text;    // UTF-8
    std::string caption; // UTF-8
    unsigned style = 0;

    bool operator==(const ShownBox&) const = default;
};

void PrintTo(const ShownBox& box, std::ostream* os);

// An application box as the framework shows it: the program's name, OK, warning icon.
ShownBox AppBox(const std::string& text);

class TestPrompter : public Prompter {
public:
    TestPrompter();
    ~TestPrompter() override;

    // The next box is answered with this (IDOK or IDCANCEL); boxes without a
    // scripted answer are answered IDOK.
    void AnswerNext(int answer) { answers_.push_back(answer); }
    // The next file dialog returns this path (or is cancelled with nullopt).
    void ChooseNext(std::optional<std::string> path) { files_.push_back(std::move(path)); }
    // Runs when the next box shows (before it is answered), e.g. to look at the window.
    void OnNextBox(std::function<void()> action) { actions_.push_back(std::move(action)); }

    const std::vector<ShownBox>& Boxes() const { return boxes_; }
    std::vector<std::string> Texts() const;
    void Clear() { boxes_.clear(); }

    int ShowMessage(const MessageBoxRequest& request, QWidget* owner) override;
    std::optional<QString> ChooseFileToOpen(const QString& defaultExtension, const QString& initialName,
                                            QWidget* owner) override;

private:
    std::vector<ShownBox> boxes_;
    std::deque<int> answers_;
    std::deque<std::optional<std::string>> files_;
    std::deque<std::function<void()>> actions_;
};
