#include "WebScript.h"

#include "NSLog.h"
#include "WebDOM.h"

#include <duktape.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>

// The engine asks this while it runs (built with the interrupt counter and the execution
// time-out check on): true stops the running code with an error.
extern "C" int web_duk_exec_timeout(void* udata) {
    return udata && static_cast<WebScript*>(udata)->shouldStop() ? 1 : 0;
}

namespace {

// Each block carries its size in front, for the heap's memory bound.
constexpr size_t kHeader = 16;

void* dukAlloc(void* udata, duk_size_t size) { return static_cast<WebScript*>(udata)->allocate(size); }
void* dukRealloc(void* udata, void* p, duk_size_t size) { return static_cast<WebScript*>(udata)->reallocate(p, size); }
void dukFree(void* udata, void* p) { static_cast<WebScript*>(udata)->release(p); }

void dukFatal(void*, const char* msg) {
    // Only reached for errors outside a protected call, which this file never makes.
    NSLog("web view: script engine failed: %s", msg ? msg : "");
    std::abort();
}

WebScript* self(duk_context* ctx) {
    duk_memory_functions funcs;
    duk_get_memory_functions(ctx, &funcs);
    return static_cast<WebScript*>(funcs.udata);
}

// Processor time of the calling thread: what the page's runs cost it, whatever else runs.
double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Sets the value on top as the object's own property `key` (popped): unlike an assignment it
// calls no setter a page put on the object's prototypes.
void defineValue(duk_context* ctx, duk_idx_t object, const char* key) {
    object = duk_normalize_index(ctx, object);
    duk_push_string(ctx, key);
    duk_insert(ctx, -2);
    duk_def_prop(ctx, object, DUK_DEFPROP_HAVE_VALUE | DUK_DEFPROP_SET_WRITABLE | DUK_DEFPROP_SET_ENUMERABLE | DUK_DEFPROP_SET_CONFIGURABLE);
}

std::string toText(duk_context* ctx, duk_idx_t idx) {
    duk_size_t len = 0;
    const char* s = duk_safe_to_lstring(ctx, idx, &len);
    return s ? std::string(s, len) : std::string();
}

// Page scripts compiled before, as the engine's bytecode: pages that come back (a plug-in's
// bridge script is on every plug-in page) are not compiled again. The bytecode is the
// engine's own, made here from the same source, and each page loads it into its own heap:
// nothing is shared between pages but the bytes.
constexpr size_t kMaxCachedSource = 64u << 10;
constexpr size_t kMaxCachedScripts = 32;

std::mutex& compiledMutex() {
    static std::mutex m;
    return m;
}
std::map<std::string, std::shared_ptr<const std::string>>& compiledScripts() {
    static auto* scripts = new std::map<std::string, std::shared_ptr<const std::string>>;
    return *scripts;
}

struct CompileArgs {
    const std::string* source;
    std::shared_ptr<const std::string> code; // to load, when known
    std::string dumped;                      // the compiled source's bytecode
};

// In a safe call: the script's function, loaded from its bytecode or compiled as eval code.
duk_ret_t compileScript(duk_context* ctx, void* udata) {
    auto* args = static_cast<CompileArgs*>(udata);
    if (args->code) {
        void* buffer = duk_push_fixed_buffer(ctx, args->code->size());
        std::memcpy(buffer, args->code->data(), args->code->size());
        duk_load_function(ctx);
        return 1;
    }
    duk_compile_lstring(ctx, DUK_COMPILE_EVAL, args->source->data(), args->source->size());
    duk_dup_top(ctx);
    duk_dump_function(ctx);
    duk_size_t size = 0;
    const void* bytes = duk_get_buffer(ctx, -1, &size);
    if (bytes) args->dumped.assign(static_cast<const char*>(bytes), size);
    duk_pop(ctx);
    return 1;
}

} // namespace

struct WebScriptBindings {
    static WebDOM& dom(duk_context* ctx) { return self(ctx)->m_host->webScriptDOM(); }
    // A stopped run that caught the stop does nothing more to the page or the log.
    static bool stopped(duk_context* ctx) { return self(ctx)->m_timedOut; }

    // The node behind an element object (null when it left the page).
    static WebNode* nodeAt(duk_context* ctx, duk_idx_t idx) {
        if (!duk_is_object(ctx, idx)) return nullptr;
        duk_get_prop_string(ctx, idx, DUK_HIDDEN_SYMBOL("node"));
        double id = duk_get_number_default(ctx, -1, 0);
        duk_pop(ctx);
        return dom(ctx).node(std::uint64_t(id));
    }
    static WebNode* node(duk_context* ctx) {
        duk_push_this(ctx);
        WebNode* n = nodeAt(ctx, -1);
        duk_pop(ctx);
        return n;
    }
    // A long change to the page stops when the run has used its time.
    static void checkStop(duk_context* ctx) {
        if (self(ctx)->shouldStop()) (void)duk_range_error(ctx, "script stopped");
    }

    // The object of an element (or null): one per node, so that a node found twice is the
    // same object and keeps its style object and listeners. The cache (like the engine's
    // other stores in the stash) has no prototype, and the element's own properties are
    // defined, not assigned, so that no accessor of the page runs here.
    static void pushElement(duk_context* ctx, WebNode* n) {
        if (!n || n->kind != WebNode::Element) {
            duk_push_null(ctx);
            return;
        }
        duk_push_global_stash(ctx);
        duk_get_prop_string(ctx, -1, "elements");
        if (duk_get_prop_index(ctx, -1, duk_uarridx_t(n->id))) {
            duk_replace(ctx, -3);
            duk_pop(ctx);
            return;
        }
        duk_pop(ctx);
        duk_push_object(ctx);
        duk_get_prop_string(ctx, -3, "elementPrototype");
        duk_set_prototype(ctx, -2);
        duk_push_number(ctx, double(n->id));
        defineValue(ctx, -2, DUK_HIDDEN_SYMBOL("node"));
        duk_push_object(ctx); // its style
        duk_get_prop_string(ctx, -4, "stylePrototype");
        duk_set_prototype(ctx, -2);
        duk_push_number(ctx, double(n->id));
        defineValue(ctx, -2, DUK_HIDDEN_SYMBOL("node"));
        defineValue(ctx, -2, "style");
        duk_dup_top(ctx);
        duk_put_prop_index(ctx, -3, duk_uarridx_t(n->id));
        duk_replace(ctx, -3);
        duk_pop(ctx);
    }

    static duk_ret_t getElementById(duk_context* ctx) {
        pushElement(ctx, dom(ctx).elementById(toText(ctx, 0)));
        return 1;
    }
    static duk_ret_t getBody(duk_context* ctx) {
        pushElement(ctx, dom(ctx).body());
        return 1;
    }
    static duk_ret_t createElement(duk_context* ctx) {
        if (stopped(ctx)) return DUK_RET_RANGE_ERROR;
        WebNode* n = dom(ctx).createElement(toText(ctx, 0));
        if (!n) return duk_range_error(ctx, "cannot create element");
        pushElement(ctx, n);
        return 1;
    }
    static duk_ret_t appendChild(duk_context* ctx) {
        checkStop(ctx);
        WebNode* child = nodeAt(ctx, 0);
        if (!dom(ctx).appendChild(node(ctx), child)) return duk_type_error(ctx, "cannot append");
        duk_dup(ctx, 0);
        return 1;
    }
    static duk_ret_t removeChild(duk_context* ctx) {
        checkStop(ctx);
        if (!dom(ctx).removeChild(node(ctx), nodeAt(ctx, 0))) return duk_type_error(ctx, "not a child");
        duk_dup(ctx, 0);
        return 1;
    }
    // A getter's string result.
    static duk_ret_t returnText(duk_context* ctx, const std::string& s) {
        duk_push_lstring(ctx, s.data(), s.size());
        return 1;
    }
    static duk_ret_t getTagName(duk_context* ctx) {
        WebNode* n = node(ctx);
        std::string t = n ? n->tag : "";
        for (auto& c : t) c = char(std::toupper(static_cast<unsigned char>(c)));
        return returnText(ctx, t);
    }
    static duk_ret_t getParent(duk_context* ctx) {
        WebNode* n = node(ctx);
        pushElement(ctx, n ? n->parent : nullptr);
        return 1;
    }
    // An element's text or markup (textContent, innerHTML): read from the tree, written through
    // the page's DOM, which bounds what a script may set.
    template <std::string (*Read)(const WebNode*)> static duk_ret_t getNodeText(duk_context* ctx) {
        return returnText(ctx, Read(node(ctx)));
    }
    template <void (WebDOM::*Write)(WebNode*, const std::string&)> static duk_ret_t setNodeText(duk_context* ctx) {
        checkStop(ctx);
        std::string t = toText(ctx, 0);
        if (WebNode* n = node(ctx)) (dom(ctx).*Write)(n, t);
        return 0;
    }
    // Style properties: the accessor's magic picks the CSS name.
    static constexpr const char* kStyleNames[] = {"width", "height", "display", "color", "background-color", "font-size"};
    static constexpr const char* kStyleKeys[] = {"width", "height", "display", "color", "backgroundColor", "fontSize"};
    static duk_ret_t getStyle(duk_context* ctx) {
        return returnText(ctx, WebDOM::styleProperty(node(ctx), kStyleNames[duk_get_current_magic(ctx)]));
    }
    static duk_ret_t setStyle(duk_context* ctx) {
        checkStop(ctx);
        std::string v = toText(ctx, 0);
        if (WebNode* n = node(ctx)) dom(ctx).setStyleProperty(n, kStyleNames[duk_get_current_magic(ctx)], v);
        return 0;
    }
    // addEventListener(type, fn) on an element, the document or the window (the page: key 0).
    static duk_ret_t addEventListener(duk_context* ctx) {
        if (stopped(ctx)) return DUK_RET_RANGE_ERROR;
        if (!duk_is_function(ctx, 1)) return 0;
        std::string type = toText(ctx, 0);
        if (type != "click" && type != "load") return 0;
        duk_push_this(ctx);
        WebNode* n = nodeAt(ctx, -1);
        duk_pop(ctx);
        duk_uarridx_t key = n ? duk_uarridx_t(n->id) : 0;
        duk_push_global_stash(ctx);
        duk_get_prop_string(ctx, -1, "listeners");
        std::string slot = type + ":" + std::to_string(key);
        if (!duk_get_prop_lstring(ctx, -1, slot.data(), slot.size())) {
            duk_pop(ctx);
            duk_push_bare_array(ctx);
            duk_dup_top(ctx);
            duk_put_prop_lstring(ctx, -3, slot.data(), slot.size());
        }
        duk_uarridx_t count = duk_uarridx_t(duk_get_length(ctx, -1));
        if (count < 64) {
            duk_dup(ctx, 1);
            duk_put_prop_index(ctx, -2, count);
        }
        duk_pop_3(ctx);
        return 0;
    }
    static duk_ret_t getInnerWidth(duk_context* ctx) {
        duk_push_number(ctx, self(ctx)->m_host->webScriptViewSize().first);
        return 1;
    }
    static duk_ret_t getInnerHeight(duk_context* ctx) {
        duk_push_number(ctx, self(ctx)->m_host->webScriptViewSize().second);
        return 1;
    }
    static duk_ret_t getId(duk_context* ctx) {
        WebNode* n = node(ctx);
        const std::string* v = n ? n->attribute("id") : nullptr;
        duk_push_string(ctx, v ? v->c_str() : "");
        return 1;
    }
    static duk_ret_t getTitle(duk_context* ctx) {
        return returnText(ctx, dom(ctx).title());
    }
    static duk_ret_t setTitle(duk_context* ctx) {
        if (stopped(ctx)) return DUK_RET_RANGE_ERROR;
        dom(ctx).setTitle(toText(ctx, 0));
        return 0;
    }
    static duk_ret_t getHref(duk_context* ctx) {
        return returnText(ctx, self(ctx)->m_host->webScriptLocation());
    }
    static duk_ret_t setHref(duk_context* ctx) {
        if (stopped(ctx)) return DUK_RET_RANGE_ERROR;
        self(ctx)->m_host->webScriptSetLocation(toText(ctx, 0));
        return 0;
    }
    static duk_ret_t consoleLog(duk_context* ctx) {
        if (stopped(ctx)) return DUK_RET_RANGE_ERROR;
        std::string line;
        for (duk_idx_t i = 0, n = duk_get_top(ctx); i < n; ++i) line += (i ? " " : "") + toText(ctx, i);
        NSLogText(line);
        return 0;
    }
    static duk_ret_t delayToNumber(duk_context* ctx, void*) {
        duk_to_number(ctx, -1);
        return 1;
    }
    static duk_ret_t setTimeout(duk_context* ctx) {
        if (stopped(ctx)) return DUK_RET_RANGE_ERROR;
        WebScript* script = self(ctx);
        // The delay's valueOf is page code: it may not set timers of its own, and the timers
        // are counted after it ran.
        if (script->m_convertingDelay) return duk_range_error(ctx, "setTimeout in a timer's delay");
        duk_idx_t n = duk_get_top(ctx);
        if (n == 0 || (!duk_is_function(ctx, 0) && !duk_is_string(ctx, 0))) return DUK_RET_TYPE_ERROR;
        double ms = 0;
        if (n > 1) {
            duk_dup(ctx, 1);
            script->m_convertingDelay = true;
            duk_int_t rc = duk_safe_call(ctx, delayToNumber, nullptr, 1, 1);
            script->m_convertingDelay = false;
            if (rc != DUK_EXEC_SUCCESS) return duk_throw(ctx);
            ms = duk_get_number(ctx, -1);
            duk_pop(ctx);
        }
        if (script->m_timers.size() >= WebScript::kMaxTimers) return duk_range_error(ctx, "too many timers");
        if (!std::isfinite(ms) || ms < 0) ms = 0;
        long id = script->setTimer(ms / 1000.0);
        // stash.timers[id] = [callback, extra arguments...]
        duk_push_global_stash(ctx);
        duk_get_prop_string(ctx, -1, "timers");
        duk_push_bare_array(ctx);
        duk_dup(ctx, 0);
        duk_put_prop_index(ctx, -2, 0);
        for (duk_idx_t i = 2; i < n; ++i) {
            duk_dup(ctx, i);
            duk_put_prop_index(ctx, -2, duk_uarridx_t(i - 1));
        }
        duk_put_prop_index(ctx, -2, duk_uarridx_t(id));
        duk_pop_2(ctx);
        duk_push_number(ctx, double(id));
        return 1;
    }
    static duk_ret_t clearTimeout(duk_context* ctx) {
        double id = duk_to_number(ctx, 0);
        if (std::isfinite(id) && id >= 1 && id < 1e15) self(ctx)->clearTimer(long(id));
        return 0;
    }

    static void accessor(duk_context* ctx, const char* name, duk_c_function get, duk_c_function set, int magic = 0) {
        duk_push_string(ctx, name);
        duk_push_c_function(ctx, get, 0);
        duk_set_magic(ctx, -1, magic);
        duk_uint_t flags = DUK_DEFPROP_HAVE_GETTER | DUK_DEFPROP_SET_ENUMERABLE;
        if (set) {
            duk_push_c_function(ctx, set, 1);
            duk_set_magic(ctx, -1, magic);
            flags |= DUK_DEFPROP_HAVE_SETTER;
        }
        duk_def_prop(ctx, set ? -4 : -3, flags);
    }
    static void method(duk_context* ctx, const char* name, duk_c_function f, duk_idx_t nargs) {
        duk_push_c_function(ctx, f, nargs);
        duk_put_prop_string(ctx, -2, name);
    }
};

WebScript::WebScript(WebScriptHost* host, std::string address)
    : m_host(host), m_address(std::move(address)), m_budgetTime(RunLoop::main().now()) {
    m_ctx = duk_create_heap(dukAlloc, dukRealloc, dukFree, this, dukFatal);
    if (m_ctx) install();
}

void WebScript::beginPage(std::string address) {
    m_address = std::move(address);
    m_budgetTime = RunLoop::main().now();
}

WebScript::~WebScript() {
    for (auto& [id, timer] : m_timers) RunLoop::main().cancel(timer);
    if (m_waiting) RunLoop::main().cancel(*m_waiting);
    if (m_ctx) duk_destroy_heap(m_ctx);
}

void WebScript::install() {
    using B = WebScriptBindings;
    duk_context* ctx = m_ctx;
    duk_push_global_stash(ctx);
    duk_push_bare_object(ctx);
    duk_put_prop_string(ctx, -2, "timers");
    duk_push_bare_object(ctx);
    duk_put_prop_string(ctx, -2, "elements");
    duk_push_bare_object(ctx);
    duk_put_prop_string(ctx, -2, "listeners");
    duk_push_object(ctx); // the prototype of element objects
    B::accessor(ctx, "id", B::getId, nullptr);
    B::accessor(ctx, "tagName", B::getTagName, nullptr);
    B::accessor(ctx, "parentNode", B::getParent, nullptr);
    B::accessor(ctx, "innerHTML", B::getNodeText<&WebDOM::innerHTML>, B::setNodeText<&WebDOM::setInnerHTML>);
    B::accessor(ctx, "textContent", B::getNodeText<&WebDOM::textContent>, B::setNodeText<&WebDOM::setTextContent>);
    B::method(ctx, "appendChild", B::appendChild, 1);
    B::method(ctx, "removeChild", B::removeChild, 1);
    B::method(ctx, "addEventListener", B::addEventListener, 2);
    duk_put_prop_string(ctx, -2, "elementPrototype");
    duk_push_object(ctx); // the prototype of style objects
    for (int i = 0; i < int(std::size(B::kStyleKeys)); ++i) B::accessor(ctx, B::kStyleKeys[i], B::getStyle, B::setStyle, i);
    duk_put_prop_string(ctx, -2, "stylePrototype");
    duk_pop(ctx);

    duk_push_global_object(ctx);
    // The engine's own object is not a page interface: without it (and its Duktape.fin) a
    // page sets no finalizer, which would run unbounded when the heap is freed.
    duk_del_prop_string(ctx, -1, "Duktape");
    duk_dup(ctx, -1);
    duk_put_prop_string(ctx, -2, "window");
    B::method(ctx, "addEventListener", B::addEventListener, 2);
    B::accessor(ctx, "innerWidth", B::getInnerWidth, nullptr);
    B::accessor(ctx, "innerHeight", B::getInnerHeight, nullptr);

    duk_push_object(ctx); // document
    B::method(ctx, "getElementById", B::getElementById, 1);
    B::method(ctx, "createElement", B::createElement, 1);
    B::method(ctx, "addEventListener", B::addEventListener, 2);
    B::accessor(ctx, "title", B::getTitle, B::setTitle);
    B::accessor(ctx, "body", B::getBody, nullptr);
    duk_put_prop_string(ctx, -2, "document");

    duk_push_object(ctx); // location
    B::accessor(ctx, "href", B::getHref, B::setHref);
    duk_put_prop_string(ctx, -2, "location");

    duk_push_object(ctx); // console
    duk_push_c_function(ctx, B::consoleLog, DUK_VARARGS);
    duk_put_prop_string(ctx, -2, "log");
    duk_put_prop_string(ctx, -2, "console");

    duk_push_c_function(ctx, B::setTimeout, DUK_VARARGS);
    duk_put_prop_string(ctx, -2, "setTimeout");
    duk_push_c_function(ctx, B::clearTimeout, 1);
    duk_put_prop_string(ctx, -2, "clearTimeout");
    duk_pop(ctx);
}

bool WebScript::overLimit() {
    if (m_timedOut) return true;
    // A thread's processor time never runs ahead of the real clock: until real time reaches
    // what the limit has left, the (costlier) processor clock need not be read.
    const auto now = std::chrono::steady_clock::now();
    if (now < m_nextCheck) return false;
    const double left = m_limit - (threadSeconds() - m_startedCPU);
    if (left <= 0 || now >= m_wallDeadline) return m_timedOut = true;
    m_nextCheck = std::min(m_wallDeadline, now + std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(left)));
    return false;
}

bool WebScript::shouldStop() {
    if (m_depth == 0) return false;
    return overLimit() || m_outOfMemory;
}

bool WebScript::pastTime(size_t size) {
    if (m_depth == 0) return false;
    // The clock is read for big blocks and every 256th small one.
    if (!m_timedOut && (size >= 4096 || (++m_allocations & 0xFF) == 0)) overLimit();
    return m_timedOut;
}

void* WebScript::allocate(size_t size) {
    if (size > kMemoryLimit || m_allocated + size > kMemoryLimit) {
        // The run stops at its next check instead of crawling along the cap.
        if (m_depth > 0) m_outOfMemory = true;
        return nullptr;
    }
    // Native calls that build big values (join, repeat, concatenation) allocate as they go:
    // a run past its time fails there too.
    if (pastTime(size)) return nullptr;
    auto* p = static_cast<char*>(std::malloc(size + kHeader));
    if (!p) return nullptr;
    std::memcpy(p, &size, sizeof size);
    m_allocated += size;
    return p + kHeader;
}

void* WebScript::reallocate(void* ptr, size_t size) {
    if (!ptr) return allocate(size);
    char* block = static_cast<char*>(ptr) - kHeader;
    size_t old = 0;
    std::memcpy(&old, block, sizeof old);
    if (size == 0) {
        release(ptr);
        return nullptr;
    }
    if (size > old && (size > kMemoryLimit || m_allocated - old + size > kMemoryLimit)) {
        if (m_depth > 0) m_outOfMemory = true;
        return nullptr;
    }
    if (size > old && pastTime(size)) return nullptr;
    auto* p = static_cast<char*>(std::realloc(block, size + kHeader));
    if (!p) return nullptr;
    std::memcpy(p, &size, sizeof size);
    m_allocated = m_allocated - old + size;
    return p + kHeader;
}

void WebScript::release(void* ptr) {
    if (!ptr) return;
    char* block = static_cast<char*>(ptr) - kHeader;
    size_t old = 0;
    std::memcpy(&old, block, sizeof old);
    m_allocated -= old;
    std::free(block);
}

bool WebScript::beginRun() {
    if (m_depth > 0) { // within another entry, whose limit holds
        ++m_depth;
        return true;
    }
    const double left = budget() + kTimeLimit;
    if (left <= 0) {
        if (!m_skipping) NSLog("web view: script skipped: over its time budget (%s)", m_address.c_str());
        m_skipping = true;
        return false;
    }
    m_skipping = false;
    const double limit = std::min(kTimeLimit, left);
    m_fullLimit = limit >= kTimeLimit;
    m_limit = limit;
    m_timedOut = false;
    m_outOfMemory = false;
    m_startedCPU = threadSeconds();
    const auto now = std::chrono::steady_clock::now();
    m_nextCheck = now + std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(limit));
    m_wallDeadline = now + std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(kWallLimit));
    m_depth = 1;
    return true;
}

void WebScript::endRun() {
    if (--m_depth > 0) return;
    charge(m_startedCPU);
    m_timedOut = false;
    m_outOfMemory = false;
}

template <class F> void WebScript::onHeap(F&& fn) {
    auto call = [](duk_context* ctx, void* udata) -> duk_ret_t {
        (*static_cast<std::remove_reference_t<F>*>(udata))(ctx);
        return 0;
    };
    if (duk_safe_call(m_ctx, call, &fn, 0, 1) != DUK_EXEC_SUCCESS) logFailure();
    duk_pop(m_ctx);
}

bool WebScript::protectedRun(int nargs, bool evalSource, bool cache) {
    duk_int_t rc;
    if (evalSource) {
        duk_size_t len = 0;
        const char* src = duk_get_lstring(m_ctx, -1, &len);
        std::string source(src ? src : "", len);
        duk_pop(m_ctx);
        if (cache && source.size() <= kMaxCachedSource) {
            // As duk_peval_lstring does, the function compiled (or loaded) then called with
            // the global object as `this`.
            CompileArgs args{&source, nullptr, {}};
            {
                std::lock_guard<std::mutex> lock(compiledMutex());
                if (auto it = compiledScripts().find(source); it != compiledScripts().end()) args.code = it->second;
            }
            rc = duk_safe_call(m_ctx, compileScript, &args, 0, 1);
            if (rc == DUK_EXEC_SUCCESS) {
                if (!args.code && !args.dumped.empty()) {
                    std::lock_guard<std::mutex> lock(compiledMutex());
                    if (compiledScripts().size() < kMaxCachedScripts)
                        compiledScripts().emplace(source, std::make_shared<const std::string>(std::move(args.dumped)));
                }
                duk_push_global_object(m_ctx);
                rc = duk_pcall_method(m_ctx, 0);
            }
        } else {
            rc = duk_peval_lstring(m_ctx, source.data(), source.size());
        }
    } else {
        rc = duk_pcall(m_ctx, nargs);
    }
    return rc == DUK_EXEC_SUCCESS;
}

double WebScript::budget() {
    const double now = RunLoop::main().now();
    if (now > m_budgetTime) m_budget = std::min(kBudgetShare, m_budget + (now - m_budgetTime) * kBudgetShare);
    m_budgetTime = std::max(m_budgetTime, now);
    return m_budget;
}

void WebScript::charge(double startedCPU) {
    budget();
    // An entry stopped at its limit is charged the whole limit: one stopped by the real-time
    // bound held the thread longer than the processor time it got, and the next entries must
    // not get the thread again for that.
    const double used = std::max(0.0, threadSeconds() - startedCPU);
    m_budget -= m_timedOut ? std::max(used, m_limit) : used;
}

void WebScript::logStopped() {
    const char* why = !m_timedOut ? "out of memory" : m_fullLimit ? "ran past 1 s" : "over its time budget";
    NSLog("web view: script stopped: %s (%s)", why, m_address.c_str());
}

void WebScript::logFailure() {
    if (stoppedRun()) return logStopped();
    // The error's text is read with the time limit still on: a thrown object's own
    // toString is page code too.
    std::string message = toText(m_ctx, -1);
    if (m_timedOut) logStopped();
    else NSLog("web view: script error: %s (%s)", message.c_str(), m_address.c_str());
}

bool WebScript::run(const std::string& source) {
    if (!m_ctx || !beginRun()) return false;
    bool ok = false;
    onHeap([&](duk_context* ctx) {
        duk_push_lstring(ctx, source.data(), source.size());
        ok = protectedRun(0, true, true);
        if (!ok) logFailure();
        duk_pop(ctx);
    });
    endRun();
    return ok;
}

std::string WebScript::evaluate(const std::string& source) {
    if (!m_ctx || !beginRun()) return "";
    std::string out;
    onHeap([&](duk_context* ctx) {
        duk_push_lstring(ctx, source.data(), source.size());
        if (!protectedRun(0, true)) {
            logFailure();
        } else if (!duk_is_undefined(ctx, -1) && !duk_is_null(ctx, -1)) {
            out = toText(ctx, -1); // String(result) may run page code: still within the limit
            if (m_timedOut) {
                logStopped();
                out.clear();
            }
        }
        duk_pop(ctx);
    });
    endRun();
    return out;
}

long WebScript::setTimer(double delaySeconds) {
    long id = m_nextTimer++;
    const int level = m_timerNesting + 1;
    if (level > kNestingLevel) delaySeconds = std::max(delaySeconds, kNestedDelay);
    m_timerLevels[id] = level;
    Weak<WebScript> weak = selfRef<WebScript>();
    m_timers[id] = RunLoop::main().schedule(delaySeconds, [weak, id] {
        if (auto s = weak.lock()) s->fireTimer(id);
    });
    return id;
}

void WebScript::clearTimer(long id) {
    auto it = m_timers.find(id);
    if (it == m_timers.end()) return;
    RunLoop::main().cancel(it->second);
    m_timers.erase(it);
    m_timerLevels.erase(id);
    duk_push_global_stash(m_ctx);
    duk_get_prop_string(m_ctx, -1, "timers");
    duk_del_prop_index(m_ctx, -1, duk_uarridx_t(id));
    duk_pop_2(m_ctx);
}

void WebScript::waitForShare(std::function<void()> step) {
    if (m_waiting) RunLoop::main().cancel(*m_waiting);
    const double owed = std::max(0.0, -budget());
    if (!m_paused) NSLog("web view: script paused: over its time budget (%s)", m_address.c_str());
    m_paused = true;
    Weak<WebScript> weak = selfRef<WebScript>();
    m_waiting = RunLoop::main().schedule(owed / kBudgetShare + 0.001, [weak, step = std::move(step)] {
        auto s = weak.lock();
        if (!s) return;
        s->m_waiting.reset();
        if (!s->hasShare()) return s->waitForShare(step); // (the page's timers took it first)
        s->m_paused = false;
        step();
    });
}

void WebScript::fireTimer(long id) {
    auto timer = m_timers.find(id);
    if (timer == m_timers.end()) return;
    if (double left = budget(); left <= 0) {
        // The page used its share: the timer waits until the time is paid back.
        if (!m_paused) NSLog("web view: script paused: over its time budget (%s)", m_address.c_str());
        m_paused = true;
        Weak<WebScript> weak = selfRef<WebScript>();
        timer->second = RunLoop::main().schedule(-left / kBudgetShare + 0.001, [weak, id] {
            if (auto s = weak.lock()) s->fireTimer(id);
        });
        return;
    }
    m_paused = false;
    m_timers.erase(timer);
    auto level = m_timerLevels.find(id);
    const int nesting = level == m_timerLevels.end() ? 1 : level->second;
    if (level != m_timerLevels.end()) m_timerLevels.erase(level);
    auto keep = selfRef<WebScript>();
    if (!beginRun()) return;
    bool ran = false;
    onHeap([&](duk_context* ctx) {
        duk_push_global_stash(ctx);
        duk_get_prop_string(ctx, -1, "timers");
        duk_get_prop_index(ctx, -1, duk_uarridx_t(id)); // [stash timers entry]
        duk_del_prop_index(ctx, -2, duk_uarridx_t(id));
        if (!duk_is_array(ctx, -1)) {
            duk_pop_3(ctx);
            return;
        }
        ran = true;
        duk_get_prop_index(ctx, -1, 0); // the callback
        bool ok;
        m_timerNesting = nesting;
        if (duk_is_string(ctx, -1)) {
            ok = protectedRun(0, true);
        } else {
            duk_idx_t entry = duk_get_top(ctx) - 2;
            duk_uarridx_t n = duk_uarridx_t(duk_get_length(ctx, entry));
            for (duk_uarridx_t i = 1; i < n; ++i) duk_get_prop_index(ctx, entry, i);
            ok = protectedRun(int(n ? n - 1 : 0), false);
        }
        if (!ok) logFailure();
        duk_pop(ctx);   // the result
        duk_pop_3(ctx); // entry, timers, stash
    });
    m_timerNesting = 0;
    endRun();
    if (ran && m_host) m_host->webScriptTimerDidRun();
}

// Calls the listeners of one slot ("click:<node>" or "load:0") and then the element's
// on<event> attribute, with `this` the element (or the window), until the entry is stopped.
// A listener may change the tree: the node is looked up again for every step.
void WebScript::callListeners(const char* event, std::uint64_t nodeId) {
    duk_context* ctx = m_ctx;
    WebDOM& dom = m_host->webScriptDOM();
    auto pushThis = [&] {
        if (nodeId) WebScriptBindings::pushElement(ctx, dom.node(nodeId));
        else duk_push_global_object(ctx);
    };
    auto pushEvent = [&] {
        duk_push_object(ctx);
        duk_push_string(ctx, event);
        defineValue(ctx, -2, "type");
        if (nodeId) WebScriptBindings::pushElement(ctx, dom.node(nodeId));
        else duk_push_null(ctx);
        defineValue(ctx, -2, "target");
    };
    char slot[48];
    std::snprintf(slot, sizeof slot, "%s:%llu", event, static_cast<unsigned long long>(nodeId));
    duk_push_global_stash(ctx);
    duk_get_prop_string(ctx, -1, "listeners");
    duk_get_prop_string(ctx, -1, slot); // [stash listeners list]
    duk_uarridx_t count = duk_is_array(ctx, -1) ? duk_uarridx_t(duk_get_length(ctx, -1)) : 0;
    for (duk_uarridx_t i = 0; i < count && !stoppedRun(); ++i) {
        duk_get_prop_index(ctx, -1, i);
        if (!duk_is_function(ctx, -1)) {
            duk_pop(ctx);
            continue;
        }
        pushThis();
        pushEvent();
        if (!protectedCall()) logFailure();
        duk_pop(ctx);
    }
    duk_pop_3(ctx);
    // The attribute: its text is the body of a function of `event`. The page's onload is the
    // body's; the body's own onclick ran with the elements.
    if (stoppedRun() || (nodeId == 0 && std::strcmp(event, "click") == 0)) return;
    WebNode* n = nodeId ? dom.node(nodeId) : dom.body();
    char attribute[16];
    std::snprintf(attribute, sizeof attribute, "on%s", event);
    const std::string* code = n ? n->attribute(attribute) : nullptr;
    if (!code) return;
    duk_push_string(ctx, "(function(event){\n");
    duk_push_lstring(ctx, code->data(), code->size());
    duk_push_string(ctx, "\n})");
    duk_concat(ctx, 3);
    if (!protectedRun(0, true)) {
        logFailure();
        duk_pop(ctx);
        return;
    }
    pushThis();
    pushEvent();
    if (!protectedCall()) logFailure();
    duk_pop(ctx);
}

void WebScript::dispatchClick(std::uint64_t nodeId) {
    if (!m_ctx) return;
    auto keep = selfRef<WebScript>();
    WebDOM& dom = m_host->webScriptDOM();
    // Bubbles from the element to the body's ancestors, each element's listeners in turn,
    // all of it one entry of the page's code.
    std::vector<std::uint64_t> ids;
    for (WebNode* n : dom.path(dom.node(nodeId))) ids.push_back(n->id);
    if (!beginRun()) return;
    onHeap([&](duk_context*) {
        for (std::uint64_t id : ids)
            if (!stoppedRun() && dom.node(id)) callListeners("click", id);
        if (!stoppedRun()) callListeners("click", 0);
    });
    endRun();
}

void WebScript::dispatchLoad() {
    if (!m_ctx) return;
    auto keep = selfRef<WebScript>();
    if (!beginRun()) return;
    onHeap([&](duk_context*) { callListeners("load", 0); });
    endRun();
}

// Calls [fn this event] on top of the stack as a method; leaves the result (or error).
bool WebScript::protectedCall() { return duk_pcall_method(m_ctx, 1) == DUK_EXEC_SUCCESS; }
