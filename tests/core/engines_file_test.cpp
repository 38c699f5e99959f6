// The engines file: rows changed, added and removed; faulty sections left out with
// their line named, sound ones used; no file leaves the built-in rows.
#include "search/engines_file.h"
#include "platform/gbk.h"
#include "search/engine_catalogue.h"
#include "search/engines_file_messages.h"
#include "support/scratch_folder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>

namespace veldrane {
namespace {

using E = EngineId;
using F = EnginesFault;

// The rows that the texts below are read against. A section with the name of one of them changes
// that row; a section with a new name adds one.
const std::vector<SearchEngine>& BuiltInRows() { return EngineCatalogue::BuiltIn().Rows(); }

// Lets the tests hold legible UTF-8. The reader takes a text without the UTF-8 mark as GBK, hence
// the conversion, which leaves the line numbers as they are.
EngineRowsRead Read(const std::string& utf8_text) { return ReadEnginesText(Utf8ToGbk(utf8_text), BuiltInRows()); }

// The pointer goes into `rows` and is valid only as long as they are; nullptr when no row has the
// name. Names are GBK, so a Chinese one has to be passed through G().
const SearchEngine* RowNamed(const std::vector<SearchEngine>& rows, const std::string& name) {
    for (const SearchEngine& row : rows)
        if (row.name == name) return &row;
    return nullptr;
}

// Puts each problem on a line of its own as "line: text", in UTF-8, so that a failed check prints
// something legible.
std::string Problems(const EngineRowsRead& read) {
    std::string out;
    for (const auto& p : read.problems) out += std::to_string(p.line) + ": " + GbkToUtf8(EnginesProblemText(p)) + "\n";
    return out;
}

// The error box's text for the file's fault, "" when it had none.
std::string FaultText(const EnginesFileRead& read) {
    return read.fault ? GbkToUtf8(EnginesFileFaultText(*read.fault)) : std::string();
}

// Gives each test a scratch folder of its own, so an engines file written by one test is not seen
// by the next.
class EnginesFile : public ::testing::Test {
protected:
    // The catalogue of an engines file holding `text`; the file must be sound.
    EngineCatalogue Catalogue(const std::string& text) {
        // The text is written as given, so anything beyond ASCII must already be GBK.
        folder.Write(kEnginesFileName, text);
        EnginesFileRead read = ReadEnginesFile(folder.Path(kEnginesFileName));
        // EXPECT, because ASSERT can only be used in functions that return void. A faulty file is
        // reported, and the test goes on with the catalogue that was read.
        EXPECT_EQ(FaultText(read), "");
        return std::move(read.catalogue);
    }
    testing::ScratchFolder folder;
};

// A complete section for an engine that is not built in, kept in UTF-8. Besides the keys a new row
// must have, it sets a page value rule, an encoding and a pager rule, so that the tests can see
// these followed. It ends with a newline, so further sections can be appended.
const char kBing[] =
    "[Bing]\n"
    "home = cn.bing.com\n"
    "path = /search\n"
    "keyword_prefix = q=\n"
    "page_prefix = &first=\n"
    "page_value = ten-times-plus-one\n"
    "encoding = utf8-percent\n"
    "later_suffix = &FORM=PERE\n"
    "next_marker = 下一页\n"
    "next_page_rule = baidu\n"
    "page_limit = 20\n"
    "block_marker = 验证码\n";

// An absent engines file is no fault: the result has the ten built-in rows with their keys, listed
// entries and default.
TEST_F(EnginesFile, NoFileGivesTheBuiltInRows) {
    const EnginesFileRead read = ReadEnginesFile(folder.Path(kEnginesFileName));
    EXPECT_FALSE(read.fault);
    ASSERT_EQ(read.catalogue.Rows().size(), 10u);
    for (std::size_t i = 0; i < 10; ++i)
        EXPECT_EQ(read.catalogue.Rows()[i].selector_key, EngineCatalogue::BuiltIn().Rows()[i].selector_key);
    EXPECT_EQ(read.catalogue.ListedSelectorKeys(),
              (std::vector<std::string>{"http://www.baidu.com", "http://www.google.com.hk", "http://www.yahoo.cn",
                                        "http://www.soso.com"}));
    EXPECT_EQ(read.catalogue.DefaultSelectorKey(), "http://www.baidu.com");
}

TEST_F(EnginesFile, ChangedHostMovesTheKeyAndTheAddresses) {
    const EngineCatalogue catalogue =
        Catalogue("# Baidu moved\r\n[Baidu]\r\nhome = www.baidu.cn\r\nsearch_host = s.baidu.cn:8080\r\n");
    const SearchEngine* baidu = catalogue.Find("http://www.baidu.cn");
    ASSERT_NE(baidu, nullptr);
    EXPECT_EQ(baidu->id, E::Baidu);
    EXPECT_EQ(catalogue.Find("http://www.baidu.com"), nullptr);
    EXPECT_EQ(BuildUrlBase(*baidu, "k"), "http://s.baidu.cn:8080/baidu?lm=0&si=&rn=10&ie=gb2312&ct=0&word=k&pn=");
    EXPECT_EQ(BuildPageParam(*baidu, 1, true), "10&cl=3");
    EXPECT_EQ(catalogue.ListedSelectorKeys().front(), "http://www.baidu.cn");
    EXPECT_EQ(catalogue.DefaultSelectorKey(), "http://www.baidu.cn");
    // The other rows are as built in, and the built-in catalogue is as it was.
    ASSERT_NE(catalogue.Find("http://www.sogou.com"), nullptr);
    EXPECT_EQ(catalogue.Find("http://www.sogou.com")->id, E::Sogou);
    EXPECT_EQ(EngineCatalogue::BuiltIn().Find("http://www.baidu.com")->id, E::Baidu);
}

// The new row takes the first id after the built-in ones and comes last among the listed keys. Its
// rules in numbers: counter 2 gives 2 * 10 + 1 = 21, and with a page_limit of 20 counter 19 still
// passes and 20 does not.
TEST_F(EnginesFile, AddedRowIsFoundListedLastAndFollowsItsRules) {
    const EngineCatalogue catalogue = Catalogue(Utf8ToGbk(kBing));
    ASSERT_EQ(catalogue.Rows().size(), 11u);
    const SearchEngine* bing = catalogue.Find("http://cn.bing.com");
    ASSERT_NE(bing, nullptr);
    EXPECT_EQ(static_cast<int>(bing->id), kBuiltInEngineCount);
    EXPECT_EQ(catalogue.ListedSelectorKeys(),
              (std::vector<std::string>{"http://www.baidu.com", "http://www.google.com.hk", "http://www.yahoo.cn",
                                        "http://www.soso.com", "http://cn.bing.com"}));
    EXPECT_EQ(BuildUrlBase(*bing, EncodeKeyword(*bing, G(" 广州 "))),
              "http://cn.bing.com/search?q=%E5%B9%BF%E5%B7%9E&first=");
    // The section gives no first_suffix, so the first request ends right after the page value.
    EXPECT_EQ(BuildPageParam(*bing, 0, true), "1");
    EXPECT_EQ(BuildPageParam(*bing, 2, false), "21&FORM=PERE");
    EXPECT_TRUE(LineOffersNextPage(*bing, G("<上一页 1 2 下一页>")));
    EXPECT_FALSE(LineOffersNextPage(*bing, G(" <上一页 1 2 下一页>")));  // the Baidu rule does not trim
    EXPECT_FALSE(PageLimitReached(*bing, 19));
    EXPECT_TRUE(PageLimitReached(*bing, 20));
    EXPECT_EQ(catalogue.Row(bing->id).block_markers, std::vector<std::string>{G("验证码")});
}

// "remove" takes the row out, while "listed = no" only takes its key off the list: ten rows become
// nine, and four listed keys become three. The remaining rows keep their ids although the gap has
// closed, so Row still finds Zhongsou by its id.
TEST_F(EnginesFile, RemovedRowIsNoLongerFound) {
    const EngineCatalogue catalogue = Catalogue("[Gougou]\nremove = yes\n[Soso]\nlisted = no\n");
    EXPECT_EQ(catalogue.Rows().size(), 9u);
    EXPECT_EQ(catalogue.Find("http://www.gougou.com"), nullptr);
    ASSERT_NE(catalogue.Find("http://www.soso.com"), nullptr);  // unlisted, still typed in
    EXPECT_EQ(catalogue.Find("http://www.soso.com")->id, E::Soso);
    EXPECT_EQ(catalogue.ListedSelectorKeys().size(), 3u);
    EXPECT_EQ(catalogue.Row(E::Zhongsou).name, "Zhongsou");
    EXPECT_THROW(catalogue.Row(E::Gougou), std::out_of_range);
}

// The worked example of docs/engines.md gives the address it is read from.
TEST_F(EnginesFile, DocumentedBaiduExampleBuildsItsPublicAddress) {
    // The quoted empty suffixes take away the built-in "&cl=3". No encoding is given, so Baidu's
    // form encoding stays and the blank becomes "+"; counter 1 gives pn=10.
    const EngineCatalogue catalogue = Catalogue(
        "[Baidu]\npath = /s\nkeyword_prefix = ie=gb2312&wd=\npage_prefix = &pn=\npage_value = ten-times\n"
        "first_suffix = \"\"\nlater_suffix = \"\"\n");
    const SearchEngine& baidu = catalogue.Row(E::Baidu);
    EXPECT_EQ(BuildUrlBase(baidu, EncodeKeyword(baidu, G("广州 旅行社"))) + BuildPageParam(baidu, 1, false),
              "http://www.baidu.com/s?ie=gb2312&wd=%B9%E3%D6%DD+%C2%C3%D0%D0%C9%E7&pn=10");
}

// Sets the keys of one built-in row and checks each field they end up in. Quotes keep a blank at
// the end of a value, as in the next_marker, and do not become part of it. The two block_marker
// lines are both kept, in file order, whereas a second "path" would be a fault.
TEST(EnginesText, EveryKeyOfARowCanBeSet) {
    const EngineRowsRead read = Read(
        "[Youdao]\n"
        "home = www.youdao.com:81\n"
        "search_host = so.youdao.com\n"
        "path = /s\n"
        "keyword_prefix = query=\n"
        "page_prefix = \"&p=\"\n"
        "encoding = form\n"
        "first_page = 1\n"
        "page_value = counter\n"
        "first_suffix = &a=1\n"
        "later_suffix = &a=2\n"
        "next_marker = \"] 下一页 \"\n"
        "next_page_rule = yahoo-china\n"
        "limit_scale = 10\n"
        "page_limit = 500\n"
        "block_marker = 访问过于频繁\n"
        "block_marker = 验证\n"
        "verify_host = Check.Youdao.com:8443/robot\n"
        "listed = yes\n"
        "proxy = SOCKS5://u:p@127.0.0.1:1080\n");
    // Stops here if the section was refused: the row would then still have its built-in values,
    // and the checks below would fail without saying why.
    ASSERT_TRUE(read.problems.empty()) << Problems(read);
    const SearchEngine& row = *RowNamed(read.rows, "Youdao");
    EXPECT_EQ(row.id, E::Youdao);
    EXPECT_EQ(row.selector_key, "http://www.youdao.com:81");
    EXPECT_EQ(row.search_host, "so.youdao.com");
    EXPECT_EQ(row.result_path, "/s");
    EXPECT_EQ(row.keyword_prefix, "query=");
    EXPECT_EQ(row.page_prefix, "&p=");
    EXPECT_EQ(row.encoding, KeywordEncoding::FormEncoded);
    EXPECT_EQ(row.first_page_index, 1);
    EXPECT_EQ(row.page_value_rule, PageValueRule::Counter);
    EXPECT_EQ(row.first_suffix, "&a=1");
    EXPECT_EQ(row.later_suffix, "&a=2");
    EXPECT_EQ(row.next_marker, G("] 下一页 "));
    EXPECT_EQ(row.pager_check, PagerCheck::YahooChina);
    EXPECT_EQ(row.limit_scale, 10);
    EXPECT_EQ(row.page_limit, 500);
    EXPECT_EQ(row.block_markers, (std::vector<std::string>{G("访问过于频繁"), G("验证")}));
    EXPECT_EQ(row.verify_host, "Check.Youdao.com:8443/robot");
    EXPECT_TRUE(row.listed);
    // The scheme is written in capitals in the text and stored in small letters; verify_host above
    // keeps its case.
    EXPECT_EQ(row.proxy, (ProxyRoute{ProxyMode::Url, "socks5://u:p@127.0.0.1:1080"}));
    EXPECT_FALSE(RowNamed(read.rows, "Baidu")->proxy) << "no proxy of its own: the program's";
}

// Ten built-in rows take the indexes 0 to 9, so Bing is at 10 and the second section at 11, with
// ids to match. Neither section gives a search_host, so the home serves as one. An empty
// next_marker is accepted, as long as the key is there.
TEST(EnginesText, AddedRowsTakeIdsInFileOrderAndTheirHomeAsSearchHost) {
    const EngineRowsRead read = Read(std::string(kBing) +
                                     "[新引擎]\nhome = so.example.cn\npath = /s\nkeyword_prefix = wd=\n"
                                     "page_prefix = &pn=\nnext_marker =\npage_limit = 1\nlisted = no\n");
    ASSERT_TRUE(read.problems.empty()) << Problems(read);
    ASSERT_EQ(read.rows.size(), 12u);
    EXPECT_EQ(read.rows[10].name, "Bing");
    EXPECT_EQ(static_cast<int>(read.rows[11].id), 11);
    EXPECT_EQ(read.rows[11].name, G("新引擎"));
    EXPECT_EQ(read.rows[11].search_host, "so.example.cn");
    EXPECT_FALSE(read.rows[11].listed);
    EXPECT_EQ(read.rows[10].search_host, "cn.bing.com");
}

// UTF-8 without the mark is refused even where its bytes would pass for other GBK text
// ("百度安全验证" does); marked UTF-8 is read unless a line has no faithful GBK form.
TEST(EnginesText, UnmarkedUtf8IsRefusedAndMarkedUtf8IsReadFaithfully) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<int> lines;
        std::string next_marker;  // Baidu's afterwards
    } const cases[] = {
        {"unmarked, no GBK", "[Baidu]\nnext_marker = 下一頁\n", {2}, G("下一页>")},
        {"unmarked, passes for GBK", "[Baidu]\nnext_marker = 百度安全验证\n", {2}, G("下一页>")},
        {"unmarked, in the section name", "[Baidu]\nnext_marker = a\n[百度]\npath = /x\n", {3}, "a"},
        {"marked", "\xEF\xBB\xBF[Baidu]\nnext_marker = 下一頁\n", {}, Utf8ToGbk("下一頁")},
        {"marked, no GBK form", "\xEF\xBB\xBF[Baidu]\nnext_marker = 下一页😀\n", {2}, G("下一页>")},
        {"marked, invalid UTF-8", "\xEF\xBB\xBF[Baidu]\nnext_marker = \xE4\xB8\n", {2}, G("下一页>")},
        {"GBK, a section name that is not",
         "[Baidu]\nnext_marker = " + G("下页") + "\n[Ba\x81 ]\npath = /x\n",
         {3},
         G("下页")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const EngineRowsRead read = ReadEnginesText(c.text, BuiltInRows());
        std::vector<int> lines;
        for (const auto& p : read.problems) lines.push_back(p.line);
        EXPECT_EQ(lines, c.lines) << Problems(read);
        ASSERT_NE(RowNamed(read.rows, "Baidu"), nullptr);
        EXPECT_EQ(RowNamed(read.rows, "Baidu")->next_marker, c.next_marker);
        // The "path = /x" under a refused section name must not slip into the section before it,
        // so Baidu's path has to be the built-in one.
        EXPECT_EQ(RowNamed(read.rows, "Baidu")->result_path, BuiltInEngine(E::Baidu).result_path);
    }
}

// Each faulty file: the lines named, and the sound [Sogou] section after the fault still used.
TEST(EnginesText, FaultySectionsAreLeftOutWithTheirLinesAndTheRestIsUsed) {
    struct Case {
        const char* text;
        std::vector<int> lines;
        EnginesFault first;  // why the first line named is
    } cases[] = {
        {"[Baidu]\nhots = x\n", {2}, F::UnknownKey},
        {"[Baidu]\nhome\n", {2}, F::NoEquals},
        {"home = x\n[Baidu]\n", {1}, F::BeforeSections},
        {"[Baidu\nhome = x\n", {1}, F::SectionName},
        {"[]\n", {1}, F::SectionName},
        {"[Baidu]\nhome = www baidu com\n", {2}, F::NotHost},
        {"[Baidu]\nhome =\n", {2}, F::NotHost},
        {"[Baidu]\npath = baidu\n", {2}, F::NotPath},
        {"[Baidu]\npath = /b?x=1\n", {2}, F::NotPath},
        {"[Baidu]\nkeyword_prefix = a b\n", {2}, F::UrlPartBytes},
        {"[Baidu]\nfirst_suffix = &x#y\n", {2}, F::UrlPartBytes},
        {"[Baidu]\nencoding = gbk\n", {2}, F::NotAChoice},
        {"[Baidu]\npage_value = double\n", {2}, F::NotAChoice},
        {"[Baidu]\nnext_page_rule = google\n", {2}, F::NotAChoice},
        {"[Baidu]\nfirst_page = 2\n", {2}, F::OutOfRange},
        {"[Baidu]\nlimit_scale = 0\n", {2}, F::OutOfRange},
        {"[Baidu]\npage_limit = 100001\n", {2}, F::OutOfRange},
        {"[Baidu]\npage_limit = ten\n", {2}, F::OutOfRange},
        {"[Baidu]\nblock_marker =\n", {2}, F::Empty},
        {"[Baidu]\nverify_host = wappass baidu com\n", {2}, F::NotVerifyHost},
        {"[Baidu]\nverify_host = wappass.baidu.com/a?b\n", {2}, F::NotVerifyHost},
        {"[Baidu]\nverify_host = wappass.baidu.com/a b\n", {2}, F::NotVerifyHost},
        {"[Baidu]\nlisted = 1\n", {2}, F::NotAChoice},
        {"[Baidu]\nproxy = ftp://127.0.0.1:21\n", {2}, F::BadProxy},
        {"[Baidu]\nproxy = http://127.0.0.1\n", {2}, F::BadProxy},
        {"[Baidu]\npath = /a\npath = /b\n", {3}, F::RepeatedKey},
        {"[Baidu]\nhome = www.soso.com\n", {1}, F::AddressTaken},
        {"[Baidu]\n[Baidu]\npath = /b\n", {2}, F::RepeatedSection},
        {"[Baidu]\nremove = yes\npath = /a\n", {1}, F::RemoveNotAlone},
        {"[Baidu]\nremove = no\n", {1}, F::RemoveNotAlone},
        {"[Bing]\nremove = yes\n", {1}, F::NothingToRemove},
        {"[Bing]\nhome = cn.bing.com\npath = /search\n", {1, 1, 1, 1}, F::MissingKey},
        {"[Baidu]\nhots = x\nencoding = gbk\n", {2, 3}, F::UnknownKey},
    };
    for (const Case& c : cases) {
        // The same sound section follows each text, so its changed home shows that the reader
        // picks up again at the next header.
        const EngineRowsRead read = Read(std::string(c.text) + "[Sogou]\nhome = www.sogou.cn\n");
        std::vector<int> lines;
        for (const auto& p : read.problems) lines.push_back(p.line);
        EXPECT_EQ(lines, c.lines) << c.text << Problems(read);
        ASSERT_FALSE(read.problems.empty()) << c.text;
        EXPECT_EQ(read.problems.front().fault, c.first) << c.text << Problems(read);
        // An ASSERT, since the pointer is looked up again and dereferenced below. A faulty Baidu
        // section must leave the row in place.
        ASSERT_NE(RowNamed(read.rows, "Baidu"), nullptr) << c.text;
        const SearchEngine& built_in = BuiltInEngine(E::Baidu);
        const SearchEngine& baidu = *RowNamed(read.rows, "Baidu");
        // A section is applied whole or not at all: with "path = /a" followed by a second path,
        // not even the first one, sound by itself, may reach the row.
        EXPECT_EQ(baidu.selector_key, built_in.selector_key) << c.text;
        EXPECT_EQ(baidu.result_path, built_in.result_path) << c.text;
        EXPECT_EQ(baidu.encoding, built_in.encoding) << c.text;
        EXPECT_EQ(RowNamed(read.rows, "Bing"), nullptr) << c.text;
        EXPECT_EQ(RowNamed(read.rows, "Sogou")->selector_key, "http://www.sogou.cn") << c.text;
    }
}

TEST_F(EnginesFile, FaultyFileTextNamesTheFileAndEachLine) {
    // The faulty section comes first and the sound [Bing] after it, so the result has both a fault
    // to tell and a catalogue with the new row in it.
    const std::string path =
        folder.Write(kEnginesFileName, Utf8ToGbk("[Baidu]\nencoding = gbk\n\n" + std::string(kBing)));
    const EnginesFileRead read = ReadEnginesFile(path);
    const std::string text = FaultText(read);
    EXPECT_NE(text.find(path), std::string::npos) << text;
    EXPECT_NE(text.find("第 2 行：“encoding”须是以下之一：form、verbatim、utf8-percent"), std::string::npos) << text;
    EXPECT_NE(read.catalogue.Find("http://cn.bing.com"), nullptr);
    // Both the refused "gbk" and a reset to some other encoding would show here: the row must keep
    // its own form encoding.
    EXPECT_EQ(read.catalogue.Row(E::Baidu).encoding, KeywordEncoding::FormEncoded);
    EXPECT_EQ(read.catalogue.Find("http://www.baidu.com")->id, E::Baidu);
}

// A comment line, then a section removing Gougou: `bytes` in all.
std::string FileOfSize(std::size_t bytes) {
    // The filler is `bytes` less the section and the leading "#". The subtraction is unsigned, so
    // `bytes` must be larger than the section, or it wraps round to a huge length. With the
    // section at the very end, Gougou is gone only if the text was read to its last line; that is
    // why the file at the bound must give nine rows.
    const std::string section = "\n[Gougou]\nremove = yes\n";
    return "#" + std::string(bytes - section.size() - 1, '#') + section;
}

// Here the file as a whole is refused, which is told through `unread` and not through problems
// with line numbers. The ten rows show that nothing of the file was applied: the oversized one
// would have removed Gougou.
TEST_F(EnginesFile, UnreadableOrTooLargeFileGivesTheBuiltInRowsAndSaysWhy) {
    struct Case {
        const char* name;
        std::function<void(const std::string& path)> make;
        FileRefusal refusal;
        const char* reason;  // the whole text after the file's name
    } cases[] = {
        // A folder or FIFO in the file's place cannot be read, whoever runs the test.
        {"a folder", [](const std::string& path) { std::filesystem::create_directory(path); }, FileRefusal::NotRegular,
         "无法读取，只用内置的引擎：这是一个文件夹，不是文件"},
        {"a FIFO", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0); }, FileRefusal::NotRegular,
         "无法读取，只用内置的引擎：不是普通文件（是管道、设备或类似的东西）"},
        {"one byte over the bound",
         [](const std::string& path) { std::ofstream(path) << FileOfSize(kMaxEnginesFileBytes + 1); },
         FileRefusal::TooLarge, "大于 1 MiB，未读取，只用内置的引擎"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, since both mkfifo and the folder need a path where nothing
        // stands yet.
        testing::ScratchFolder scratch;
        const std::string path = scratch.Path(kEnginesFileName);
        c.make(path);
        const EnginesFileRead read = ReadEnginesFile(path);
        // Both ASSERTs guard the dereferences that follow: first the fault, then its `unread`.
        ASSERT_TRUE(read.fault);
        ASSERT_TRUE(read.fault->unread);
        EXPECT_EQ(read.fault->unread->refusal, c.refusal);
        EXPECT_TRUE(read.fault->problems.empty());
        EXPECT_EQ(FaultText(read), "引擎文件“" + path + "”" + c.reason);
        EXPECT_EQ(read.catalogue.Rows().size(), 10u);
    }
    // At the bound itself the file is read.
    EXPECT_EQ(Catalogue(FileOfSize(kMaxEnginesFileBytes)).Rows().size(), 9u);
}

// Many sections: every one is applied, the last of equal names is named as repeated, and
// reading takes time in step with the text (a timing figure is in bench/engines_file_bench).
TEST(EnginesText, TwoHundredThousandSectionsAreReadWhole) {
    // Large enough that a search through all earlier sections for each new name or address would
    // make the test very slow.
    constexpr int kSections = 200000;
    std::string text;
    for (int i = 0; i < kSections; ++i) {
        const std::string n = std::to_string(i);
        text += "[E" + n + "]\nhome = e" + n + ".example\npath = /s\nkeyword_prefix = q=\npage_prefix = &p=\n" +
                "next_marker = next\npage_limit = 5\n";
    }
    // Two faults behind the bulk: a name used long before, and a home that belongs to another
    // added row. Finding them needs the names and addresses of all the sections read so far.
    text += "[E7]\npath = /again\n[Baidu]\nhome = e9.example\n";
    const EngineRowsRead read = ReadEnginesText(text, BuiltInRows());
    ASSERT_EQ(read.rows.size(), static_cast<std::size_t>(10 + kSections));
    EXPECT_EQ(read.rows.back().name, "E199999");
    EXPECT_EQ(read.rows.back().selector_key, "http://e199999.example");
    // The added ids begin at 10, so the last of the 200000 is 200009.
    EXPECT_EQ(static_cast<int>(read.rows.back().id), kBuiltInEngineCount + kSections - 1);
    ASSERT_EQ(read.problems.size(), 2u) << Problems(read);
    EXPECT_EQ(read.problems[0].line, kSections * 7 + 1);  // [E7] again
    EXPECT_NE(GbkToUtf8(EnginesProblemText(read.problems[0])).find("已在第 50 行出现"), std::string::npos)
        << Problems(read);
    // The second [E7] takes two lines, which puts the [Baidu] header on the third line after the
    // bulk. An address that is taken is named by the header, not by the "home" line.
    EXPECT_EQ(read.problems[1].line, kSections * 7 + 3);  // Baidu onto E9's address
    EXPECT_NE(GbkToUtf8(EnginesProblemText(read.problems[1])).find("已属于引擎“E9”"), std::string::npos)
        << Problems(read);
}

}  // namespace
}  // namespace veldrane
