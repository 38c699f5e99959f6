// The program's own boxes and the one place handler errors go to.
#include "app/ui/message_boxes.h"
#include "platform/file_io.h"
#include "platform/gbk.h"
#include "platform/product_info.h"
#include "platform/text.h"
#include "platform/ui/error_routing.h"
#include "platform/ui/flat_button.h"
#include "platform/ui/text_bridge.h"
#include "support/fake_app_dialogs.h"
#include "ui/ui_test_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <new>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/stattext.h>

namespace veldrane::testing_ui {
namespace {

wxString Label(wxWindow* box, int id) {
    // A missing button gives a text that no caption equals, so the comparison fails with a
    // readable message and no null pointer is used.
    wxWindow* button = box->FindWindow(id);
    return button ? button->GetLabel() : wxString("<none>");
}

// Shows `box` modally, does `inside` while it is up, and returns how it ended.
int ModalResult(wxDialog* box, std::function<void()> inside) {
    // Queued before ShowModal, which does not return until the box ends. The box's own loop then
    // runs `inside`, which has to end the box, or the test would hang.
    wxTheApp->CallAfter(inside);
    return box->ShowModal();
}

TEST(MessageBoxes, ConfirmationHasItsCaptionButtonsAndKeys) {
    auto box = MakeConfirmBox(nullptr, G("确认退出岚雀电邮搜索吗?"));
    EXPECT_EQ(box->GetTitle(), wxString::FromUTF8("确认"));
    EXPECT_EQ(Label(box.get(), wxID_YES), wxString::FromUTF8("是[&Y]"));
    EXPECT_EQ(Label(box.get(), wxID_NO), wxString::FromUTF8("否[&N]"));
    EXPECT_EQ(box->GetDefaultItem(), box->FindWindow(wxID_YES));

    // The lambdas use the plain pointer while `box` keeps the ownership. The same dialog is shown
    // four times, so ending it must not delete it.
    auto* raw = box.get();
    EXPECT_EQ(ModalResult(raw,
                          [raw] {
                              // A dialog gets the key as a char hook event before the focused
                              // control sees it. Escape answers No here, not Cancel.
                              wxKeyEvent escape(wxEVT_CHAR_HOOK);
                              escape.m_keyCode = WXK_ESCAPE;
                              raw->ProcessWindowEvent(escape);
                          }),
              wxID_NO);
    // Closing the box gives a third result, wxID_CANCEL, although there is no such button. That
    // keeps a dismissed question apart from a No.
    EXPECT_EQ(ModalResult(raw, [raw] { raw->Close(); }), wxID_CANCEL);
    for (int id : {wxID_YES, wxID_NO}) {
        EXPECT_EQ(ModalResult(raw,
                              [raw, id] {
                                  wxCommandEvent click(wxEVT_BUTTON, id);
                                  // The event carries the button as its object, as a real click
                                  // does.
                                  click.SetEventObject(raw->FindWindow(id));
                                  raw->FindWindow(id)->ProcessWindowEvent(click);
                              }),
                  id);
    }
}

TEST(MessageBoxes, OtherBoxesHaveTheirCaptionsAndOneOkButton) {
    struct Case {
        std::unique_ptr<MessageBoxDialog> box;
        wxString caption;
    };
    Case cases[] = {
        {MakeErrorBox(nullptr, "x."), ToWx(ApplicationTitle())},
        {MakeInformationBox(nullptr, "x"), wxString::FromUTF8("信息")},
        {MakePlainMessageBox(nullptr, "x"), ToWx(ApplicationTitle())},
    };
    // By reference, since each case owns its box and cannot be copied.
    for (Case& c : cases) {
        EXPECT_EQ(c.box->GetTitle(), c.caption);
        EXPECT_EQ(Label(c.box.get(), wxID_OK), wxString::FromUTF8("确定"));
        // With no Cancel button, these boxes tell the user something and offer no choice.
        EXPECT_EQ(c.box->FindWindow(wxID_CANCEL), nullptr);
    }
    EXPECT_EQ(ApplicationTitle(), G("『岚雀电邮搜索』 V2.2"));
}

// The text a box shows, as the user reads it.
wxString ShownText(wxWindow* box) {
    // GetLabelText() gives the label without access-key marks. A box that passed "Q&A" on without
    // escaping it would come back as "QA" and fail the comparison.
    for (wxWindow* child : box->GetChildren())
        if (auto* label = dynamic_cast<wxStaticText*>(child)) return label->GetLabelText();
    return "<none>";
}

// "&" is shown, not taken as an access-key mark; a NUL does not end the text; a path with
// characters GBK lacks shows them as the desktop does.
TEST(MessageBoxes, TextsAreShownAsTheyAre) {
    // Holds a "&", a character outside GBK and the byte 0xFF, which is not valid UTF-8 and is
    // expected as the replacement character U+FFFD.
    const std::string odd_path = "/home/u/Q&A caf\xC3\xA9 \xF0\x9F\x93\x81 bad\xFF.txt";
    struct Case {
        const char* what;
        std::string text;
        wxString shown;
    } const cases[] = {
        {"ampersand", FormatInvalidInteger("1&2") + ".", wxString::FromUTF8("'1&2' is not a valid integer value.")},
        {"NUL",
         ErrorBoxText(FormatInvalidInteger(std::string("1\0"
                                                       "2",
                                                       3))),
         wxString::FromUTF8("'1\xE2\x90\x80"
                            "2' is not a valid integer value.")},
        {"path", FormatS("Cannot open file %s", PathForMessage(odd_path)),
         wxString::FromUTF8("Cannot open file /home/u/Q&A caf\xC3\xA9 \xF0\x9F\x93\x81 bad\xEF\xBF\xBD.txt")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The four boxes are all built before the first is checked. release() gives up their
        // ownership, so each has to be ended with Destroy().
        for (auto* box :
             {MakeErrorBox(nullptr, c.text).release(), MakeConfirmBox(nullptr, c.text).release(),
              MakeInformationBox(nullptr, c.text).release(), MakePlainMessageBox(nullptr, c.text).release()}) {
            EXPECT_EQ(ShownText(box), c.shown);
            box->Destroy();
        }
        InputLineDialog input(nullptr, "caption", c.text, "");
        EXPECT_EQ(ShownText(&input), c.shown);
    }
}

// An error whose message holds a NUL reaches the box whole.
TEST(ErrorRouting, AMessageWithANulReachesTheBoxWhole) {
    fakes::FakeAppDialogs dialogs;
    try {
        // The length is given because the text would otherwise end at the NUL, after "a". The box
        // gets 4 bytes: these three and the full stop.
        throw AppError(std::string("a\0b", 3));
    } catch (...) {
        // Called inside the handler, because the function takes no error as an argument and works
        // on the exception being handled.
        ShowCurrentError(dialogs);
    }
    EXPECT_EQ(dialogs.errors, std::vector<std::string>{std::string("a\0b.", 4)});
}

// What reaches the box for each kind of failure: a file's with its reason, and the
// failures no code of the program words, in Chinese; the full stop after the whole text.
TEST(ErrorRouting, EveryKindOfFailureReachesTheBoxInWords) {
    const std::string path = "/home/u/list.txt";
    struct Case {
        const char* what;
        // A function and not an error value, since the cases throw unrelated types, among them a
        // plain int.
        std::function<void()> fail;
        std::string box;
    } const cases[] = {
        {"a file's failure",
         [&] {
             throw AppError(FileError{FileAction::Write, path, ENOSPC});
         },
         "Stream write error\n" + G("写入文件“") + path + G("”时出错：磁盘空间不足") + "."},
        {"out of memory", [] { throw std::bad_alloc(); }, G("内存不足") + "."},
        {"something else", [] { throw 7; }, G("未知错误") + "."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // New for each case, so the list below holds the boxes of this failure alone.
        fakes::FakeAppDialogs dialogs;
        try {
            c.fail();
        } catch (...) {
            ShowCurrentError(dialogs);
        }
        EXPECT_EQ(dialogs.errors, std::vector<std::string>{c.box});
    }
}

TEST(MessageBoxes, InputLineHasOkAndCancel) {
    InputLineDialog box(nullptr, "caption", "prompt", "7");
    EXPECT_EQ(Label(&box, wxID_OK), wxString::FromUTF8("确定"));
    EXPECT_EQ(Label(&box, wxID_CANCEL), wxString::FromUTF8("取消"));
    // The starting text can be read back without the dialog having been shown.
    EXPECT_EQ(box.Value(), "7");
}

TEST(ErrorRouting, AHandlersErrorReachesTheErrorBoxAndTheProgramGoesOn) {
    fakes::FakeAppDialogs dialogs;
    // The application keeps a pointer to this local object, so it has to be taken back before the
    // test ends.
    TestApplication().SetErrorDialogs(&dialogs);
    auto* frame = new wxFrame(nullptr, wxID_ANY, "routing");
    auto* button = new FlatButton(frame, wxID_ANY, "x", wxBitmap(), wxPoint(0, 0), wxSize(40, 20));
    int after_throw = 0;
    int calls = 0;
    // The first two clicks throw and the third gets through. That third click proves that an error
    // in a handler ends neither the program nor the button's binding.
    button->Bind(wxEVT_BUTTON, [&](wxCommandEvent&) {
        ++calls;
        if (calls == 1) throw AppError(G("搜索已经结束"));
        if (calls == 2) throw AppError("ends in a dot.");
        ++after_throw;
    });
    button->Click();
    button->Click();
    button->Click();
    // A full stop is added to the first text, but not to the second, which already ends in one.
    EXPECT_EQ(dialogs.errors, (std::vector<std::string>{G("搜索已经结束") + ".", "ends in a dot."}));
    EXPECT_EQ(after_throw, 1);
    frame->Destroy();
    // Destroy() puts the deletion off, and the loop has to run for it to happen.
    PumpFor(20);
    TestApplication().SetErrorDialogs(nullptr);
}

TEST(TextBridge, EditorTextCrossesWithCrLfAndGbk) {
    const std::string gbk = G("广州 旅行社\r\nb\r\n");
    // The editor works with a single line feed where the program's text has CRLF, so both the
    // encoding and the breaks change on the way.
    EXPECT_EQ(EditorTextToWx(gbk), wxString::FromUTF8("广州 旅行社\nb\n"));
    EXPECT_EQ(EditorTextFromWx(wxString::FromUTF8("广州 旅行社\nb\n")), gbk);
    // A lone CR becomes CRLF, an existing CRLF is not doubled, and no break is added after the
    // last line.
    EXPECT_EQ(EditorTextFromWx("a\rb\r\nc"), "a\r\nb\r\nc");
    EXPECT_EQ(FromWx(ToWx(gbk)), gbk);
}

}  // namespace
}  // namespace veldrane::testing_ui
