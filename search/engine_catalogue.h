// The search engines: how a keyword line becomes a result-page address, which page
// text shows a further page, and how far a keyword is followed. Ten rows are built in;
// the engines file (search/engines_file.h) may change, add or remove rows at start-up.
// There is no catalogue in use behind the scenes: each user is handed its own value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace veldrane {

// Lookup order of EngineCatalogue::Find. Rows added by the engines file take the values after
// Search114, in the order the file adds them.
enum class EngineId : int {
    Sogou,
    YahooChina,
    Baidu,
    GoogleHongKong,
    Gougou,
    Soso,
    Youdao,
    LiveSearch,
    Zhongsou,
    Search114
};
inline constexpr int kBuiltInEngineCount = 10;

enum class KeywordEncoding { FormEncoded, Verbatim, Utf8Percent };
enum class PageValueRule { Counter, TenTimes, TenTimesPlusOne };
// The named next-page rules: a line holding the row's marker must also pass its rule.
enum class PagerCheck { None, Sogou, YahooChina, Baidu };

// A row names every member in its initializer except those given a `{}` default here: the
// host table fills in the key and host, and most rows have no block markers of their own.
struct SearchEngine {
    EngineId id{};
    std::string name;            // the built-in rows' EngineId names; the engines file's section names
    std::string selector_key{};  // "http://" + home host
    bool listed = false;         // offered in the selector's drop-down
    std::string search_host{};
    std::string result_path;
    std::string keyword_prefix;
    std::string page_prefix;
    KeywordEncoding encoding = KeywordEncoding::FormEncoded;
    int first_page_index = 0;
    PageValueRule page_value_rule = PageValueRule::Counter;
    std::string first_suffix;
    std::string later_suffix;
    std::string next_marker;  // GBK
    PagerCheck pager_check = PagerCheck::None;
    int limit_scale = 1;
    int page_limit = 1;
    // Texts of the engine's verification page, as it answers queries it takes for a robot (GBK).
    std::vector<std::string> block_markers{};
};

// The rows in use, in lookup order, as a value: built once at start-up from the built-in
// rows and the engines file (search/engines_file.h), then handed to whoever needs it.
class EngineCatalogue {
public:
    // The ten built-in rows in EngineId order.
    static const EngineCatalogue& BuiltIn();

    // Ids must be distinct (std::invalid_argument otherwise).
    explicit EngineCatalogue(std::vector<SearchEngine> rows);

    const std::vector<SearchEngine>& Rows() const { return rows_; }
    // The row whose selector key is exactly `selector_text` (the first in lookup order); nullptr
    // when there is none.
    const SearchEngine* Find(std::string_view selector_text) const;
    // The row of `id`; std::out_of_range when no row has it.
    const SearchEngine& Row(EngineId id) const;
    // The drop-down entries of the engine selector: Baidu, Google (Hong Kong), Yahoo China,
    // Soso while they are listed, then every other listed row in lookup order.
    const std::vector<std::string>& ListedSelectorKeys() const { return listed_keys_; }
    // The selector's text when no settings file says otherwise: the first drop-down entry
    // (Baidu's key unless the engines file changed it).
    const std::string& DefaultSelectorKey() const { return default_key_; }

private:
    std::vector<SearchEngine> rows_;
    std::vector<int> position_of_id_;  // -1: no row has this id
    std::unordered_map<std::string, std::size_t> position_of_key_;
    std::vector<std::string> listed_keys_;
    std::string default_key_;
};

// A built-in row as built in.
const SearchEngine& BuiltInEngine(EngineId id);
// Verification texts that any engine may show, beside each row's own (GBK).
const std::vector<std::string>& CommonBlockMarkers();

std::string UrlEncodeKeyword(std::string_view bytes);
std::string PercentEncodeBytes(std::string_view bytes);
// Removes leading and trailing bytes 0x00..0x20.
std::string_view TrimBlanks(std::string_view s);
// What a row makes of a keyword line, a page counter and a page's line.
std::string EncodeKeyword(const SearchEngine& engine, std::string_view keyword_line);
std::string BuildUrlBase(const SearchEngine& engine, std::string_view encoded_keyword);
std::string BuildPageParam(const SearchEngine& engine, std::int32_t counter, bool first_request);
bool LineOffersNextPage(const SearchEngine& engine, std::string_view line);
bool PageLimitReached(const SearchEngine& engine, std::int32_t n);

}  // namespace veldrane
