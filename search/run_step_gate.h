// Some platform steps of a run wait inside the toolkit's event loop (clearing the
// browser data, reading a page's text), so timer ticks, page completions and the
// user's commands could otherwise reach the run in the middle of such a step. The run
// is written for steps that block: during one, ticks and completions are dropped (a
// running poll timer simply ticks again) and commands wait until the step is over.
#pragma once

#include <deque>
#include <functional>
#include <utility>

namespace veldrane {

class RunStepGate {
public:
    // Schedules a call from the event loop, after the handler now running has returned.
    using Post = std::function<void(std::function<void()>)>;

    explicit RunStepGate(Post post) : post_(std::move(post)) {}

    // Runs `step` as a blocking step and gives back its result.
    template <typename Step>
    decltype(auto) Block(Step&& step) {
        struct Depth {
            RunStepGate& gate;
            explicit Depth(RunStepGate& g) : gate(g) { ++gate.depth_; }
            ~Depth() {
                if (--gate.depth_ == 0) gate.PostWaiting();
            }
        } depth(*this);
        return std::forward<Step>(step)();
    }

    bool Blocked() const { return depth_ > 0; }

    // A tick or a completion: handled now, or dropped while a step blocks.
    void Event(const std::function<void()>& handler) {
        if (!Blocked()) handler();
    }

    // A command: handled now, or once the blocking step is over, in order of arrival.
    void Command(std::function<void()> command);

private:
    void PostWaiting();

    Post post_;
    int depth_ = 0;
    std::deque<std::function<void()>> waiting_;
};

}  // namespace veldrane
