/*
 * Builds scripts and pages as plain strings, and gzip bodies that unpack to far more than is sent.
 * HoldingScript adds a signal before a hold, Reporting gives a script a way to send back what it
 * managed, and WithScript puts a script into a page. Fixed texts are function-local statics, built
 * on first use and returned by reference for the life of the program. Filler and GzipWithFiller
 * keep one result per size, each behind its own mutex, so threads can share them.
 */
#include "fake_engine/hostile_pages.h"

#include "platform/gbk.h"

#include <zlib.h>

#include <map>
#include <memory>
#include <mutex>
#include <string_view>

namespace veldrane::fake_engine {
namespace {

// The synchronous request tells the engine the script is about to hold the page, so a test
// can read the page knowing it is held (a hidden view's timers may fire late).
std::string HoldingScript(const std::string& hold) {
    // The zero timeout lets the load event finish before the hold begins, and the catch keeps a
    // failed request from cancelling the hold.
    return std::string(
               "window.addEventListener('load',function(){setTimeout(function(){"
               "var x=new XMLHttpRequest();x.open('GET','") +
           kHoldStartedPath + "',false);try{x.send();}catch(e){}" + hold + "},0);});";
}

// Defines report(query): tells the engine what the page could do, without waiting.
std::string Reporting(const std::string& script) {
    return std::string("(function(){function report(q){var x=new XMLHttpRequest();x.open('GET','") + kReportPath +
           "?'+q,true);x.send();}" + script + "})();";
}

const std::string& FillerLine() {
    static const std::string line = "<p>" + G("填充文字，没有地址。") + std::string(60, 'x') + "</p>\n";
    return line;
}

struct DeflatedFiller {
    std::string deflated;  // raw deflate blocks ending in a full flush
    uLong crc = crc32(0, nullptr, 0);
    std::size_t size = 0;
};

// Raw deflate of `data`; a full flush ends all but the last part, so parts made apart
// join into one stream, as parallel compressors do.
std::string RawDeflate(std::string_view data, bool last) {
    z_stream z{};
    // Negative window bits ask for raw deflate without header or checksum, since GzipWithFiller
    // writes its own around the joined parts.
    deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    // The whole part goes through a single deflate call, so the buffer must hold the worst case,
    // flush included.
    std::string out(deflateBound(&z, data.size()) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, last ? Z_FINISH : Z_FULL_FLUSH);
    out.resize(out.size() - z.avail_out);
    deflateEnd(&z);
    return out;
}

// The filler is fed line by line, never held whole.
DeflatedFiller DeflateFiller(std::size_t bytes) {
    DeflatedFiller filler;
    z_stream z{};
    deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    char buffer[1 << 16];
    auto drain = [&](int flush) {
        do {
            // A full output buffer means deflate may have more to give, so it is called again
            // until it leaves space.
            z.next_out = reinterpret_cast<Bytef*>(buffer);
            z.avail_out = sizeof buffer;
            deflate(&z, flush);
            filler.deflated.append(buffer, sizeof buffer - z.avail_out);
        } while (z.avail_out == 0);
    };
    const std::string& line = FillerLine();
    while (filler.size < bytes) {
        // The last line is cut to reach exactly `bytes`: with 100-byte lines and 250 bytes wanted,
        // n is 100, 100, then 50.
        const std::size_t n = std::min(line.size(), bytes - filler.size);
        filler.crc = crc32(filler.crc, reinterpret_cast<const Bytef*>(line.data()), static_cast<uInt>(n));
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(line.data()));
        z.avail_in = static_cast<uInt>(n);
        drain(Z_NO_FLUSH);
        filler.size += n;
    }
    // Ends on a byte boundary without marking a final block, so the tail's blocks can follow.
    drain(Z_FULL_FLUSH);
    deflateEnd(&z);
    return filler;
}

void AppendLittleEndian32(std::string& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

uLong Crc(std::string_view data) {
    return crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()));
}

}  // namespace

// The last closing body tag is the one used, so the script runs after the content before it is
// parsed. Without such a tag it goes at the end.
std::string WithScript(std::string html, const std::string& script) {
    const std::size_t end = html.rfind("</body>");
    html.insert(end == std::string::npos ? html.size() : end, "<script>" + script + "</script>\n");
    return html;
}

const std::string& EndlessScript() {
    static const std::string script = HoldingScript("for(;;);");
    return script;
}

const std::string& SlowScript() {
    static const std::string script = HoldingScript("var t=Date.now();while(Date.now()-t<4000);");
    return script;
}

const std::string& DialogScript() {
    static const std::string script =
        "alert('alert');confirm('confirm');prompt('prompt','');"
        "window.addEventListener('beforeunload',function(e){e.preventDefault();e.returnValue='leave?';});";
    return script;
}

// The page makes the file itself from a Blob, and a scripted click starts the download.
// `file_name` goes into a single-quoted JavaScript string as it stands, so it must hold no quote
// or backslash.
std::string ScriptDownload(const char* file_name) {
    return std::string(
               "window.addEventListener('load',function(){var a=document.createElement('a');"
               "a.href=URL.createObjectURL(new Blob([") +
           "'[Desktop Entry]\\nType=Application\\nName=x\\nExec=true\\n'" +
           "],{type:'application/x-desktop'}));a.download='" + file_name +
           "';document.body.appendChild(a);a.click();});";
}

const std::string& PrintScript() {
    static const std::string script = "window.print();window.addEventListener('load',function(){window.print();});";
    return script;
}

// `pending` starts at 1 for the straight-line part, and each asynchronous store adds 1 before it
// begins, so the report cannot go out early. With IndexedDB and Cache Storage but no service
// worker it reaches 3, and the third done() sends the report. Failure handlers call done() too, so
// a refused store does not hold it back. When setItem throws, the local count so far is reported
// with "-full".
const std::string& StorageScript() {
    static const std::string script =
        Reporting(std::string("var r=[],pending=1;function done(){if(--pending==0)report('storage&'+r.join('&'));}"
                              "var big=new Array(4001).join('c');"
                              "for(var i=0;i<300;i++)document.cookie='v'+i+'='+big+'; max-age=86400; path=/';"
                              "r.push('cookies='+document.cookie.length);"
                              "var n=0;try{var s=new "
                              "Array(1<<20).join('s');for(;n<20;n++)localStorage.setItem('k'+n,s);r.push('local='+n);}"
                              "catch(e){r.push('local='+n+'-full');}"
                              "r.push('idb='+(window.indexedDB?'yes':'no'),'sw='+(navigator.serviceWorker?'yes':'no'),"
                              "'caches='+(window.caches?'yes':'no'));"
                              "if(window.indexedDB){pending++;var o=indexedDB.open('veldrane',1);"
                              "o.onupgradeneeded=function(){o.result.createObjectStore('s');};"
                              "o.onsuccess=function(){var t=o.result.transaction('s','readwrite');"
                              "for(var k=0;k<64;k++)t.objectStore('s').put(new Uint8Array(1<<20),k);"
                              "t.oncomplete=function(){r.push('idbwrote');done();};t.onerror=done;};o.onerror=done;}"
                              "if(navigator.serviceWorker){pending++;navigator.serviceWorker.register('") +
                  kServiceWorkerPath +
                  "').then(function(){r.push('swregistered');done();},done);}"
                  "if(window.caches){pending++;caches.open('veldrane').then(function(c){"
                  "return c.put('/veldrane-cached',new Response(new Array(1<<20).join('z')));})"
                  ".then(function(){r.push('cached');done();},done);}"
                  "done();");
    return script;
}

const std::string& PagehideSpin() {
    static const std::string script =
        "window.addEventListener('pagehide',function(){var t=Date.now();while(Date.now()-t<60000);});";
    return script;
}

const std::string& BeforeunloadSpin() {
    static const std::string script =
        "window.addEventListener('beforeunload',function(){var t=Date.now();while(Date.now()-t<60000);});";
    return script;
}

const std::string& SelfNavigation() {
    static const std::string script = std::string(
                                          "window.addEventListener('load',function(){setTimeout(function(){"
                                          "location.replace('") +
                                      kElsewherePath + "');},100);});";
    return script;
}

const std::string& MentionResults() {
    static const std::string html = [] {
        std::string text = "<div>" + G("结果：如何识别和防御异常流量攻击 - 网络安全知识") + "</div>\n";
        for (int i = 0; i < 40; ++i)
            text += "<div>" + G("结果：网络安全入门，防火墙与入侵检测的常见问题和回答") + "</div>\n";
        return text;
    }();
    return html;
}

// The words are in the source from the start, inside the script, but become page text only when
// the timer fires; until then the div is empty.
const std::string& LateVerifyPage() {
    static const std::string page =
        "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\"></head><body>"
        "<div id=v></div><script>window.addEventListener('load',function(){setTimeout(function(){"
        "document.getElementById('v').textContent='" +
        G("百度安全验证：请完成下方验证") + "';},1500);});</script></body></html>\n";
    return page;
}

// A template's content is parsed but not shown, so until the timer fires only the verification
// text is visible. Writing it through innerHTML does not run any scripts in `result_body`.
std::string SelfClearingPage(const std::string& result_body) {
    return "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\"><title>" +
           G("百度安全验证") + "</title></head><body><h1>" + G("百度安全验证") + "</h1><p>" +
           G("请完成下方验证后继续操作") + "</p><template id=r>" + result_body +
           "</template><script>window.addEventListener('load',function(){setTimeout(function(){"
           "document.title='results';document.body.innerHTML=document.getElementById('r').innerHTML;},3000);});"
           "</script></body></html>\n";
}

// Each round asks for a 4096 * 4096 RGBA texture, 64 MiB, and keeps it and its context in `a` so
// they are not collected. The first context reports yes; a round without one reports no and ends
// the chain, so one page can send both.
const std::string& WebGlHog() {
    static const std::string script = Reporting(
        "var a=[],n=0;function f(){var c=document.createElement('canvas');c.width=c.height=4096;"
        "var g=c.getContext('webgl')||c.getContext('experimental-webgl');if(!g){report('webgl=no');return;}"
        "if(n++==0)report('webgl=yes');var t=g.createTexture();g.bindTexture(g.TEXTURE_2D,t);"
        "g.texImage2D(g.TEXTURE_2D,0,g.RGBA,4096,4096,0,g.RGBA,g.UNSIGNED_BYTE,null);"
        "g.clear(g.COLOR_BUFFER_BIT);a.push(g,t);setTimeout(f,20);}"
        "window.addEventListener('load',f);");
    return script;
}

// fill(1) writes to each byte, so the memory is really used and not just reserved, and `a` keeps
// each block of 52428800 bytes alive.
const std::string& MemoryHog() {
    static const std::string script = Reporting(
        "var a=[];window.addEventListener('load',function(){report('memory=started');"
        "setInterval(function(){var b=new Uint8Array(50<<20);b.fill(1);a.push(b);},100);});");
    return script;
}

// Starts while the page is still being parsed, without waiting for the load as HoldingScript does.
// Reading a pixel back makes each fill really happen.
const std::string& CanvasHog() {
    static const std::string script =
        std::string("var x=new XMLHttpRequest();x.open('GET','") + kHoldStartedPath +
        "',false);try{x.send();}catch(e){}"
        "var a=[];for(;;){var c=document.createElement('canvas');c.width=c.height=4096;var d=c.getContext('2d');"
        "d.fillStyle='#c00';d.fillRect(0,0,4096,4096);d.getImageData(0,0,1,1);a.push(c);}";
    return script;
}

const std::string& DeepNesting() {
    // Joining 100001 empty elements gives 100000 tags.
    static const std::string script =
        "document.write(new Array(100001).join('<div>')+'deep'+new Array(100001).join('</div>'));";
    return script;
}

// The lock is held while the text is built, so a second caller for the same size waits and shares
// it. Entries are never replaced, so returned references stay valid.
const std::string& Filler(std::size_t bytes) {
    static std::mutex mutex;
    static std::map<std::size_t, std::unique_ptr<std::string>> made;
    std::lock_guard lock(mutex);
    std::unique_ptr<std::string>& text = made[bytes];
    if (!text) {
        text = std::make_unique<std::string>();
        text->reserve(bytes + FillerLine().size());
        while (text->size() < bytes) *text += FillerLine();
    }
    return *text;
}

// Joins three raw deflate parts into one stream. Head and filler end in a full flush, which stops
// at a byte boundary and clears the history, so the stored filler fits after any head; only the
// tail carries the final block.
std::string GzipWithFiller(const std::string& head, std::size_t filler_bytes, const std::string& tail) {
    static std::mutex mutex;
    static std::map<std::size_t, DeflatedFiller> made;
    std::unique_lock lock(mutex);
    auto found = made.find(filler_bytes);
    if (found == made.end()) found = made.emplace(filler_bytes, DeflateFiller(filler_bytes)).first;
    const DeflatedFiller& filler = found->second;
    // Map elements stay in place when others are inserted, and an entry is not changed once made,
    // so it can be read without the lock.
    lock.unlock();

    // The explicit length keeps the zero bytes, where a plain C string would stop.
    std::string out("\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03", 10);  // gzip, deflate, no name, Unix
    out += RawDeflate(head, false);
    out += filler.deflated;
    out += RawDeflate(tail, true);
    // The checksum of the joined text is worked out from the parts' checksums and lengths, so the
    // filler is not read again for each page.
    uLong crc = crc32_combine(Crc(head), filler.crc, static_cast<z_off_t>(filler.size));
    crc = crc32_combine(crc, Crc(tail), static_cast<z_off_t>(tail.size()));
    AppendLittleEndian32(out, static_cast<std::uint32_t>(crc));
    AppendLittleEndian32(out, static_cast<std::uint32_t>(head.size() + filler.size + tail.size()));
    return out;
}

}  // namespace veldrane::fake_engine
