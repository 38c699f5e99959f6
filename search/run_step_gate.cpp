#include "search/run_step_gate.h"

namespace veldrane {

void RunStepGate::Command(std::function<void()> command) {
    if (Blocked()) {
        waiting_.push_back(std::move(command));
        return;
    }
    command();
}

void RunStepGate::PostWaiting() {
    // Each waiting command goes through Command again: if an earlier one starts another
    // blocking step, the later ones wait for that step too.
    while (!waiting_.empty()) {
        post_([this, command = std::move(waiting_.front())]() mutable { Command(std::move(command)); });
        waiting_.pop_front();
    }
}

}  // namespace veldrane
