// The ten search engines: how a keyword line becomes a result-page address,
// which page text shows a further page, and how far a keyword is followed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veldrane {

// Lookup order of FindEngine.
enum class EngineId { Sogou, YahooChina, Baidu, GoogleHongKong, Gougou, Soso, Youdao, LiveSearch, Zhongsou, Search114 };

enum class KeywordEncoding { FormEncoded, Verbatim, Utf8Percent };
enum class PageValueRule { Counter, TenTimes, TenTimesPlusOne };
enum class PagerCheck { None, Sogou, YahooChina, Baidu };

struct SearchEngine {
    EngineId id;
    std::string name;            // for people only
    std::string selector_key;    // "http://" + home host
    bool listed;
    std::string search_host;
    std::string result_path;
    std::string keyword_prefix;
    std::string page_prefix;
    KeywordEncoding encoding;
    int first_page_index;
    PageValueRule page_value_rule;
    std::string first_suffix;
    std::string later_suffix;
    std::string next_marker;     // GBK
    PagerCheck pager_check;
    int limit_scale;
    int page_limit;
    // Texts of the engine's verification page, as it answers queries it takes for a robot (GBK).
    std::vector<std::string> block_markers;
};

// All ten rows in EngineId order.
const std::vector<SearchEngine>& EngineCatalogue();
const SearchEngine& Engine(EngineId id);
// Verification texts that any engine may show, beside each row's own (GBK).
const std::vector<std::string>& CommonBlockMarkers();

// The drop-down entries of the engine selector: Baidu, Google (Hong Kong), Yahoo China, Soso.
std::vector<std::string> ListedSelectorKeys();
// Baidu's key: the selector's text when no settings file says otherwise.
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
