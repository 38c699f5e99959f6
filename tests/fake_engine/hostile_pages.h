// What the fake engine's hostile pages hold: scripts that hold the page, open dialogs,
// fill storage or memory, spin when the page is left, and bodies far past any bound.
#pragma once

#include <cstddef>
#include <string>

namespace veldrane::fake_engine {

// Paths a page's script asks for that are not pages: kept out of the request log.
inline constexpr char kHoldStartedPath[] = "/veldrane-hold-started";
inline constexpr char kReportPath[] = "/veldrane-report";  // "?what=how&..." from a page's script
// A service worker's script, for the storage page to register.
inline constexpr char kServiceWorkerPath[] = "/veldrane-sw.js";
// The storage page on any host, so that a test can load it where it counts as a secure context.
inline constexpr char kStoragePagePath[] = "/veldrane-storage";
// A page on any host that sets the cookie an engine gives once its verification is passed.
inline constexpr char kVerifiedPagePath[] = "/veldrane-verified";
inline constexpr char kVerifiedCookie[] = "verified=yes";
// Where the self-navigating page sends the view; a page with an address of its own.
inline constexpr char kElsewherePath[] = "/veldrane-elsewhere";
inline constexpr char kElsewhereAddress[] = "elsewhere@example.com";
// The page every catalogue engine's verification host answers with.
inline constexpr char kVerifyPagePath[] = "/veldrane-verify";

// `html` with `script` run where its body ends.
std::string WithScript(std::string html, const std::string& script);

// Scripts for result pages.
const std::string& EndlessScript();  // never ends once the page has loaded
const std::string& SlowScript();     // holds the page 4 s once it has loaded
const std::string& DialogScript();   // alert, confirm, prompt as it loads; asks before it is left
std::string ScriptDownload(const char* file_name);
const std::string& PrintScript();       // asks to print as it loads and again once loaded
const std::string& StorageScript();     // cookies, local storage, IndexedDB, a service worker, Cache Storage
const std::string& PagehideSpin();      // spins 60 s when the page is hidden for the next one
const std::string& BeforeunloadSpin();  // spins 60 s when asked whether the page may be left

const std::string& SelfNavigation();  // location.replace to kElsewherePath 100 ms after the load
// Results speaking of a block page's words, enough to make the page as long as a real one.
const std::string& MentionResults();

// The verification page of an engine's verification host: empty, then its text drawn 1.5 s after load.
const std::string& LateVerifyPage();
// A verification page (title and text) holding `result_body` (a result page's body) unseen,
// which it writes into itself 3 s after it has loaded.
std::string SelfClearingPage(const std::string& result_body);

// Scripts for pages without addresses, each reporting what it could do.
const std::string& WebGlHog();     // WebGL contexts with large textures, as many as it can
const std::string& MemoryHog();    // 50 MB more every 100 ms, yielding in between
const std::string& CanvasHog();    // large canvases drawn in a loop that never yields
const std::string& DeepNesting();  // 100 000 nested elements

// Plain paragraphs without addresses, `bytes` long; built once per size.
const std::string& Filler(std::size_t bytes);
// A gzip member whose content is `head`, Filler(filler_bytes) and `tail`: the filler is
// compressed once and shared, so a page of hundreds of MB costs a few hundred KB each time.
std::string GzipWithFiller(const std::string& head, std::size_t filler_bytes, const std::string& tail);

}  // namespace veldrane::fake_engine
