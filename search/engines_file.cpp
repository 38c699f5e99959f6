/*
 * Reads the engines file and lays its sections over a copy of the base rows. ReadEnginesFile loads
 * the bytes; ReadEnginesText settles the encoding, has SplitSections cut the lines into sections,
 * and passes these in file order to an Applier, which changes, adds or removes rows. Both passes
 * add to one list of problems, sorted by line at the end. A faulty section leaves the rows as they
 * were, while the sound ones still take effect.
 */
#include "search/engines_file.h"

#include "platform/file_io.h"
#include "platform/gbk.h"
#include "platform/text.h"

#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <unordered_set>

namespace veldrane {
namespace {

// One "key = value" line of a section.
struct Setting {
    std::string key;
    std::string value;
    // Kept so that faults found in the second pass can still name their line.
    int line;
};

// A section whose header cannot be read has an empty name and is broken from the start.
// Applier::Apply changes no row for a broken section, even if its other lines are sound.
struct Section {
    std::string name;
    int line;
    std::vector<Setting> settings;
    bool broken = false;  // a line of it could not be read
};

using Problem = std::optional<EnginesFileProblem>;

// Leaves the line number open; Applier::Fail or the lambdas in SplitSections fill it in.
EnginesFileProblem Fault(EnginesFault fault, const std::string& key = {}) {
    EnginesFileProblem problem;
    problem.fault = fault;
    problem.key = key;
    return problem;
}

EnginesFileProblem SectionFault(EnginesFault fault, const std::string& name, const std::string& key = {}) {
    EnginesFileProblem problem = Fault(fault, key);
    problem.name = name;
    return problem;
}

// Narrower than TrimBlanks: control bytes are not trimmed away, so they stay in the value for the
// checks to report.
bool IsBlankByte(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimSpaces(std::string_view s) {
    while (!s.empty() && IsBlankByte(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlankByte(s.back())) s.remove_suffix(1);
    return s;
}

// A value in double quotes keeps its blanks; the quotes go.
std::string Unquote(std::string_view value) {
    // The length test keeps a lone quote from being taken as both the opening and the closing one.
    // The caller trims before this, so blanks meant to count, as at the start of a next_marker,
    // need the quotes.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    return std::string(value);
}

bool IsAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Valid UTF-8 beyond ASCII. GBK text almost never is (its common lead bytes B0..BF cannot
// begin a UTF-8 sequence), while UTF-8 Chinese often passes a GBK check as other characters.
bool IsUtf8BeyondAscii(std::string_view text) {
    // U8_NEXT counts in 32 bits, so a longer text is not examined and is treated as not UTF-8.
    if (IsAscii(text) || text.size() > static_cast<std::size_t>(INT32_MAX)) return false;
    const std::int32_t n = static_cast<std::int32_t>(text.size());
    for (std::int32_t i = 0; i < n;) {
        UChar32 c;
        // Moves i past one character and sets c negative for an ill-formed sequence, including one
        // cut off by the end of the text.
        U8_NEXT(text.data(), i, n, c);
        if (c < 0) return false;
    }
    return true;
}

// Settled once for the whole file by ReadEnginesText; it decides how LineAsGbk treats a line that
// is not pure ASCII.
enum class FileText { Gbk, UnmarkedUtf8, MarkedUtf8 };

// The line as GBK into `gbk`, or why it cannot be read faithfully.
std::optional<EnginesFault> LineAsGbk(std::string_view line, FileText kind, std::string& gbk) {
    // Filled even when the line turns out unreadable: SplitSections still needs the first byte to
    // tell a comment or a section header from a setting.
    gbk.assign(line);
    // ASCII bytes are the same in GBK and UTF-8, so such lines are read whatever the file's
    // encoding.
    if (IsAscii(line)) return std::nullopt;
    switch (kind) {
        case FileText::Gbk:
            // The round trip is the test: bytes that are not proper GBK do not come back the same.
            if (Utf8ToGbk(GbkToUtf8(line)) == line) return std::nullopt;
            return EnginesFault::NotGbk;
        // UTF-8 without its mark is refused line by line instead of being converted. The ASCII
        // lines of such a file still count.
        case FileText::UnmarkedUtf8: return EnginesFault::UnmarkedUtf8;
        case FileText::MarkedUtf8:
            gbk = Utf8ToGbk(line);
            // A character that GBK lacks is lost in the conversion, so the way back gives a
            // different line.
            if (GbkToUtf8(gbk) == line) return std::nullopt;
            return EnginesFault::NoGbkForm;
    }
    return std::nullopt;
}

Problem HostProblem(const std::string& key, const std::string& value) {
    const bool sound = !value.empty() && std::all_of(value.begin(), value.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
               c == '_' || c == ':' || c == '[' || c == ']';
    });
    if (sound) return std::nullopt;
    return Fault(EnginesFault::NotHost, key);
}

// Address parts go into the URL as written: no blanks, controls or fragment mark.
Problem UrlPartProblem(const std::string& key, const std::string& value) {
    // Bytes from 0x80 up pass, so GBK text may stand in an address part.
    for (char c : value) {
        const auto b = static_cast<unsigned char>(c);
        if (b <= 0x20 || b == 0x7F || c == '#') return Fault(EnginesFault::UrlPartBytes, key);
    }
    return std::nullopt;
}

Problem PathProblem(const std::string& key, const std::string& value) {
    // The question mark is refused because BuildUrlBase puts one after the path itself. The empty
    // test must come first, since front() needs a character.
    if (value.empty() || value.front() != '/' || value.find('?') != std::string::npos)
        return Fault(EnginesFault::NotPath, key);
    return UrlPartProblem(key, value);
}

// A host, perhaps followed by the start of a path: "wappass.baidu.com", "www.sogou.com/antispider";
// empty for none.
Problem VerifyHostProblem(const std::string& key, const std::string& value) {
    if (value.empty()) return std::nullopt;  // none known
    const std::size_t slash = value.find('/');
    if (HostProblem(key, value.substr(0, slash)) ||
        (slash != std::string::npos &&
         (value.find('?', slash) != std::string::npos || UrlPartProblem(key, value.substr(slash)))))
        return Fault(EnginesFault::NotVerifyHost, key);
    return std::nullopt;
}

// Both bounds are allowed values. On a fault *out keeps what it had, and the problem carries the
// range for the message.
Problem IntProblem(const std::string& key, const std::string& value, int low, int high, int* out) {
    const auto n = TryParseInt(value);
    if (!n || *n < low || *n > high) {
        EnginesFileProblem problem = Fault(EnginesFault::OutOfRange, key);
        problem.low = low;
        problem.high = high;
        return problem;
    }
    *out = *n;
    return std::nullopt;
}

template <typename T>
struct Named {
    const char* word;
    T value;
};

// N is deduced from the table, so a new word needs just a new entry. Words must match exactly,
// capitals included; on a mismatch the problem lists the words that would do.
template <typename T, std::size_t N>
Problem ChoiceProblem(const std::string& key, const std::string& value, const Named<T> (&choices)[N], T* out) {
    for (const Named<T>& choice : choices) {
        if (value == choice.word) {
            *out = choice.value;
            return std::nullopt;
        }
    }
    EnginesFileProblem problem = Fault(EnginesFault::NotAChoice, key);
    for (const Named<T>& choice : choices) problem.choices.emplace_back(choice.word);
    return problem;
}

constexpr Named<KeywordEncoding> kEncodings[] = {
    {"form", KeywordEncoding::FormEncoded},
    {"verbatim", KeywordEncoding::Verbatim},
    {"utf8-percent", KeywordEncoding::Utf8Percent},
};
constexpr Named<PageValueRule> kPageValues[] = {
    {"counter", PageValueRule::Counter},
    {"ten-times", PageValueRule::TenTimes},
    {"ten-times-plus-one", PageValueRule::TenTimesPlusOne},
};
constexpr Named<PagerCheck> kNextPageRules[] = {
    {"none", PagerCheck::None},
    {"sogou", PagerCheck::Sogou},
    {"yahoo-china", PagerCheck::YahooChina},
    {"baidu", PagerCheck::Baidu},
};
constexpr Named<bool> kYesNo[] = {{"yes", true}, {"no", false}};

// For a key that takes any value. An empty next_marker passes here, and LineOffersNextPage then
// finds no further page for the row.
Problem NoProblem(const std::string&, const std::string&) { return std::nullopt; }

Problem NotEmptyProblem(const std::string& key, const std::string& value) {
    if (value.empty()) return Fault(EnginesFault::Empty, key);
    return std::nullopt;
}

// The member and its check are template arguments, so each use in kFields is a plain function with
// the signature Field::apply asks for. The member is written only after its check has passed.
template <std::string SearchEngine::*Member, Problem (*Check)(const std::string&, const std::string&)>
Problem SetText(SearchEngine& row, const std::string& key, const std::string& value) {
    if (auto problem = Check(key, value)) return problem;
    row.*Member = value;
    return std::nullopt;
}

template <int SearchEngine::*Member, int Low, int High>
Problem SetInt(SearchEngine& row, const std::string& key, const std::string& value) {
    return IntProblem(key, value, Low, High, &(row.*Member));
}

// Choices is a reference template argument, so the word tables must have static storage, as the
// constants above do.
template <typename T, T SearchEngine::*Member, const auto& Choices>
Problem SetChoice(SearchEngine& row, const std::string& key, const std::string& value) {
    return ChoiceProblem(key, value, Choices, &(row.*Member));
}

// The home host is kept only within the selector key. Fill cuts it out again when a new row names
// no search_host.
Problem SetHome(SearchEngine& row, const std::string& key, const std::string& value) {
    if (auto problem = HostProblem(key, value)) return problem;
    row.selector_key = "http://" + value;
    return std::nullopt;
}

// Only appends. Fill empties the list at the section's first block_marker line, so the markers the
// row had before do not stay among the new ones.
Problem AddBlockMarker(SearchEngine& row, const std::string& key, const std::string& value) {
    if (auto problem = NotEmptyProblem(key, value)) return problem;
    row.block_markers.push_back(value);
    return std::nullopt;
}

Problem SetProxy(SearchEngine& row, const std::string& key, const std::string& value) {
    const ProxyParse parse = ParseProxySetting(value);
    // Without a route the parser's own reason goes along in the problem, and the row's proxy stays
    // as it was.
    if (!parse.route) {
        EnginesFileProblem problem = Fault(EnginesFault::BadProxy, key);
        problem.proxy = parse.fault;
        return problem;
    }
    row.proxy = parse.route;
    return std::nullopt;
}

// What each key sets. block_marker may repeat: the section's lines replace the row's list.
struct Field {
    const char* key;
    // A section for an existing row may give just the keys it changes. A new row has nothing to
    // fall back on for these, while the other keys have usable defaults.
    bool required_for_new_rows;
    Problem (*apply)(SearchEngine& row, const std::string& key, const std::string& value);
};

using Row = SearchEngine;
// The order here is also the order in which missing keys are told. "remove" is absent on purpose:
// Apply deals with it before Fill looks up any key.
constexpr Field kFields[] = {
    {"home", true, SetHome},
    {"search_host", false, SetText<&Row::search_host, HostProblem>},
    {"path", true, SetText<&Row::result_path, PathProblem>},
    {"keyword_prefix", true, SetText<&Row::keyword_prefix, UrlPartProblem>},
    {"page_prefix", true, SetText<&Row::page_prefix, UrlPartProblem>},
    {"encoding", false, SetChoice<KeywordEncoding, &Row::encoding, kEncodings>},
    {"first_page", false, SetInt<&Row::first_page_index, 0, 1>},
    {"page_value", false, SetChoice<PageValueRule, &Row::page_value_rule, kPageValues>},
    {"first_suffix", false, SetText<&Row::first_suffix, UrlPartProblem>},
    {"later_suffix", false, SetText<&Row::later_suffix, UrlPartProblem>},
    {"next_marker", true, SetText<&Row::next_marker, NoProblem>},
    {"next_page_rule", false, SetChoice<PagerCheck, &Row::pager_check, kNextPageRules>},
    {"limit_scale", false, SetInt<&Row::limit_scale, 1, 100>},
    {"page_limit", true, SetInt<&Row::page_limit, 1, 100000>},
    {"block_marker", false, AddBlockMarker},
    {"verify_host", false, SetText<&Row::verify_host, VerifyHostProblem>},
    {"listed", false, SetChoice<bool, &Row::listed, kYesNo>},
    {"proxy", false, SetProxy},
};

const Field* FindField(std::string_view key) {
    for (const Field& field : kFields)
        if (key == field.key) return &field;
    return nullptr;
}

// First pass: the lines into sections. Faults of form are found here.
std::vector<Section> SplitSections(std::string_view text, FileText kind, std::vector<EnginesFileProblem>& problems) {
    std::vector<Section> sections;
    int number = 0;
    // One buffer serves all lines, and the view taken from it below lasts until the next round, so
    // whatever a section keeps is copied into strings.
    std::string gbk;
    for (const std::string& raw : SplitTextLines(text)) {
        ++number;
        const std::optional<EnginesFault> unreadable = LineAsGbk(raw, kind, gbk);
        const std::string_view line = TrimSpaces(gbk);
        // Comes before the encoding fault is looked at, so a comment in the wrong encoding does no
        // harm.
        if (line.empty() || line.front() == '#' || line.front() == ';') continue;
        auto told = [&](EnginesFault fault) {
            EnginesFileProblem problem = Fault(fault);
            problem.line = number;
            problems.push_back(std::move(problem));
        };
        // Also breaks the section the line stands in: applying the rest without that line could
        // leave a row half changed.
        auto fail = [&](EnginesFault fault) {
            told(fault);
            if (!sections.empty()) sections.back().broken = true;
        };
        if (unreadable) {
            if (line.front() != '[') {
                fail(*unreadable);
                continue;
            }
            // A section begins here all the same: its lines must not go to the one before.
            sections.push_back({"", number, {}, true});
            // The section was just added as broken, so telling the fault is enough.
            told(*unreadable);
            continue;
        }
        if (line.front() == '[') {
            // "[ Soso ]" gives "Soso". A header without its closing bracket gives an empty name
            // and fails the test below.
            const std::string_view name = line.size() >= 2 && line.back() == ']'
                                              ? TrimSpaces(line.substr(1, line.size() - 2))
                                              : std::string_view{};
            if (name.empty() || name.find_first_of("[]") != std::string_view::npos) {
                // Added in spite of the fault, to catch the lines that follow. Without it they
                // would be applied to the section before.
                sections.push_back({"", number, {}, true});
                told(EnginesFault::SectionName);
                continue;
            }
            sections.push_back({std::string(name), number, {}, false});
            continue;
        }
        // The first equals sign splits the line, so "keyword_prefix = query=" keeps "query=" as
        // its value.
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            fail(EnginesFault::NoEquals);
            continue;
        }
        if (sections.empty()) {
            told(EnginesFault::BeforeSections);
            continue;
        }
        sections.back().settings.push_back(
            {std::string(TrimSpaces(line.substr(0, equals))), Unquote(TrimSpaces(line.substr(equals + 1))), number});
    }
    return sections;
}

// Applies the sections in order. Rows are found by name and selector key through maps,
// so that a file of many sections is read in time that grows with its length.
class Applier {
public:
    // Works on a copy of the base rows, so the caller's stay untouched. The problems vector is
    // held by reference and must outlive the Applier.
    Applier(const std::vector<SearchEngine>& base, std::vector<EnginesFileProblem>& problems)
        : rows_(base.begin(), base.end()), problems_(problems) {
        for (std::size_t i = 0; i < rows_.size(); ++i) {
            // New rows are numbered from one above the highest id present, so they cannot clash
            // with a base row. Over the ten built-in rows the first added one gets 10.
            next_id_ = std::max(next_id_, static_cast<int>(rows_[i]->id) + 1);
            by_name_.emplace(rows_[i]->name, i);
            holder_of_key_.emplace(rows_[i]->selector_key, rows_[i]->name);
        }
    }

    void Apply(const Section& section) {
        // Noted even for a broken section, so that a later one of the same name is told as a
        // repeat. The note also outlasts a removal: one file cannot remove a row and add it again
        // under its name.
        const auto [earlier, first] = first_line_of_name_.emplace(section.name, section.line);
        if (!first && !section.broken) {
            EnginesFileProblem problem = SectionFault(EnginesFault::RepeatedSection, section.name);
            problem.earlier_line = earlier->second;
            Fail(section.line, std::move(problem));
            return;
        }
        if (section.broken) return;
        const auto found = by_name_.find(section.name);
        // One remove line anywhere makes the whole section a removal; Remove then checks that it
        // stands alone.
        if (std::any_of(section.settings.begin(), section.settings.end(),
                        [](const Setting& s) { return s.key == "remove"; })) {
            Remove(section, found);
            return;
        }
        SearchEngine row;
        const bool added = found == by_name_.end();
        if (added) {
            row.name = section.name;
            row.listed = true;
        } else {
            // Fill works on this copy, so a fault in the middle of a section does not leave the
            // row in use half changed.
            row = *rows_[found->second];
        }
        if (!Fill(section, row, added)) return;
        // The old address is freed for later sections. It must go before the new one is entered:
        // with the address unchanged, the other order would delete the entry just made.
        if (!added) holder_of_key_.erase(rows_[found->second]->selector_key);
        holder_of_key_[row.selector_key] = row.name;
        if (added) {
            // Counted up only once a section has passed, so faulty ones leave no gaps in the ids.
            row.id = static_cast<EngineId>(next_id_++);
            // The size before the append is the place the new row will get, so this has to come
            // first.
            by_name_.emplace(row.name, rows_.size());
            rows_.emplace_back(std::move(row));
        } else {
            rows_[found->second] = std::move(row);
        }
    }

    // Moves the rows out in lookup order, leaving out the removed ones. The Applier is not to be
    // used after this.
    std::vector<SearchEngine> TakeRows() {
        std::vector<SearchEngine> rows;
        rows.reserve(rows_.size());
        for (std::optional<SearchEngine>& row : rows_)
            if (row) rows.push_back(std::move(*row));
        return rows;
    }

private:
    using NameIndex = std::unordered_map<std::string, std::size_t>;

    void Fail(int line, EnginesFileProblem problem) {
        problem.line = line;
        problems_.push_back(std::move(problem));
    }

    void Remove(const Section& section, NameIndex::iterator found) {
        // There is at least one setting, since Apply comes here only after finding a remove key.
        const Setting& first = section.settings.front();
        // Anything but a single "remove = yes" is a fault, so "remove = no" is told as well and
        // the row stays.
        if (section.settings.size() != 1 || first.key != "remove" || first.value != "yes") {
            Fail(section.line, Fault(EnginesFault::RemoveNotAlone));
        } else if (found == by_name_.end()) {
            Fail(section.line, SectionFault(EnginesFault::NothingToRemove, section.name));
        } else {
            holder_of_key_.erase(rows_[found->second]->selector_key);
            // The place is emptied rather than erased, because by_name_ holds positions and the
            // rows behind it must not shift.
            rows_[found->second].reset();
            by_name_.erase(found);
        }
    }

    // Sets the section's keys on `row`; false (with the faults told) when any is faulty.
    bool Fill(const Section& section, SearchEngine& row, bool added) {
        // Growth of the list marks this section as faulty. The loop goes on after a fault, so the
        // user hears of all faulty settings at once.
        const std::size_t problems_before = problems_.size();
        std::unordered_set<std::string> given;
        bool block_markers_given = false;
        for (const Setting& setting : section.settings) {
            const Field* field = FindField(setting.key);
            if (!field) {
                Fail(setting.line, Fault(EnginesFault::UnknownKey, setting.key));
                continue;
            }
            if (setting.key == "block_marker") {
                // Cleared at the first marker only. A Sogou section with one block_marker line
                // ends with that one in place of the built-in two; a section with none keeps them.
                if (!block_markers_given) row.block_markers.clear();
                block_markers_given = true;
            } else if (given.count(setting.key)) {
                Fail(setting.line, Fault(EnginesFault::RepeatedKey, setting.key));
                continue;
            }
            // Entered before the value is checked, so a key with a bad value is not also told as
            // missing.
            given.insert(setting.key);
            if (auto problem = field->apply(row, setting.key, setting.value)) Fail(setting.line, *problem);
        }
        if (added) {
            for (const Field& field : kFields)
                if (field.required_for_new_rows && !given.count(field.key))
                    Fail(section.line, SectionFault(EnginesFault::MissingKey, section.name, field.key));
        }
        // Must come before the address is used. A new row without a home has an empty
        // selector_key, and the substr below would throw on it.
        if (problems_.size() != problems_before) return false;
        if (added && !given.count("search_host"))
            row.search_host = row.selector_key.substr(std::string_view("http://").size());
        // Two rows must not share an address, as Find could reach only one of them. A row may keep
        // its own. Sections count in file order: an address freed by an earlier section can be
        // taken, one freed further down cannot yet.
        const auto holder = holder_of_key_.find(row.selector_key);
        if (holder != holder_of_key_.end() && holder->second != row.name) {
            EnginesFileProblem problem = SectionFault(EnginesFault::AddressTaken, holder->second);
            problem.address = row.selector_key;
            Fail(section.line, std::move(problem));
            return false;
        }
        return true;
    }

    // Lookup order; a removed row leaves an empty place.
    std::vector<std::optional<SearchEngine>> rows_;
    std::vector<EnginesFileProblem>& problems_;
    NameIndex by_name_;                                           // rows in use
    std::unordered_map<std::string, std::string> holder_of_key_;  // selector key -> row name
    std::unordered_map<std::string, int> first_line_of_name_;     // every section seen
    int next_id_ = 0;
};

}  // namespace

EngineRowsRead ReadEnginesText(std::string_view text, const std::vector<SearchEngine>& base) {
    EngineRowsRead read;
    constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
    FileText kind = FileText::Gbk;
    // The mark is removed as well as noted, or the first line would start with its bytes and not
    // be seen as a section header.
    if (text.substr(0, kUtf8Mark.size()) == kUtf8Mark) {
        text.remove_prefix(kUtf8Mark.size());
        kind = FileText::MarkedUtf8;
    } else if (IsUtf8BeyondAscii(text)) {
        kind = FileText::UnmarkedUtf8;
    }
    const std::vector<Section> sections = SplitSections(text, kind, read.problems);
    Applier applier(base, read.problems);
    for (const Section& section : sections) applier.Apply(section);
    read.rows = applier.TakeRows();
    // Form faults were all collected before the section faults, so the list is out of line order.
    // The stable sort keeps faults of the same line in the order they were found.
    std::stable_sort(read.problems.begin(), read.problems.end(),
                     [](const EnginesFileProblem& a, const EnginesFileProblem& b) { return a.line < b.line; });
    return read;
}

EnginesFileRead ReadEnginesFile(const std::string& path) {
    const EngineCatalogue& built_in = EngineCatalogue::BuiltIn();
    // A missing file is the normal case and no fault: the built-in rows serve as they are.
    if (!FileExists(path)) return {built_in, std::nullopt};
    std::string data;
    const ReadResult r = AppendFileBytes(path, &data, kMaxEnginesFileBytes);
    // If the file cannot be read, none of it is applied: the built-in rows stand and the fault
    // carries the file error.
    if (!r) return {built_in, EnginesFileFault{path, FileErrorOf(r, path), {}}};
    EngineRowsRead read = ReadEnginesText(data, built_in.Rows());
    std::optional<EnginesFileFault> fault;
    if (!read.problems.empty()) fault = EnginesFileFault{path, std::nullopt, std::move(read.problems)};
    // Problems do not stop the start: the catalogue holds what the sound sections made, and the
    // fault lists the rest.
    return {EngineCatalogue(std::move(read.rows)), std::move(fault)};
}

}  // namespace veldrane
