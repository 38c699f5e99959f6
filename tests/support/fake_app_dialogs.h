// Answers for every modal box the windows and commands show, so no test blocks on one.
#pragma once

#include "platform/app_dialogs.h"
#include "platform/shell.h"

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace veldrane::fakes {

// Stands in for the dialog and shell interfaces in tests: each call records what it was given, and
// a call that needs a reply takes the front of a queue the test filled beforehand. A test scripts
// its answers first, drives the code, then reads the records. Nothing here locks, so all of that
// belongs on one thread.
struct InputRequest {
    std::string caption, prompt, initial;
};

class FakeAppDialogs : public AppDialogs {
public:
    // Queued answers; when a queue is empty: Yes, Cancel, Cancel.
    std::deque<ConfirmAnswer> confirm_answers;
    // A queued nullopt cancels like an empty queue but uses up its turn: {nullopt, "/a"} cancels
    // the first dialog and answers "/a" to the second.
    std::deque<std::optional<std::string>> save_answers;
    std::deque<std::size_t> save_types;  // the file type chosen with each save answer; 0 when empty
    std::deque<std::optional<std::vector<std::string>>> open_answers;
    std::deque<std::optional<std::string>> input_answers;

    std::vector<InputRequest> inputs;   // input prompts shown
    std::vector<std::string> confirms;  // texts asked
    std::vector<std::string> errors;    // error box texts
    std::vector<std::string> information;
    std::vector<std::string> messages;
    std::vector<FileDialogSpec> save_specs;
    std::vector<FileDialogSpec> open_specs;

    // Called while the error box would be on screen.
    std::function<void()> on_error;

    void ShowInformation(const std::string& text) override { information.push_back(text); }
    void ShowMessage(const std::string& text) override { messages.push_back(text); }
    std::optional<std::string> InputLine(const std::string& caption, const std::string& prompt,
                                         const std::string& initial) override {
        inputs.push_back({caption, prompt, initial});
        return Next(input_answers, std::optional<std::string>());
    }
    ConfirmAnswer Confirm(const std::string& text) override {
        confirms.push_back(text);
        return Next(confirm_answers, ConfirmAnswer::Yes);
    }
    void ShowError(const std::string& text) override {
        errors.push_back(text);
        // Runs before ShowError returns, with the text already in `errors`, so a test can act as
        // if the box were still open.
        if (on_error) on_error();
    }
    std::optional<std::string> ChooseSaveFile(const FileDialogSpec& spec) override {
        save_specs.push_back(spec);
        return Next(save_answers, std::optional<std::string>());
    }
    std::optional<SaveChoice> ChooseSaveFileOfType(const FileDialogSpec& spec) override {
        // Taken before the path is known, so a cancelled dialog uses up its type too: with paths
        // {nullopt, "/b"} and types {1, 2}, the second call gives "/b" with type 2. A direct
        // ChooseSaveFile call takes a path but no type, which shifts the pairing.
        const std::size_t type = Next(save_types, std::size_t{0});
        std::optional<std::string> path = ChooseSaveFile(spec);
        if (!path) return std::nullopt;
        return SaveChoice{*path, type};
    }
    std::optional<std::vector<std::string>> ChooseOpenFiles(const FileDialogSpec& spec) override {
        open_specs.push_back(spec);
        return Next(open_answers, std::optional<std::vector<std::string>>());
    }

private:
    template <typename T>
    static T Next(std::deque<T>& queue, T otherwise) {
        if (!queue.empty()) {
            // Moved out first, because pop_front destroys the element.
            otherwise = std::move(queue.front());
            queue.pop_front();
        }
        return otherwise;
    }
};

class FakeShell : public Shell {
public:
    std::vector<std::string> opened;
    std::vector<std::string> notices;  // "title|text"
    void Open(const std::string& target) override { opened.push_back(target); }
    void Notify(const std::string& title, const std::string& text) override { notices.push_back(title + "|" + text); }
};

}  // namespace veldrane::fakes
