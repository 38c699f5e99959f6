// Settings files of any bytes through LoadSettings: what it applies must follow the
// line reading and the integer rule, it stops at the first faulty line with the
// conversion message, and a file the writer made reads back as written.
#include "app/persistence_files.h"
#include "fuzz/fuzz_check.h"
#include "platform/text.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using fuzz::Require;

struct AppliedSettings : veldrane::SettingsTarget {
    std::vector<int> order;  // which setter ran, 1..4, in call order
    std::optional<std::string> engine;
    std::optional<std::int32_t> keyword_index;
    std::optional<bool> no_repeats;
    std::optional<std::int32_t> interval;

    void SetEngineText(const std::string& text) override {
        order.push_back(1);
        engine = text;
    }
    void SetKeywordIndex(std::int32_t value) override {
        order.push_back(2);
        keyword_index = value;
    }
    void SetNoRepeats(bool ticked) override {
        order.push_back(3);
        no_repeats = ticked;
    }
    void SetInterval(std::int32_t seconds) override {
        order.push_back(4);
        interval = seconds;
    }
};

struct Loaded {
    AppliedSettings applied;
    std::optional<std::string> error;
};

Loaded Load(fuzz::MemoryFile& file, std::string_view bytes) {
    file.Fill(bytes);
    Loaded out;
    try {
        veldrane::LoadSettings(file.Path(), out.applied);
    } catch (const veldrane::AppError& e) {
        out.error = e.what();
    }
    return out;
}

// The line reader against a plain model: drop every CR, split at LF; the line that
// meets the end holds what is left, and every later read gives "\x1A".
void CheckLineReader(std::string_view bytes) {
    std::string without_cr;
    for (char c : bytes)
        if (c != '\r') without_cr += c;
    std::vector<std::string> expected;
    std::size_t start = 0;
    for (std::size_t lf; (lf = without_cr.find('\n', start)) != std::string::npos; start = lf + 1)
        expected.push_back(without_cr.substr(start, lf - start));
    expected.push_back(without_cr.substr(start));
    expected.push_back("\x1A");
    expected.push_back("\x1A");

    veldrane::SettingsLineReader reader(bytes);
    for (const std::string& line : expected) Require(reader.ReadLine() == line, "line reader differs from the model");
}

// The error box shows what() of the error: its text up to a NUL byte, if any.
std::string ShownMessage(std::string_view line) { return veldrane::FormatInvalidInteger(line).c_str(); }

// What LoadSettings applied, and the error it raised, against the first four lines.
void CheckLoad(std::string_view bytes, const Loaded& got) {
    veldrane::SettingsLineReader reader(bytes);
    std::string line[4];
    for (std::string& l : line) l = reader.ReadLine();

    const AppliedSettings& a = got.applied;
    Require(a.engine == line[0], "engine text is not line 1");
    std::optional<std::int32_t> index = veldrane::TryParseInt(line[1]);
    if (!index) {
        Require(got.error == ShownMessage(line[1]), "wrong message for a faulty line 2");
        Require(a.order == std::vector<int>{1}, "settings applied after a faulty line 2");
        return;
    }
    Require(a.keyword_index == *index, "keyword index is not line 2");
    Require(a.no_repeats == (line[2] == "qcyes"), "no-repeats box is not line 3 == \"qcyes\"");
    std::optional<std::int32_t> interval = veldrane::TryParseInt(line[3]);
    if (!interval) {
        Require(got.error == ShownMessage(line[3]), "wrong message for a faulty line 4");
        Require(a.order == (std::vector<int>{1, 2, 3}), "interval applied from a faulty line 4");
        return;
    }
    Require(!got.error, "error raised for a sound file");
    Require(a.order == (std::vector<int>{1, 2, 3, 4}), "settings not applied once each, in order");
    Require(a.interval == std::clamp<std::int32_t>(*interval, 1, 1000), "interval not brought into 1..1000");
}

// Values as the window holds them, written and read back.
void CheckRoundTrip(fuzz::MemoryFile& file, FuzzedDataProvider& provider) {
    veldrane::SettingsValues values;
    values.engine_text = provider.ConsumeRandomLengthString(200);
    std::erase_if(values.engine_text, [](char c) { return c == '\r' || c == '\n'; });
    values.stored_line = provider.ConsumeIntegral<std::int32_t>();
    values.no_repeats = provider.ConsumeBool();
    values.interval = provider.ConsumeIntegral<std::int32_t>();

    std::string written = veldrane::FormatSettings(values);
    Require(std::count(written.begin(), written.end(), '\n') == 4 && written.ends_with("\r\n"),
            "written file is not four CR LF lines");
    Loaded got = Load(file, written);
    Require(!got.error, "a written file does not read back");
    Require(got.applied.engine == values.engine_text, "engine text changed by the round trip");
    Require(got.applied.keyword_index == values.stored_line, "line 2 changed by the round trip");
    Require(got.applied.no_repeats == values.no_repeats, "no-repeats changed by the round trip");
    Require(got.applied.interval == std::clamp<std::int32_t>(values.interval, 1, 1000),
            "interval changed by the round trip");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::MemoryFile file("veldranescan.ini");
    std::string_view bytes(reinterpret_cast<const char*>(data), size);

    CheckLineReader(bytes);
    CheckLoad(bytes, Load(file, bytes));

    FuzzedDataProvider provider(data, size);
    CheckRoundTrip(file, provider);
    return 0;
}
