// The main window: toolbar, parameter row, the "Email" list, the keyword editor, the
// browser and the status bar; the tray icon; the exit question. Rules live in the core:
// the window forwards commands and shows state.
#pragma once

#include "app/journal_keeper.h"
#include "app/kept_keyword_file.h"
#include "app/persistence_files.h"
#include "app/tray_menu.h"
#include "app/window_place.h"
#include "harvest/result_list.h"
#include "platform/app_dialogs.h"
#include "platform/shell.h"
#include "search/engine_catalogue.h"
#include "search/engines_file.h"
#include "search/run_ports.h"
#include "tools/merge_command.h"

#include <wx/frame.h>
#include <wx/icon.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class wxCheckBox;
class wxComboBox;
class wxMenu;
class wxPanel;
class wxTextCtrl;

namespace veldrane {

class AboutBox;
class EmbeddedBrowser;
class FlatButton;
class IntervalSpin;
class KeywordBuilderWindow;
class MergeProgress;
class ResultListView;
class SearchRunWiring;
class TrayIcon;

struct MainWindowSetup {
    std::string folder;  // where the settings and keyword files live, ending in '/'
    AppDialogs& dialogs;
    Shell& shell;
    bool tray_available;  // whether the desktop shows tray icons
    // The engines of the run and the selector, and what was wrong with the engines file,
    // shown once the window has read its files.
    EngineCatalogue catalogue = EngineCatalogue::BuiltIn();
    std::optional<EnginesFileFault> engines_fault;
    // Where a keyword list exit could not save is kept when its own folder cannot take it
    // (ending in '/'); "" for nowhere else.
    std::string state_folder = "";
};

// The toolbar's buttons, left to right.
enum class ToolCommand { Search, Stop, Save, Progress, Create, Merge, HomePage, About, Exit };

class MainWindow : public wxFrame, private SettingsTarget, private MergeView {
public:
    explicit MainWindow(const MainWindowSetup& setup);
    ~MainWindow() override;

    // Controls, for the search run and the tests.
    FlatButton* ToolButton(ToolCommand command) const;
    wxTextCtrl* KeywordEditor() const { return keyword_editor_; }
    wxComboBox* EngineSelector() const { return engine_selector_; }
    IntervalSpin* IntervalField() const { return interval_field_; }
    wxCheckBox* NoRepeatsBox() const { return no_repeats_box_; }
    ResultList& Results() { return results_; }
    ResultListView* ResultView() const { return result_view_; }
    EmbeddedBrowser* Browser() const { return browser_; }
    AboutBox* About() const { return about_box_; }
    KeywordBuilderWindow* Builder() const { return builder_; }
    TrayIcon* Tray() const { return tray_.get(); }
    // The merge at work, while there is one.
    MergeProgress* MergeWindow() const { return merge_; }
    // The tray icon's tooltip (GBK): the title, and from a run's start the keyword line, the
    // count and, while paused or once ended, what the run said.
    const std::string& TrayTooltip() const { return tray_tooltip_; }
    const WindowVisibility& Visibility() const { return visibility_; }

    const EngineCatalogue& Catalogue() const { return catalogue_; }
    // The run's KeywordIndex: line 2 of the settings file until a run begins.
    std::int32_t KeywordIndex() const;
    SearchRunWiring& RunWiring() const { return *run_; }
    // The keyword editor's whole text, GBK with CR LF breaks.
    std::string KeywordText() const;
    // Appends lines to the keyword list in one update, each on a line of its own.
    void AppendKeywordLines(const std::vector<std::string>& lines);

    // Tray: the menu as it stands now (the caller owns it) and the id of an item by its name.
    wxMenu* BuildTrayMenu();
    static int TrayItemId(const std::string& name);

    // The journal at start-up, once the window is shown: a problem opening it told, and the
    // last run's unsaved addresses offered back.
    void StartJournal();
    JournalKeeper& Journal() { return *journal_; }

    // Commands.
    void StartSearch();
    void StopSearch();
    void SaveProgressCommand();
    void SaveResultsCommand();
    void ShowBuilder();
    void MergeCommand();
    void OpenHomePage();
    void ContactMaker();
    void ShowAboutBox();
    void ShowFromTray();
    void HideToTray();
    // A session that ends or a service manager (SIGTERM): the window closes at once, without
    // the question and whatever a run waits for; the keyword list is kept as at any exit.
    void CloseWithoutAsking();

private:
    void CreateToolbar(wxWindow* parent);
    // Ctrl+S, F5, Escape, Ctrl+Q and F1 for the toolbar's commands.
    void CreateShortcuts();
    void NameForScreenReaders();
    wxPanel* CreateParameterRow(wxWindow* parent);
    void CreateStatusPanels();
    // What the status bar's fixed panels need across.
    int StatusPanelsMinWidth() const;
    // The smallest window that clips nothing, and the size and place the last one left
    // (the first start's, centred, when there is none to trust).
    void PlaceAtStart(const wxSize& minimum_client);
    WindowPlace CurrentPlace() const;
    // Writes the size and place when they differ from the start's.
    void KeepWindowPlace();
    // The status bar's table: the field that shows each of the run's panels.
    static int StatusField(StatusPanel panel);
    void FormCreate();
    void LoadKeywords();
    // Keeps the keyword list as exit does; with `can_ask` the user settles what cannot be
    // written as it stands. False: the user chose to stay.
    bool SaveKeywordsAtExit(bool can_ask);
    // Lists that an exit without anyone to ask had to keep aside.
    void TellKeptKeywordLists();
    // The keyword editor's text as the widget holds it, UTF-8.
    std::string KeywordEditorUtf8() const;
    void RunToolCommand(ToolCommand command);
    void OnMergeEnded(const MergeOutcome& outcome);
    void RunTrayCommand(TrayCommand command);
    // The exit question; only "no" keeps the program running.
    bool ExitRefused();
    void OnClose(wxCloseEvent& event);
    void OnQueryEndSession(wxCloseEvent& event);
    void OnIconize(wxIconizeEvent& event);
    void SetTrayTooltip(const std::string& text);
    void ShowRunInTray(const std::string& keyword_line, std::int32_t found);
    // A pause or the end, added to the tooltip until the run shows its progress again.
    void ShowNoteInTray(const std::string& text);
    // A desktop notice only for a user who is not looking at the window.
    void NotifyIfOutOfSight(const std::string& text);

    // SettingsTarget
    void SetEngineText(const std::string& text) override;
    void SetKeywordIndex(std::int32_t value) override;
    void SetNoRepeats(bool ticked) override;
    void SetInterval(std::int32_t seconds) override;
    void SetPauseOnBlockPages(bool pause) override;
    void SetProxy(const std::string& line, const ProxyRoute& route) override;
    void SetJitter(const std::string& line, std::int32_t percent) override;

    // MergeView
    void SetBusyCursor(bool busy) override;
    void SetActivityText(const std::string& text) override;
    void Repaint() override;

    const std::string folder_;
    const EngineCatalogue catalogue_;
    const std::string state_folder_;
    AppDialogs& dialogs_;
    Shell& shell_;
    WindowVisibility visibility_;
    ResultList results_;
    std::unique_ptr<SettingsFileStore> progress_store_;  // the run's position in the settings file
    std::unique_ptr<JournalKeeper> journal_;             // outlives the run, which feeds it
    KeptKeywordFile keyword_file_;
    bool keywords_saved_ = false;
    wxRect normal_rect_;
    WindowPlace place_at_start_;

    std::vector<FlatButton*> tool_buttons_;
    wxTextCtrl* keyword_editor_ = nullptr;
    wxComboBox* engine_selector_ = nullptr;
    IntervalSpin* interval_field_ = nullptr;
    wxCheckBox* no_repeats_box_ = nullptr;
    ResultListView* result_view_ = nullptr;
    EmbeddedBrowser* browser_ = nullptr;
    AboutBox* about_box_ = nullptr;
    KeywordBuilderWindow* builder_ = nullptr;
    MergeProgress* merge_ = nullptr;
    std::unique_ptr<TrayIcon, void (*)(TrayIcon*)> tray_;
    wxIcon tray_picture_;
    std::string tray_tooltip_;
    std::unique_ptr<SearchRunWiring> run_;
};

}  // namespace veldrane
