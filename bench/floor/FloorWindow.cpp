// The floors the window is measured against: a bare SDL2 program that opens
// the same window with the same renderer, clears it, draws one line of text
// and presents, 60 times a second, for --frames frames. With --wait it then
// sleeps in SDL_WaitEvent until it is closed (SIGTERM): the idle floor.
//
// Built three times (bench/run.py): bare; with FLOOR_HTTPS, which also makes
// one HTTPS GET of --get URL through libcurl after its first frame, checked
// against --ca FILE, as the game's start-up probe does; and with
// FLOOR_MUSIC, which also plays one clip in a loop through an SDL audio
// callback, as the game plays its music.
#include <SDL.h>
#include <SDL_ttf.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#ifdef FLOOR_HTTPS
#include <curl/curl.h>
#endif

namespace {

#ifdef FLOOR_HTTPS
std::size_t discard(char* /*data*/, std::size_t size, std::size_t count, void* /*user*/) {
    return size * count;
}

// One GET, moved on once a frame without blocking, as a game loop must.
struct Get {
    CURLM* multi = nullptr;
    CURL* easy = nullptr;
    bool done = false;

    void start(const char* url, const char* ca) {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        multi = curl_multi_init();
        easy = curl_easy_init();
        curl_easy_setopt(easy, CURLOPT_URL, url);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &discard);
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, 15000L);
        if (ca != nullptr) {
            curl_easy_setopt(easy, CURLOPT_CAINFO, ca);
        }
        curl_multi_add_handle(multi, easy);
    }

    void step() {
        if (multi == nullptr || done) {
            return;
        }
        int running = 0;
        curl_multi_perform(multi, &running);
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
            if (message->msg == CURLMSG_DONE) {
                long status = 0;
                curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
                std::fprintf(stderr, "floor: GET %s, status %ld\n",
                             message->data.result == CURLE_OK ? "done" : curl_easy_strerror(message->data.result),
                             status);
                done = true;
            }
        }
    }

    void end() {
        if (multi == nullptr) {
            return;
        }
        curl_multi_remove_handle(multi, easy);
        curl_easy_cleanup(easy);
        curl_multi_cleanup(multi);
        curl_global_cleanup();
    }
};
#endif

#ifdef FLOOR_MUSIC
// A clip as long as the game's music, made once, played on and on.
struct Loop {
    std::vector<std::int16_t> samples;
    std::size_t at = 0;
};

void SDLCALL fill(void* user, Uint8* stream, int length) {
    auto& loop = *static_cast<Loop*>(user);
    auto* out = reinterpret_cast<std::int16_t*>(stream);
    const int frames = length / 4;
    for (int i = 0; i < frames; ++i) {
        out[2 * i] = out[2 * i + 1] = loop.samples[loop.at];
        loop.at = loop.at + 1 == loop.samples.size() ? 0 : loop.at + 1;
    }
}
#endif

}  // namespace

int main(int argc, char** argv) {
    int frames = 600;
    int width = 540;
    int height = 960;
    bool accelerated = false;
    bool wait = false;
    const char* url = nullptr;
    const char* ca = nullptr;
    double clipSeconds = 7.24;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) {
            frames = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--window-size") == 0 && i + 1 < argc) {
            std::sscanf(argv[++i], "%dx%d", &width, &height);
        } else if (std::strcmp(argv[i], "--accelerated") == 0) {
            accelerated = true;
        } else if (std::strcmp(argv[i], "--wait") == 0) {
            wait = true;
        } else if (std::strcmp(argv[i], "--get") == 0 && i + 1 < argc) {
            url = argv[++i];
        } else if (std::strcmp(argv[i], "--ca") == 0 && i + 1 < argc) {
            ca = argv[++i];
        } else if (std::strcmp(argv[i], "--clip-seconds") == 0 && i + 1 < argc) {
            clipSeconds = std::atof(argv[++i]);
        }
    }
    (void)url;
    (void)ca;
    (void)clipSeconds;
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, accelerated ? "1" : "0");
    Uint32 systems = SDL_INIT_VIDEO;
#ifdef FLOOR_MUSIC
    systems |= SDL_INIT_AUDIO;
#endif
    if (SDL_Init(systems) != 0 || TTF_Init() != 0) {
        std::fprintf(stderr, "floor: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Window* window = SDL_CreateWindow("Quibbix", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                          SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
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
    const SDL_Rect where{(width - surface->w) / 2, height / 3, surface->w, surface->h};
    SDL_FreeSurface(surface);

#ifdef FLOOR_MUSIC
    // The game's device: its rate, format, channels and buffer.
    Loop loop;
    loop.samples.resize(static_cast<std::size_t>(std::max(1.0, clipSeconds * 44100.0)));
    for (std::size_t i = 0; i < loop.samples.size(); ++i) {
        loop.samples[i] = static_cast<std::int16_t>(6000.0 * std::sin(static_cast<double>(i) * 0.0627));
    }
    SDL_AudioSpec wanted{};
    wanted.freq = 44100;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 2;
    wanted.samples = 2048;
    wanted.callback = fill;
    wanted.userdata = &loop;
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
    if (device == 0) {
        std::fprintf(stderr, "floor: %s\n", SDL_GetError());
        return 1;
    }
#endif
#ifdef FLOOR_HTTPS
    Get get;
#endif

    const Uint64 frequency = SDL_GetPerformanceFrequency();
    Uint64 deadline = SDL_GetPerformanceCounter();
    bool running = true;
    int drawn = 0;
    for (int frame = 0; frame < frames && running; ++frame) {
        SDL_Event event;
        while (SDL_PollEvent(&event) != 0) {
            running = running && event.type != SDL_QUIT;
        }
#ifdef FLOOR_HTTPS
        get.step();
#endif
        SDL_SetRenderDrawColor(renderer, 23, 33, 58, 255);
        SDL_RenderClear(renderer);
        SDL_RenderCopy(renderer, text, nullptr, &where);
        SDL_RenderPresent(renderer);
        ++drawn;
        if (frame == 0) {
            std::fprintf(stderr, "floor: first frame drawn\n");
#ifdef FLOOR_HTTPS
            if (url != nullptr) {
                get.start(url, ca);
            }
#endif
#ifdef FLOOR_MUSIC
            SDL_PauseAudioDevice(device, 0);
#endif
        }
        deadline += frequency / 60;
        const Uint64 now = SDL_GetPerformanceCounter();
        if (deadline > now) {
            SDL_Delay(static_cast<Uint32>((deadline - now) * 1000 / frequency));
        } else {
            deadline = now;
        }
    }
    SDL_Event event;
    while (wait && running && SDL_WaitEvent(&event) != 0) {
        running = event.type != SDL_QUIT;
    }
    std::fprintf(stderr, "floor: frames drawn: %d\n", drawn);
#ifdef FLOOR_HTTPS
    get.end();
#endif
#ifdef FLOOR_MUSIC
    SDL_CloseAudioDevice(device);
#endif
    SDL_DestroyTexture(text);
    TTF_CloseFont(font);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    TTF_Quit();
    SDL_Quit();
    return 0;
}
