/*
 * Runs page scripts in a Duktape heap whose allocator callbacks, time check and bindings all find
 * their WebScript through the heap's user data pointer. The bindings turn script calls into calls
 * on the host and its DOM, keeping callbacks and the element prototype in the global stash. Page
 * scripts, evaluations and fired timers all go through protectedRun, which leaves one value on the
 * Duktape stack for its caller to pop. m_depth and m_timedOut link the run in progress to the
 * engine's time check and the bindings. A timer lives in two places under one id: the run loop
 * handle in m_timers and its callback in the stash.
 */
#include "WebScript.h"

#include "NSLog.h"
#include "WebDOM.h"

#include <duktape.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

// The engine asks this while it runs (built with the interrupt counter and the execution
// time-out check on): true stops the running code with an error.
extern "C" int qingyu_duk_exec_timeout(void* udata) {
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
    // Duktape does not allow a fatal handler to return, so the process has to end here.
    std::abort();
}

WebScript* self(duk_context* ctx) {
    duk_memory_functions funcs;
    duk_get_memory_functions(ctx, &funcs);
    return static_cast<WebScript*>(funcs.udata);
}

// Converts the value in place, which may run a page object's toString. An error thrown there does
// not propagate: its own text becomes the result. The explicit length keeps embedded zero bytes.
std::string toText(duk_context* ctx, duk_idx_t idx) {
    duk_size_t len = 0;
    const char* s = duk_safe_to_lstring(ctx, idx, &len);
    return s ? std::string(s, len) : std::string();
}

} // namespace

// Each binding follows Duktape's convention for its result: 1 returns the value on top of the
// stack, 0 returns undefined, and a negative DUK_RET code throws that error into the script.
struct WebScriptBindings {
    static WebDOM& dom(duk_context* ctx) { return self(ctx)->m_host->webScriptDOM(); }
    // A stopped run that caught the stop does nothing more to the page or the log.
    static bool stopped(duk_context* ctx) { return self(ctx)->m_timedOut; }

    // The node behind an element object (null when it left the page).
    static WebNode* node(duk_context* ctx) {
        duk_push_this(ctx);
        duk_get_prop_string(ctx, -1, DUK_HIDDEN_SYMBOL("node"));
        double id = duk_get_number_default(ctx, -1, 0);
        duk_pop_2(ctx);
        // Element objects hold a number, not a pointer, so one that a script keeps after its node
        // is gone cannot lead to freed memory. The node is looked up again on each access.
        return dom(ctx).node(std::uint64_t(id));
    }

    static duk_ret_t getElementById(duk_context* ctx) {
        std::string id = toText(ctx, 0);
        WebNode* n = dom(ctx).elementById(id);
        if (!n) {
            duk_push_null(ctx);
            return 1;
        }
        // Each call builds a new object, so two lookups of the same id do not compare equal with
        // ===.
        duk_push_object(ctx);
        duk_push_global_stash(ctx);
        duk_get_prop_string(ctx, -1, "elementPrototype");
        // The stack is [object, stash, prototype], so -3 is the new object. The call pops the
        // prototype, and the pop after it drops the stash.
        duk_set_prototype(ctx, -3);
        duk_pop(ctx);
        duk_push_number(ctx, double(n->id));
        duk_put_prop_string(ctx, -2, DUK_HIDDEN_SYMBOL("node"));
        return 1;
    }
    static duk_ret_t getId(duk_context* ctx) {
        WebNode* n = node(ctx);
        const std::string* v = n ? n->attribute("id") : nullptr;
        duk_push_string(ctx, v ? v->c_str() : "");
        return 1;
    }
    static duk_ret_t getInnerHTML(duk_context* ctx) {
        std::string html = WebDOM::innerHTML(node(ctx));
        duk_push_lstring(ctx, html.data(), html.size());
        return 1;
    }
    static duk_ret_t setInnerHTML(duk_context* ctx) {
        if (stopped(ctx)) return DUK_RET_RANGE_ERROR;
        std::string html = toText(ctx, 0);
        // The node is looked up after the value was converted to text, because that conversion can
        // run page code that changes the page. A pointer fetched earlier could be stale by now.
        if (WebNode* n = node(ctx)) dom(ctx).setInnerHTML(n, html);
        return 0;
    }
    static duk_ret_t getTitle(duk_context* ctx) {
        std::string t = dom(ctx).title();
        duk_push_lstring(ctx, t.data(), t.size());
        return 1;
    }
    static duk_ret_t setTitle(duk_context* ctx) {
        if (stopped(ctx)) return DUK_RET_RANGE_ERROR;
        dom(ctx).setTitle(toText(ctx, 0));
        return 0;
    }
    static duk_ret_t getHref(duk_context* ctx) {
        std::string url = self(ctx)->m_host->webScriptLocation();
        duk_push_lstring(ctx, url.data(), url.size());
        return 1;
    }
    static duk_ret_t setHref(duk_context* ctx) {
        if (stopped(ctx)) return DUK_RET_RANGE_ERROR;
        // The host gets the text as the script wrote it, not resolved against the page's address.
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
    // setTimeout(f, 250, "a", "b") has n = 4: it schedules 0.25 s and stores [f, "a", "b"], the
    // arguments at stack indexes 2 and 3 going to array indexes 1 and 2. A string in place of f is
    // kept as source to evaluate.
    static duk_ret_t setTimeout(duk_context* ctx) {
        if (stopped(ctx)) return DUK_RET_RANGE_ERROR;
        duk_idx_t n = duk_get_top(ctx);
        // Arguments are checked and converted before setTimer, so a call that throws here leaves
        // no timer behind.
        if (n == 0 || (!duk_is_function(ctx, 0) && !duk_is_string(ctx, 0))) return DUK_RET_TYPE_ERROR;
        double ms = n > 1 ? duk_to_number(ctx, 1) : 0;
        if (!std::isfinite(ms) || ms < 0) ms = 0;
        long id = self(ctx)->setTimer(ms / 1000.0);
        // stash.timers[id] = [callback, extra arguments...]
        duk_push_global_stash(ctx);
        duk_get_prop_string(ctx, -1, "timers");
        duk_push_array(ctx);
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
        // A missing argument arrives as undefined and becomes NaN, which is ignored. The range is
        // checked before the cast because converting an out-of-range double to long is undefined;
        // 2.7 clears timer 2.
        if (std::isfinite(id) && id >= 1 && id < 1e15) self(ctx)->clearTimer(long(id));
        return 0;
    }

    // Defines a property on the object at the top of the stack and leaves that object there.
    // Without a setter the property is read-only to scripts.
    static void accessor(duk_context* ctx, const char* name, duk_c_function get, duk_c_function set) {
        duk_push_string(ctx, name);
        duk_push_c_function(ctx, get, 0);
        duk_uint_t flags = DUK_DEFPROP_HAVE_GETTER | DUK_DEFPROP_SET_ENUMERABLE;
        if (set) {
            duk_push_c_function(ctx, set, 1);
            flags |= DUK_DEFPROP_HAVE_SETTER;
        }
        // Above the object lie the name, the getter and perhaps the setter, which puts it at -3 or
        // -4. The call pops all of them.
        duk_def_prop(ctx, set ? -4 : -3, flags);
    }
};

WebScript::WebScript(WebScriptHost* host, std::string address) : m_host(host), m_address(std::move(address)) {
    m_ctx = duk_create_heap(dukAlloc, dukRealloc, dukFree, this, dukFatal);
    // The context stays null when the heap could not be created; run and evaluate then return at
    // once.
    if (m_ctx) install();
}

WebScript::~WebScript() {
    // Destroying the heap calls back into release on this object, so it must happen here, while
    // the members are still alive.
    for (auto& [id, timer] : m_timers) RunLoop::main().cancel(timer);
    if (m_ctx) duk_destroy_heap(m_ctx);
}

void WebScript::install() {
    using B = WebScriptBindings;
    duk_context* ctx = m_ctx;
    // Page code cannot reach the stash. Holding the callbacks there also keeps them from being
    // garbage collected while their timers wait.
    duk_push_global_stash(ctx);
    duk_push_object(ctx);
    duk_put_prop_string(ctx, -2, "timers");
    duk_push_object(ctx); // the prototype of element objects
    B::accessor(ctx, "id", B::getId, nullptr);
    B::accessor(ctx, "innerHTML", B::getInnerHTML, B::setInnerHTML);
    duk_put_prop_string(ctx, -2, "elementPrototype");
    duk_pop(ctx);

    duk_push_global_object(ctx);
    // window is the global object itself, so window.x and a global x are the same variable.
    duk_dup(ctx, -1);
    duk_put_prop_string(ctx, -2, "window");

    duk_push_object(ctx); // document
    duk_push_c_function(ctx, B::getElementById, 1);
    duk_put_prop_string(ctx, -2, "getElementById");
    B::accessor(ctx, "title", B::getTitle, B::setTitle);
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

bool WebScript::shouldStop() {
    // Outside a run the deadline is stale, and engine work done then must not be interrupted.
    if (m_depth == 0) return false;
    // The flag stays set until the run is over, so a script that catches the stop and carries on
    // is stopped again at a later check.
    if (!m_timedOut && std::chrono::steady_clock::now() >= m_deadline) m_timedOut = true;
    return m_timedOut;
}

void* WebScript::allocate(size_t size) {
    // Testing size by itself first keeps the sum from wrapping around for a huge request. Null
    // makes Duktape collect garbage and retry before it throws an error into the script. The bound
    // counts requested bytes, without the headers: 100 bytes take 116 from malloc and add 100.
    if (size > kMemoryLimit || m_allocated + size > kMemoryLimit) return nullptr;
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
    // Shrinking is never refused. With 1000 bytes in use, growing a block from 100 to 300 is
    // checked as 1000 - 100 + 300 = 1200. On failure the old block and the count stay as they
    // were, as the engine expects of a realloc.
    if (size > old && (size > kMemoryLimit || m_allocated - old + size > kMemoryLimit)) return nullptr;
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

bool WebScript::protectedRun(int nargs, bool evalSource) {
    bool outer = m_depth == 0;
    // A run started inside another one shares the outer deadline, so nesting gains no extra time.
    if (outer) {
        m_timedOut = false;
        m_deadline = std::chrono::steady_clock::now() +
                     std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(kTimeLimit));
    }
    ++m_depth;
    duk_int_t rc;
    if (evalSource) {
        duk_size_t len = 0;
        const char* src = duk_get_lstring(m_ctx, -1, &len);
        // The source is copied because popping the string may free the memory src points to.
        std::string source(src ? src : "", len);
        duk_pop(m_ctx);
        rc = duk_peval_lstring(m_ctx, source.data(), source.size());
    } else {
        // The call replaces the function and its nargs arguments with a single result or error.
        rc = duk_pcall(m_ctx, nargs);
    }
    --m_depth;
    return rc == DUK_EXEC_SUCCESS;
}

void WebScript::logFailure() {
    if (m_timedOut) {
        NSLog("web view: script stopped after 1 s (%s)", m_address.c_str());
        return;
    }
    // The error's text is read with the time limit still on: a thrown object's own
    // toString is page code too.
    ++m_depth;
    // This draws on what remains of the failed run's time, not on a new limit. The error stays on
    // the stack, as text, for the caller to pop.
    std::string message = toText(m_ctx, -1);
    --m_depth;
    if (m_timedOut) NSLog("web view: script stopped after 1 s (%s)", m_address.c_str());
    else NSLog("web view: script error: %s (%s)", message.c_str(), m_address.c_str());
}

bool WebScript::run(const std::string& source) {
    if (!m_ctx) return false;
    duk_push_lstring(m_ctx, source.data(), source.size());
    bool ok = protectedRun(0, true);
    if (!ok) logFailure();
    duk_pop(m_ctx);
    m_timedOut = false;
    return ok;
}

std::string WebScript::evaluate(const std::string& source) {
    if (!m_ctx) return "";
    duk_push_lstring(m_ctx, source.data(), source.size());
    bool ok = protectedRun(0, true);
    std::string out;
    if (!ok) {
        logFailure();
    } else if (!duk_is_undefined(m_ctx, -1) && !duk_is_null(m_ctx, -1)) {
        ++m_depth; // String(result) may run page code
        out = toText(m_ctx, -1);
        --m_depth;
        // toText turns a stop during the conversion into ordinary text, so the flag is what tells
        // it from a real result.
        if (m_timedOut) {
            NSLog("web view: script stopped after 1 s (%s)", m_address.c_str());
            out.clear();
        }
    }
    duk_pop(m_ctx);
    m_timedOut = false;
    return out;
}

long WebScript::setTimer(double delaySeconds) {
    long id = m_nextTimer++;
    Weak<WebScript> weak = selfRef<WebScript>();
    // The weak reference keeps a pending timer from prolonging the life of the page's scripts.
    m_timers[id] = RunLoop::main().schedule(delaySeconds, [weak, id] {
        if (auto s = weak.lock()) s->fireTimer(id);
    });
    return id;
}

void WebScript::clearTimer(long id) {
    auto it = m_timers.find(id);
    // Timers that have fired or were cleared are no longer in the map, so clearing them again does
    // nothing.
    if (it == m_timers.end()) return;
    RunLoop::main().cancel(it->second);
    m_timers.erase(it);
    duk_push_global_stash(m_ctx);
    duk_get_prop_string(m_ctx, -1, "timers");
    duk_del_prop_index(m_ctx, -1, duk_uarridx_t(id));
    duk_pop_2(m_ctx);
}

void WebScript::fireTimer(long id) {
    // The timer is forgotten before its callback runs, so a callback that clears its own id finds
    // nothing to cancel.
    if (!m_timers.erase(id)) return;
    // Holds this object until the end, since the callback or the host may drop the last other
    // reference to it.
    auto keep = selfRef<WebScript>();
    duk_context* ctx = m_ctx;
    duk_push_global_stash(ctx);
    duk_get_prop_string(ctx, -1, "timers");
    duk_get_prop_index(ctx, -1, duk_uarridx_t(id)); // [stash timers entry]
    // The entry leaves the timers object but stays on the stack, which keeps the callback and its
    // arguments alive for the call.
    duk_del_prop_index(ctx, -2, duk_uarridx_t(id));
    if (!duk_is_array(ctx, -1)) {
        duk_pop_3(ctx);
        return;
    }
    duk_get_prop_index(ctx, -1, 0); // the callback
    bool ok;
    if (duk_is_string(ctx, -1)) {
        ok = protectedRun(0, true);
    } else {
        // The stack is [stash, timers, entry, callback], so with nothing below them the top is 4
        // and entry is 2. An index counted from the bottom stays right while arguments are pushed;
        // [f, "a", "b"] gives n = 3 and two arguments.
        duk_idx_t entry = duk_get_top(ctx) - 2;
        duk_uarridx_t n = duk_uarridx_t(duk_get_length(ctx, entry));
        for (duk_uarridx_t i = 1; i < n; ++i) duk_get_prop_index(ctx, entry, i);
        ok = protectedRun(int(n ? n - 1 : 0), false);
    }
    if (!ok) logFailure();
    duk_pop(ctx);   // the result
    duk_pop_3(ctx); // entry, timers, stash
    m_timedOut = false;
    // The host is told after a failed callback too, since it may have changed the page before
    // failing.
    if (m_host) m_host->webScriptTimerDidRun();
}
