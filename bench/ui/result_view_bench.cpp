// Speed of the "Email" list in the real virtual list window: a run appending 1 M addresses
// (each new entry scrolled into view; the message loop runs and the window is drawn after
// every batch of offers), then paging and jumping through the full list, one forced and
// finished repaint per frame.
//
//   result_view_bench [--entries N] [--batch N] [--frames N]
//
// Needs a display: xvfb-run -a -s "-screen 0 1280x1024x24" result_view_bench
#include "harvest/result_list.h"
#include "harvest/ui/result_list_view.h"
#include "platform/ui/deferred_status_bar.h"
#include "platform/ui/window_look.h"

#include <gdk/gdk.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/sizer.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <time.h>
#include <vector>

namespace {

using veldrane::ProgramFont;
using veldrane::ResultList;
using veldrane::ResultListView;
using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Processor time of this process: beside the wall time it shows how much of a frame was
// spent waiting (for the X server, or for a turn on a busy machine).
double CpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) * 1e-6;
}

class BenchApp : public wxApp {
public:
    bool OnInit() override { return true; }
};

// Handles whatever is queued, as the message loop does between two timer ticks.
void PumpEvents() {
    while (wxTheApp->Pending()) wxTheApp->Dispatch();
    wxTheApp->ProcessPendingEvents();
    wxTheApp->ProcessIdle();
}

// Paints the list now and waits until the X server has drawn it, so a frame's time holds
// the server's share too.
void PaintNow(wxWindow* view) {
    view->Update();
    gdk_display_sync(gdk_display_get_default());
}

// Distinct lower-case addresses as the extractor hands them over.
std::vector<std::string> Addresses(std::size_t count) {
    static const char* names[] = {"sales", "info", "service", "zhang.wei", "admin", "hr", "kefu", "market"};
    static const char* hosts[] = {"163.com", "126.com", "sina.com", "qq.com", "yahoo.com.cn", "company.com.cn"};
    std::mt19937 rng(20080808);
    std::vector<std::string> out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        out.push_back(names[rng() % 8] + std::to_string(i) + "@" + hosts[rng() % 6]);
    return out;
}

// The frame: the list fills it, the main window's seven-panel status bar below carries the count.
struct BenchWindow {
    wxFrame* frame;
    ResultListView* view;
    long paints = 0;  // paint events of the list and its parts (header, rows)

    explicit BenchWindow(ResultList& results) {
        frame = new wxFrame(nullptr, wxID_ANY, "result_view_bench");
        frame->SetFont(ProgramFont());  // as the main window does; the list inherits it
        auto* status = new veldrane::DeferredStatusBar(frame);
        status->SetFieldsCount(7);
        frame->SetStatusBar(status);
        view = new ResultListView(frame, results, status, 5);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(view, 1, wxEXPAND);
        frame->SetSizer(sizer);
        auto count = [this](wxPaintEvent& event) {
            ++paints;
            event.Skip();
        };
        view->Bind(wxEVT_PAINT, count);
        for (wxWindow* child : view->GetChildren()) child->Bind(wxEVT_PAINT, count);
        frame->Show();
    }

    // Gives the list `width` x `height` pixels and waits until it is on screen at that size.
    void Resize(int width, int height) {
        frame->SetClientSize(width, height);
        const auto start = Clock::now();
        while (MsSince(start) < 3000 && (!view->IsShownOnScreen() || view->GetSize() != wxSize(width, height)))
            PumpEvents();
        const auto settle = Clock::now();
        while (MsSince(settle) < 300) PumpEvents();
        PaintNow(view);
    }
};

struct FrameTimes {
    std::vector<double> ms;
    double cpu_ms = 0;
    long unpainted = 0;

    void Print(const char* what, const wxSize& size, int rows) {
        std::sort(ms.begin(), ms.end());
        double sum = 0;
        for (double m : ms) sum += m;
        const auto at = [this](double q) {
            return ms[std::min(ms.size() - 1, static_cast<std::size_t>(q * ms.size()))];
        };
        std::printf(
            "scroll %-10s list %dx%d (%d rows), %zu frames: %.3f ms per frame mean, median %.3f, "
            "95th %.3f, max %.3f; processor %.3f ms per frame%s\n",
            what, size.x, size.y, rows, ms.size(), sum / ms.size(), at(0.5), at(0.95), ms.back(), cpu_ms / ms.size(),
            unpainted ? " (some frames drew nothing!)" : "");
    }
};

// One frame: bring `item` into view and draw the result.
void TimeFrame(BenchWindow& w, long item, FrameTimes& times) {
    const long paints_before = w.paints;
    const double cpu_start = CpuMs();
    const auto start = Clock::now();
    w.view->EnsureVisible(item);
    PaintNow(w.view);
    times.ms.push_back(MsSince(start));
    times.cpu_ms += CpuMs() - cpu_start;
    if (w.paints == paints_before) ++times.unpainted;
}

void ScrollThrough(BenchWindow& w, int frames, long count) {
    const int rows = w.view->GetCountPerPage();
    // Page down: each frame shows the next page; at the end, back to the top.
    FrameTimes paging;
    w.view->EnsureVisible(0);
    PaintNow(w.view);
    for (int i = 0; i < frames; ++i) {
        const long top = w.view->GetTopItem();
        TimeFrame(w, top + rows >= count ? 0 : std::min(top + 2L * rows - 1, count - 1), paging);
    }
    paging.Print("page-down", w.view->GetSize(), rows);

    // Jumps across the whole list, as when the scroll box is dragged; always well away from the view.
    FrameTimes jumps;
    std::mt19937 rng(1);
    for (int i = 0; i < frames; ++i) {
        long item = static_cast<long>(rng() % static_cast<unsigned long>(count));
        const long top = w.view->GetTopItem();
        if (item >= top - rows && item < top + 2L * rows) item = (item + count / 2) % count;
        TimeFrame(w, item, jumps);
    }
    jumps.Print("jumps", w.view->GetSize(), rows);
}

}  // namespace

int main(int argc, char** argv) {
    // A page holds tens of addresses; drawing after each of 25 000 pages would make the
    // benchmark slow without saying more than drawing after 1 000 offers does.
    std::size_t entries = 1000000, batch = 1000;
    int frames = 1000;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--entries") == 0) entries = std::strtoul(argv[i + 1], nullptr, 10);
        else if (std::strcmp(argv[i], "--batch") == 0) batch = std::strtoul(argv[i + 1], nullptr, 10);
        else if (std::strcmp(argv[i], "--frames") == 0) frames = std::atoi(argv[i + 1]);
    }
    if (entries < 1) entries = 1;
    if (batch < 1) batch = 1;

    wxApp::SetInstance(new BenchApp);
    if (!wxEntryStart(argc, argv)) {
        std::fprintf(stderr, "no display: run under xvfb-run\n");
        return 1;
    }
    wxTheApp->CallOnInit();
    {
        wxEventLoop loop;
        wxEventLoopActivator activate(&loop);
        const std::vector<std::string> addresses = Addresses(entries);
        ResultList results;
        results.SetNoRepeatsSource([] { return false; });
        BenchWindow w(results);
        // The list's size in the main window.
        w.Resize(575, 139);

        // A run: offers in batches; between batches the message loop runs and the window is drawn.
        double offering_ms = 0, drawing_ms = 0;
        std::size_t draws = 0;
        const auto run_start = Clock::now();
        for (std::size_t done = 0; done < entries;) {
            const auto page_start = Clock::now();
            for (const std::size_t end = std::min(entries, done + batch); done < end; ++done)
                results.AddFoundAddress(addresses[done]);
            offering_ms += MsSince(page_start);
            const auto draw_start = Clock::now();
            PumpEvents();
            PaintNow(w.view);
            drawing_ms += MsSince(draw_start);
            ++draws;
        }
        const double run_ms = MsSince(run_start);
        const long count = w.view->GetItemCount();
        std::printf(
            "append: %zu entries in %.3f s with drawing, %.2f us per append without (loop turn and "
            "drawing after each %zu: %.3f ms); list holds %ld, last in view: %s\n",
            entries, run_ms / 1000, offering_ms * 1000 / entries, batch, drawing_ms / draws, count,
            w.view->GetTopItem() + w.view->GetCountPerPage() >= count ? "yes" : "NO");

        ScrollThrough(w, frames, count);
        // A tall list, for a margin: the main window's list keeps its 139 pixels of height even
        // when the window is maximised.
        w.Resize(1200, 900);
        ScrollThrough(w, frames, count);
        w.frame->Destroy();
        PumpEvents();
    }
    wxTheApp->OnExit();
    wxEntryCleanup();
    return 0;
}
