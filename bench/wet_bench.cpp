// Writes a WET-like file for the WARC benchmark: page text in conversion records, one gzip member
// per record, as web crawls ship them.
//
//   wet_bench --write OUT --from TEXT [--mb N]
//
// The records' text comes from TEXT (GBK page text, such as extractor_bench writes), made UTF-8
// and cut at line breaks into pages of 2 to 40 KiB, taken over and over until the records hold
// N MiB of text (default 1024). Prints "records R", "text_bytes B" and "file_bytes F".
#include "platform/file_io.h"
#include "platform/gbk.h"

#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

namespace {

void AppendGzipMember(const std::string& bytes, std::string& out) {
    z_stream z{};
    deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    const std::size_t at = out.size();
    out.resize(at + deflateBound(&z, bytes.size()) + 64);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = static_cast<uInt>(bytes.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data() + at);
    z.avail_out = static_cast<uInt>(out.size() - at);
    deflate(&z, Z_FINISH);
    out.resize(at + z.total_out);
    deflateEnd(&z);
}

}  // namespace

int main(int argc, char** argv) {
    std::string out_path, from;
    std::size_t mb = 1024;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--write" && i + 1 < argc) out_path = argv[++i];
        else if (a == "--from" && i + 1 < argc) from = argv[++i];
        else if (a == "--mb" && i + 1 < argc) mb = std::strtoul(argv[++i], nullptr, 10);
    }
    std::string gbk;
    if (out_path.empty() || from.empty() || !veldrane::ReadFileBytes(from, &gbk)) {
        std::fprintf(stderr, "usage: wet_bench --write OUT --from TEXT [--mb N]\n");
        return 2;
    }
    const std::string text = veldrane::GbkToUtf8(gbk);
    std::FILE* out = std::fopen(out_path.c_str(), "wb");
    if (!out) return 1;
    std::mt19937 random(20);
    std::size_t records = 0, text_bytes = 0, file_bytes = 0, at = 0;
    std::string member;
    while (text_bytes < (mb << 20)) {
        const std::size_t want = 2048 + random() % (38 * 1024);
        if (at + want >= text.size()) at = 0;
        std::size_t end = text.find('\n', at + want);
        if (end == std::string::npos) end = text.size();
        const std::string page = text.substr(at, end + 1 - at);
        at = end + 1;
        const std::string record =
            "WARC/1.0\r\nWARC-Type: conversion\r\nWARC-Target-URI: http://site" + std::to_string(random() % 100000) +
            ".example.cn/page/" + std::to_string(records) +
            "\r\nWARC-Date: 2026-12-01T00:00:00Z\r\nWARC-Record-ID: <urn:uuid:" + std::to_string(random()) +
            ">\r\nWARC-Identified-Content-Language: zho,eng\r\n"
            "Content-Type: text/plain\r\nContent-Length: " +
            std::to_string(page.size()) + "\r\n\r\n" + page + "\r\n\r\n";
        member.clear();
        AppendGzipMember(record, member);
        if (std::fwrite(member.data(), 1, member.size(), out) != member.size()) return 1;
        ++records;
        text_bytes += page.size();
        file_bytes += member.size();
    }
    if (std::fclose(out) != 0) return 1;
    std::printf("records %zu\ntext_bytes %zu\nfile_bytes %zu\n", records, text_bytes, file_bytes);
    return 0;
}
