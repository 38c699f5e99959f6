// The search engines: how a keyword line becomes a result-page address, which page
// text shows a further page, and how far a keyword is followed. Ten rows are built in;
// the engines file (search/engines_file.h) may change, add or remove rows at start-up.
#pragma once

#include "platform/proxy_setting.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veldrane {

// Lookup order of FindEngine. Rows added by the engines file take the values after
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

struct SearchEngine {
    EngineId id{};
    std::string name;          // the built-in rows' EngineId names; the engines file's section names
    std::string selector_key;  // "http://" + home host
    bool listed = false;       // offered in the selector's drop-down
    std::string search_host;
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
    std::vector<std::string> block_markers;
    // The engines file's proxy for this engine's pages, before the program's own.
    std::optional<ProxyRoute> proxy;
};

// The ten built-in rows in EngineId order.
const std::vector<SearchEngine>& BuiltInEngines();

// The rows in use, in lookup order: the built-in rows unless UseEngineCatalogue was given others.
const std::vector<SearchEngine>& EngineCatalogue();
// Replaces the rows in use (at start-up, before any run). Ids must be distinct.
void UseEngineCatalogue(std::vector<SearchEngine> rows);
// Puts the built-in rows back in use; nothing changes when they already are.
void UseBuiltInEngines();
// The row of `id`; a built-in row that is no longer in use gives its built-in form.
const SearchEngine& Engine(EngineId id);
// Verification texts that any engine may show, beside each row's own (GBK).
const std::vector<std::string>& CommonBlockMarkers();

// The drop-down entries of the engine selector: Baidu, Google (Hong Kong), Yahoo China, Soso
// while they are listed, then every other listed row in lookup order.
std::vector<std::string> ListedSelectorKeys();
// The selector's text when no settings file says otherwise: the first drop-down entry
// (Baidu's key unless the engines file changed it).
const std::string& DefaultSelectorKey();

std::optional<EngineId> FindEngine(std::string_view selector_text);

std::string UrlEncodeKeyword(std::string_view bytes);
std::string PercentEncodeBytes(std::string_view bytes);
// Removes leading and trailing bytes 0x00..0x20.
std::string_view TrimBlanks(std::string_view s);
std::string EncodeKeyword(EngineId engine, std::string_view keyword_line);
std::string BuildUrlBase(EngineId engine, std::string_view encoded_keyword);
std::string BuildPageParam(EngineId engine, std::int32_t counter, bool first_request);
bool LineOffersNextPage(EngineId engine, std::string_view line);
bool PageLimitReached(EngineId engine, std::int32_t n);

}  // namespace veldrane
