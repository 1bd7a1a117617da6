#pragma once
// SDL2 is loaded when a window or a sound device is first asked for, not when the program
// starts: linked directly it brings some twenty more shared libraries (X11, Wayland, sound
// servers) whose symbol binding every start-up pays, headless runs included.
//
// Include after <SDL.h>: from here on each SDL function named below is called through a
// pointer looked up at the first call. A function missing from the list fails the
// program's link (the program does not link SDL2), so the list cannot fall behind the code.

namespace host::sdllib {

// Loads SDL2 once; false (and stays false) when it cannot be loaded.
bool load();
// The address of an SDL function; load() must have succeeded. Aborts when missing.
void* symbol(const char* name);

// Xlib's own answer to a protocol error is to print it and end the program with status 1.
// SDL wakes its waiting loop with a message sent to the window through a second connection
// to the X server (for an event another thread pushes, and for its own, the close among
// them); one sent just before the window closed can reach the server after the window's
// end, which goes through the first connection: it comes back as BadWindow to a SendEvent,
// read only when SDL closes that connection, and would end the program there, its own
// shutdown skipped. While a guard lives, that error (a message to a window that is gone)
// is logged and survived; every other goes to the handler that was there before.
//
// Make it before SDL starts its video and end it after SDL has quit: SDL's own handler
// hands errors on to the one it found and puts that one back when it quits, so this one
// is in place until SDL's connections are closed. It does nothing where SDL cannot use X
// (no DISPLAY, another video driver asked for); there it loads Xlib, as SDL would.
class XErrorGuard {
public:
    XErrorGuard();
    ~XErrorGuard();
    XErrorGuard(const XErrorGuard&) = delete;
    XErrorGuard& operator=(const XErrorGuard&) = delete;

private:
    void* setHandler_ = nullptr;  // Xlib's XSetErrorHandler while installed
};

}  // namespace host::sdllib

#define VS_SDL_FUNCTIONS(X) \
    X(SDL_CloseAudioDevice) \
    X(SDL_ConvertPixels) \
    X(SDL_CreateWindow) \
    X(SDL_DestroyWindow) \
    X(SDL_GetDisplayUsableBounds) \
    X(SDL_GetError) \
    X(SDL_GetMouseState) \
    X(SDL_GetWindowSurface) \
    X(SDL_Init) \
    X(SDL_InitSubSystem) \
    X(SDL_OpenAudioDevice) \
    X(SDL_PauseAudioDevice) \
    X(SDL_PollEvent) \
    X(SDL_PushEvent) \
    X(SDL_Quit) \
    X(SDL_QuitSubSystem) \
    X(SDL_RegisterEvents) \
    X(SDL_SetHint) \
    X(SDL_StartTextInput) \
    X(SDL_StopTextInput) \
    X(SDL_UpdateWindowSurface) \
    X(SDL_UpdateWindowSurfaceRects) \
    X(SDL_WaitEventTimeout) \

namespace host::sdllib {
#define VS_SDL_POINTER(name)                                                                   \
    inline decltype(&::name) name##_fn() {                                                     \
        static const auto fn = reinterpret_cast<decltype(&::name)>(symbol(#name));             \
        return fn;                                                                             \
    }
VS_SDL_FUNCTIONS(VS_SDL_POINTER)
#undef VS_SDL_POINTER
}  // namespace host::sdllib

#define SDL_CloseAudioDevice (::host::sdllib::SDL_CloseAudioDevice_fn())
#define SDL_ConvertPixels (::host::sdllib::SDL_ConvertPixels_fn())
#define SDL_CreateWindow (::host::sdllib::SDL_CreateWindow_fn())
#define SDL_DestroyWindow (::host::sdllib::SDL_DestroyWindow_fn())
#define SDL_GetDisplayUsableBounds (::host::sdllib::SDL_GetDisplayUsableBounds_fn())
#define SDL_GetError (::host::sdllib::SDL_GetError_fn())
#define SDL_GetMouseState (::host::sdllib::SDL_GetMouseState_fn())
#define SDL_GetWindowSurface (::host::sdllib::SDL_GetWindowSurface_fn())
#define SDL_Init (::host::sdllib::SDL_Init_fn())
#define SDL_InitSubSystem (::host::sdllib::SDL_InitSubSystem_fn())
#define SDL_OpenAudioDevice (::host::sdllib::SDL_OpenAudioDevice_fn())
#define SDL_PauseAudioDevice (::host::sdllib::SDL_PauseAudioDevice_fn())
#define SDL_PollEvent (::host::sdllib::SDL_PollEvent_fn())
#define SDL_PushEvent (::host::sdllib::SDL_PushEvent_fn())
#define SDL_Quit (::host::sdllib::SDL_Quit_fn())
#define SDL_QuitSubSystem (::host::sdllib::SDL_QuitSubSystem_fn())
#define SDL_RegisterEvents (::host::sdllib::SDL_RegisterEvents_fn())
#define SDL_SetHint (::host::sdllib::SDL_SetHint_fn())
#define SDL_StartTextInput (::host::sdllib::SDL_StartTextInput_fn())
#define SDL_StopTextInput (::host::sdllib::SDL_StopTextInput_fn())
#define SDL_UpdateWindowSurface (::host::sdllib::SDL_UpdateWindowSurface_fn())
#define SDL_UpdateWindowSurfaceRects (::host::sdllib::SDL_UpdateWindowSurfaceRects_fn())
#define SDL_WaitEventTimeout (::host::sdllib::SDL_WaitEventTimeout_fn())
