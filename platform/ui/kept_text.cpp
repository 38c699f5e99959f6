/*
 * Hangs the original bytes on the field beside the text it showed, and later compares that text
 * with the field's to tell whether they still apply.
 */
#include "platform/ui/kept_text.h"

#include "platform/ui/text_bridge.h"

#include <wx/clntdata.h>
#include <wx/combobox.h>

namespace veldrane {

namespace {
struct KeptBytes : wxClientData {
    KeptBytes(const wxString& shown_text, const std::string& gbk) : shown(shown_text), bytes(gbk) {}
    // What the field gave back after being filled, which may differ from the text put in.
    wxString shown;
    std::string bytes;
};
}  // namespace

void ShowKeepingBytes(wxComboBox* field, const std::string& gbk) {
    field->ChangeValue(ToWx(gbk));
    // The window's own client object: the combo box's item data is another thing.
    static_cast<wxEvtHandler*>(field)->SetClientObject(new KeptBytes(field->GetValue(), gbk));
}

std::string TextKeepingBytes(const wxComboBox* field) {
    const wxString now = field->GetValue();
    const auto* kept = static_cast<const KeptBytes*>(static_cast<const wxEvtHandler*>(field)->GetClientObject());
    // Text edited and then restored counts as untouched; a field never given bytes is simply
    // converted.
    return kept && kept->shown == now ? kept->bytes : FromWx(now);
}

}  // namespace veldrane
