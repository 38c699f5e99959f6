// The "Email" list: a virtual list view that reads the ResultList, so that a very long
// list stays fluid, and the count in its status-bar panel.
#pragma once

#include "harvest/result_list.h"

#include <wx/listctrl.h>

class wxStatusBar;

namespace veldrane {

class ResultListView : public wxListCtrl, public ResultListObserver {
public:
    ResultListView(wxWindow* parent, ResultList& results, wxStatusBar* status, int count_panel);
    ~ResultListView() override;

    void OnResultsCleared() override;
    void OnResultAppended(std::size_t index) override;

private:
    wxString OnGetItemText(long item, long column) const override;
    void ShowCount();

    ResultList& results_;
    wxStatusBar* status_;
    int count_panel_;
};

}  // namespace veldrane
