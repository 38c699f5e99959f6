// Bytes of any kind as a WARC file: the reader must not crash, must give the same records fed
// whole as fed in pieces, and each text record's addresses must be those of the plain rules over
// its text made GBK as the program makes it, also when the text is cut at line breaks first.
#include "fuzz/fuzz_check.h"
#include "harvest/address_extractor.h"
#include "harvest/address_stream.h"
#include "harvest/page_text.h"
#include "harvest/warc_reader.h"
#include "platform/gbk.h"
#include "tests/support/extraction_model.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

using fuzz::Require;

struct Collected : veldrane::WarcRecordHandler {
    std::vector<std::string> bodies;
    std::vector<std::uint64_t> lengths;
    bool open = false;
    void OnRecordStart(const veldrane::WarcRecord& r) override {
        Require(!open, "a record began inside another");
        open = true;
        bodies.emplace_back();
        lengths.push_back(r.length);
    }
    void OnRecordBody(std::string_view piece) override {
        Require(open, "body outside a record");
        bodies.back().append(piece);
    }
    void OnRecordEnd() override {
        Require(open && bodies.back().size() == lengths.back(), "a record ended before its Content-Length");
        open = false;
    }
};

class Addresses : public veldrane::AddressSink {
public:
    void AddFoundAddress(std::string_view address) override { found.emplace_back(address); }
    std::vector<std::string> found;
};

std::vector<std::string> ModelAddresses(std::string_view page) {
    std::vector<std::string> out;
    for (model::Found& f : model::ExtractPage(page)) out.push_back(std::move(f.address));
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    Collected whole;
    veldrane::WarcReader one(whole);
    const bool whole_ok = one.Feed(bytes) && one.Finish();

    const std::size_t piece = size > 0 ? 1 + data[size - 1] % 97 : 1;
    Collected pieces;
    veldrane::WarcReader many(pieces);
    bool pieces_ok = true;
    for (std::size_t at = 0; at < size && pieces_ok; at += piece) pieces_ok = many.Feed(bytes.substr(at, piece));
    pieces_ok = pieces_ok && many.Finish();
    Require(whole_ok == pieces_ok, "fed in pieces, the file is read otherwise");
    Require(whole.bodies == pieces.bodies, "fed in pieces, the records differ");
    if (!whole_ok) Require(one.fault().has_value() && many.fault().has_value(), "a failure without a fault");

    for (const std::string& body : whole.bodies) {
        std::string page;
        veldrane::AppendUtf8AsPageText(body, page);
        Require(page == veldrane::Utf8ToGbk(body), "UTF-8 made page text otherwise than the program does");
        Addresses direct;
        veldrane::ExtractAddresses(page, direct);
        Require(direct.found == ModelAddresses(page), "the text's addresses differ from the plain rules");

        // As the companion reads a WET record: cut at line breaks before it is made GBK.
        Addresses cut;
        veldrane::LineCutter cutter(4 * veldrane::kPageLineCut + 4);
        const auto extract = [&](std::string_view lines, bool) {
            std::string gbk;
            veldrane::AppendUtf8AsPageText(lines, gbk);
            veldrane::ExtractAddresses(gbk, cut);
        };
        for (std::size_t at = 0; at < body.size(); at += piece)
            cutter.Feed(std::string_view(body).substr(at, piece), extract);
        cutter.Finish(extract);
        Require(cut.found == direct.found, "the record's text cut at line breaks gives other addresses");

        std::string html;
        veldrane::AppendHtmlAsPageText(body, "", html);
    }
    return 0;
}
