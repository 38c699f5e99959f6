// What the loopback fake engine serves: result pages generated from the keyword and
// page counter of a real result-page address, so a test can compute what a run sees.
#pragma once

#include "search/engine_catalogue.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veldrane::fake_engine {

struct ResultPageRequest {
    const SearchEngine* engine;  // a row of the catalogue the address was read with
    std::string keyword;         // GBK, decoded from the address
    int counter;                 // page counter the run built the address from
};

// Recognises "http://<search host><result path>?<keyword prefix>...<page prefix><value>..."
// of any row of `catalogue`; nullopt for every other address.
std::optional<ResultPageRequest> ParseResultPageUrl(const EngineCatalogue& catalogue, std::string_view url);

// The addresses on one page: `count` of them, fixed by keyword and counter alone.
std::vector<std::string> PageAddresses(std::string_view keyword, int counter, int count);

// A pager line that the engine's next-page test accepts (GBK).
std::string NextPageLine(const SearchEngine& engine);

struct PageShape {
    int pages = 3;      // pages with counter 0 .. pages-2 offer a next page; later ones do not
    int addresses = 3;  // addresses per page
};

// The whole page as GBK HTML (charset=gb2312), with a line "客服 热线 ?" written with a
// no-break space and an emoji. `truncated` gives only its first part, up to and
// including the addresses, as a page still loading shows.
std::string ResultPageHtml(const ResultPageRequest& request, const PageShape& shape, bool truncated = false);

// The same addresses as plain text lines.
std::string ResultPagePlainText(const ResultPageRequest& request, const PageShape& shape);

}  // namespace veldrane::fake_engine
