// The floor the window is measured against: a bare SDL2 program that opens
// the same window with the same renderer, clears it, draws one line of text
// and presents, 60 times a second, for --frames frames. With --wait it then
// sleeps in SDL_WaitEvent until it is closed (SIGTERM): the idle floor.
#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    int frames = 600;
    int width = 540;
    int height = 960;
    bool accelerated = false;
    bool wait = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) {
            frames = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--window-size") == 0 && i + 1 < argc) {
            // A value that parses only in part keeps the default for the rest: "800" sets the
            // width to 800 and leaves the height at 960.
            std::sscanf(argv[++i], "%dx%d", &width, &height);
        } else if (std::strcmp(argv[i], "--accelerated") == 0) {
            accelerated = true;
        } else if (std::strcmp(argv[i], "--wait") == 0) {
            wait = true;
        }
    }
    // Must come before the window exists. The software renderer draws into the window's surface,
    // and this hint decides whether SDL may put that surface on screen through a 3D API.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, accelerated ? "1" : "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0 || TTF_Init() != 0) {
        std::fprintf(stderr, "floor: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Window* window = SDL_CreateWindow("Quibbix", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                          SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    // A failed window gives a null renderer, so the one check below covers both.
    SDL_Renderer* renderer =
        window != nullptr
            ? SDL_CreateRenderer(window, -1, accelerated ? SDL_RENDERER_ACCELERATED : SDL_RENDERER_SOFTWARE)
            : nullptr;
    TTF_Font* font = TTF_OpenFont("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 48);
    if (renderer == nullptr || font == nullptr) {
        std::fprintf(stderr, "floor: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Surface* surface = TTF_RenderUTF8_Blended(font, "Quibbix", SDL_Color{255, 255, 255, 255});
    SDL_Texture* text = SDL_CreateTextureFromSurface(renderer, surface);
    // Worked out once from the requested size: at 540x960, text 200 wide starts at x = 170, y =
    // 320. The surface's size is read here because it is freed next; the texture holds its own
    // copy of the pixels.
    const SDL_Rect where{(width - surface->w) / 2, height / 3, surface->w, surface->h};
    SDL_FreeSurface(surface);

    const Uint64 frequency = SDL_GetPerformanceFrequency();
    Uint64 deadline = SDL_GetPerformanceCounter();
    bool running = true;
    int drawn = 0;
    for (int frame = 0; frame < frames && running; ++frame) {
        SDL_Event event;
        while (SDL_PollEvent(&event) != 0) {
            // Once false it stays false while the queue empties; the frame in progress is still
            // drawn and counted.
            running = running && event.type != SDL_QUIT;
        }
        SDL_SetRenderDrawColor(renderer, 23, 33, 58, 255);
        SDL_RenderClear(renderer);
        SDL_RenderCopy(renderer, text, nullptr, &where);
        SDL_RenderPresent(renderer);
        ++drawn;
        if (frame == 0) {
            std::fprintf(stderr, "floor: first frame drawn\n");
        }
        // The deadline advances by a fixed step instead of restarting from now, so an overlong
        // sleep shortens the next one. With 1,000,000,000 ticks a second the step is 16,666,666;
        // after 4 ms of work the delay is 12 ms, rounded down.
        deadline += frequency / 60;
        const Uint64 now = SDL_GetPerformanceCounter();
        if (deadline > now) {
            SDL_Delay(static_cast<Uint32>((deadline - now) * 1000 / frequency));
        } else {
            // A late frame drops its debt; otherwise the following frames would run without a
            // delay to catch up.
            deadline = now;
        }
    }
    SDL_Event event;
    // A quit during the frames skips this wait, and an error from SDL_WaitEvent ends it.
    while (wait && running && SDL_WaitEvent(&event) != 0) {
        running = event.type != SDL_QUIT;
    }
    std::fprintf(stderr, "floor: frames drawn: %d\n", drawn);
    // The texture belongs to the renderer, so it goes first.
    SDL_DestroyTexture(text);
    TTF_CloseFont(font);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    TTF_Quit();
    SDL_Quit();
    return 0;
}
