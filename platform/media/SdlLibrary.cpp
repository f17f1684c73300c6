/*
 * Opens SDL2 with dlopen on the first load() call and fills one table of function pointers with
 * dlsym. The table is all or nothing: callers get it when every listed function was found,
 * otherwise null and a message. The outcome of that first try is kept for the life of the process
 * and shared by later callers.
 */
#include "SdlLibrary.h"

#include <dlfcn.h>

#include <atomic>
#include <mutex>

namespace {
// Set by load() before the outcome is known, so it is true even when the library cannot be opened.
std::atomic<bool> g_requested{false};

// Keeps just the first missing name; the other functions are still looked up, and load() tests
// missing once at the end.
template <class F> bool bind(void* lib, const char* name, F& fn, std::string& missing) {
    fn = reinterpret_cast<F>(dlsym(lib, name));
    if (!fn && missing.empty()) missing = name;
    return fn != nullptr;
}
} // namespace

const char* SdlLibrary::fileName() { return "libSDL2-2.0.so.0"; }

bool SdlLibrary::requested() { return g_requested.load(); }

const SdlLibrary* SdlLibrary::load(std::string* error) {
    static std::once_flag once;
    static SdlLibrary table;
    static bool ok = false;
    static std::string failure;
    g_requested = true;
    // Other threads wait here until the first try is over. A failure is not tried again: later
    // calls report the same text.
    std::call_once(once, [] {
        void* lib = dlopen(fileName(), RTLD_NOW | RTLD_LOCAL);
        if (!lib) {
            const char* why = dlerror();
            failure = std::string("cannot load ") + fileName() + " (" + (why ? why : "not found") + ")";
            return;
        }
        std::string missing;
        SdlLibrary& t = table;
        bind(lib, "SDL_Init", t.Init, missing);
        bind(lib, "SDL_InitSubSystem", t.InitSubSystem, missing);
        bind(lib, "SDL_QuitSubSystem", t.QuitSubSystem, missing);
        bind(lib, "SDL_Quit", t.Quit, missing);
        bind(lib, "SDL_GetError", t.GetError, missing);
        bind(lib, "SDL_CreateWindow", t.CreateWindow, missing);
        bind(lib, "SDL_DestroyWindow", t.DestroyWindow, missing);
        bind(lib, "SDL_CreateRenderer", t.CreateRenderer, missing);
        bind(lib, "SDL_DestroyRenderer", t.DestroyRenderer, missing);
        bind(lib, "SDL_CreateTexture", t.CreateTexture, missing);
        bind(lib, "SDL_DestroyTexture", t.DestroyTexture, missing);
        bind(lib, "SDL_UpdateTexture", t.UpdateTexture, missing);
        bind(lib, "SDL_RenderClear", t.RenderClear, missing);
        bind(lib, "SDL_RenderCopy", t.RenderCopy, missing);
        bind(lib, "SDL_RenderPresent", t.RenderPresent, missing);
        bind(lib, "SDL_StartTextInput", t.StartTextInput, missing);
        bind(lib, "SDL_PollEvent", t.PollEvent, missing);
        bind(lib, "SDL_WaitEventTimeout", t.WaitEventTimeout, missing);
        bind(lib, "SDL_PushEvent", t.PushEvent, missing);
        bind(lib, "SDL_GetMouseState", t.GetMouseState, missing);
        bind(lib, "SDL_OpenAudioDevice", t.OpenAudioDevice, missing);
        bind(lib, "SDL_CloseAudioDevice", t.CloseAudioDevice, missing);
        bind(lib, "SDL_PauseAudioDevice", t.PauseAudioDevice, missing);
        if (!missing.empty()) {
            failure = std::string(fileName()) + " has no " + missing;
            dlclose(lib);
            return;
        }
        // The library stays open on this path, since the table's pointers lead into it.
        ok = true;
    });
    if (!ok && error) *error = failure;
    return ok ? &table : nullptr;
}
