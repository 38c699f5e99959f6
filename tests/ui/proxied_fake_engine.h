// The loopback fake engine with the browser pointed at it, for a whole test suite.
#pragma once

#include "fake_engine/fake_engine.h"
#include "platform/ui/embedded_browser.h"

#include <cstdlib>

namespace veldrane::testing_ui {

inline fake_engine::FakeEngine* StartProxiedFakeEngine() {
    auto* engine = new fake_engine::FakeEngine;
    // The variable serves a network process started after this, the setting one already running.
    setenv("http_proxy", engine->ProxyUrl().c_str(), 1);
    SetBrowserHttpProxy(engine->ProxyUrl());
    return engine;
}

inline void StopProxiedFakeEngine(fake_engine::FakeEngine*& engine) {
    SetBrowserHttpProxy("");
    unsetenv("http_proxy");
    delete engine;
    engine = nullptr;
}

}  // namespace veldrane::testing_ui
