// Helpers for window tests: they run inside a real wx application under Xvfb.
#pragma once

#include <chrono>
#include <functional>

namespace veldrane {
class ErrorRoutingApp;
}

namespace veldrane::testing_ui {

// Runs the event loop until `done` holds or `timeout_ms` passes; returns whether it held.
bool PumpUntil(const std::function<bool()>& done, int timeout_ms);

// Runs the event loop for about `ms` milliseconds.
void PumpFor(int ms);

// The test program's application, which routes handler errors as the program does.
ErrorRoutingApp& TestApplication();

}  // namespace veldrane::testing_ui
