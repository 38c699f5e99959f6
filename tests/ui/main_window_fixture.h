// A main window over a scratch folder, with every box answered by fakes.
#pragma once

#include "app/ui/main_window.h"
#include "platform/ui/error_routing.h"
#include "platform/ui/text_bridge.h"
#include "search/engines_file.h"
#include "support/fake_app_dialogs.h"
#include "support/scratch_folder.h"
#include "ui/ui_test_support.h"

#include <gtest/gtest.h>
#include <wx/statusbr.h>

namespace veldrane::testing_ui {

class MainWindowFixture : public ::testing::Test {
protected:
    void SetUp() override { TestApplication().SetErrorDialogs(&dialogs); }

    void TearDown() override {
        if (window && !destroyed) {
            window->Destroy();
            PumpUntil([&] { return destroyed; }, 5000);
        }
        TestApplication().SetErrorDialogs(nullptr);
    }

    MainWindow& Open(bool tray_available = true) {
        // As the program starts: the engines file first.
        EnginesFileRead engines = ReadEnginesFile(folder.Path(kEnginesFileName));
        window = new MainWindow(MainWindowSetup{folder.Path(""), dialogs, shell, tray_available,
                                                std::move(engines.catalogue), std::move(engines.fault), state_folder});
        window->Bind(wxEVT_DESTROY, [this](wxWindowDestroyEvent& event) {
            if (event.GetEventObject() == window) destroyed = true;
            event.Skip();
        });
        window->Show();
        PumpUntil([&] { return window->IsShownOnScreen(); }, 5000);
        return *window;
    }

    // Asks the window to close as its close box does, and lets it go if it will.
    void CloseWindow() {
        window->Close();
        PumpUntil([&] { return destroyed; }, 3000);
    }

    // The data folder's files apart from the run journal's.
    std::vector<std::string> NamesBesideTheJournal() const {
        std::vector<std::string> names = folder.Names();
        std::erase_if(names, [](const std::string& name) { return name.rfind("veldranescan.db", 0) == 0; });
        return names;
    }

    std::string StatusText(int panel) const { return FromWx(window->GetStatusBar()->GetStatusText(panel)); }

    testing::ScratchFolder folder;
    std::string state_folder;  // where a list exit could not save goes when the folder cannot take it
    fakes::FakeAppDialogs dialogs;
    fakes::FakeShell shell;
    MainWindow* window = nullptr;
    bool destroyed = false;
};

}  // namespace veldrane::testing_ui
