#pragma once
// The window and sound-device library (SDL2), opened at run time on first use: only the window
// front end and the live sound device need it, so a headless run never loads it nor the
// display, sound-server and input libraries it depends on. Its header gives the types only.
#include <SDL.h>

#include <string>

struct SdlLibrary {
    decltype(&SDL_Init) Init;
    decltype(&SDL_InitSubSystem) InitSubSystem;
    decltype(&SDL_QuitSubSystem) QuitSubSystem;
    decltype(&SDL_Quit) Quit;
    decltype(&SDL_GetError) GetError;
    decltype(&SDL_CreateWindow) CreateWindow;
    decltype(&SDL_DestroyWindow) DestroyWindow;
    decltype(&SDL_CreateRenderer) CreateRenderer;
    decltype(&SDL_DestroyRenderer) DestroyRenderer;
    decltype(&SDL_CreateTexture) CreateTexture;
    decltype(&SDL_DestroyTexture) DestroyTexture;
    decltype(&SDL_UpdateTexture) UpdateTexture;
    decltype(&SDL_RenderClear) RenderClear;
    decltype(&SDL_RenderCopy) RenderCopy;
    decltype(&SDL_RenderPresent) RenderPresent;
    decltype(&SDL_StartTextInput) StartTextInput;
    decltype(&SDL_PollEvent) PollEvent;
    decltype(&SDL_WaitEventTimeout) WaitEventTimeout;
    decltype(&SDL_PushEvent) PushEvent;
    decltype(&SDL_GetMouseState) GetMouseState;
    decltype(&SDL_OpenAudioDevice) OpenAudioDevice;
    decltype(&SDL_CloseAudioDevice) CloseAudioDevice;
    decltype(&SDL_PauseAudioDevice) PauseAudioDevice;

    // The library, opened once (later calls return the same table); null with *error set when
    // it or one of its functions cannot be found.
    static const SdlLibrary* load(std::string* error = nullptr);
    // Whether this process has asked for it (a headless run never should).
    static bool requested();
    // The file opened (the system's SONAME of SDL2).
    static const char* fileName();
};
