#include "harvest/ui/result_list_view.h"

#include <wx/statusbr.h>

namespace veldrane {

ResultListView::ResultListView(wxWindow* parent, ResultList& results, wxStatusBar* status, int count_panel)
    : wxListCtrl(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                 wxLC_REPORT | wxLC_VIRTUAL | wxLC_SINGLE_SEL | wxBORDER_NONE),
      results_(results), status_(status), count_panel_(count_panel) {
    SetName("ListView1");
    AppendColumn("Email", wxLIST_FORMAT_LEFT, 229);
    SetItemCount(static_cast<long>(results_.size()));
    results_.SetObserver(this);
    // The header only labels the column: clicking it sorts nothing.
    Bind(wxEVT_LIST_COL_CLICK, [](wxListEvent&) {});
}

ResultListView::~ResultListView() { results_.SetObserver(nullptr); }

wxString ResultListView::OnGetItemText(long item, long) const {
    if (item < 0 || static_cast<std::size_t>(item) >= results_.size()) return wxString();
    // Addresses are ASCII.
    const std::string_view address = results_.at(static_cast<std::size_t>(item));
    return wxString::FromUTF8(address.data(), address.size());
}

void ResultListView::OnResultsCleared() {
    SetItemCount(0);
    Refresh();
    ShowCount();
}

void ResultListView::OnResultAppended(std::size_t index) {
    SetItemCount(static_cast<long>(results_.size()));
    EnsureVisible(static_cast<long>(index));
    ShowCount();
}

void ResultListView::ShowCount() {
    if (status_) status_->SetStatusText(wxString::Format("%d", results_.FoundCount()), count_panel_);
}

}  // namespace veldrane
