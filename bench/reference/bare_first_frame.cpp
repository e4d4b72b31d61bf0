// The start-up benchmark's reference: a bare SDL program that loads the pictures of the game's
// first scene with SDL2_image, draws each once with SDL_RenderCopy into a software renderer's
// 800 × 1280 surface, and writes that frame as a PNG, as `zorbolt --headless` does with
// `frames 1` and `screenshot`. Nothing of the engine is linked. It does what a careful
// hand-written program would: a picture wholly off the canvas is never loaded, one without
// alpha is copied unblended, and the PNG's bytes leave as the encoder makes them.
//   bare_first_frame PICTURES OUT.png
// PICTURES has one picture a line: "X Y W H PATH" (pixels, top-left origin) in drawing order.
#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <string>

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 1280;

// Each chunk of the encoder straight to the file, unbuffered.
SDL_RWops* unbufferedFile(const char* path) {
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    SDL_RWops* stream = fd >= 0 ? SDL_AllocRW() : nullptr;
    if (!stream) {
        if (fd >= 0) close(fd);
        return nullptr;
    }
    stream->hidden.unknown.data1 = reinterpret_cast<void*>(static_cast<intptr_t>(fd));
    stream->write = [](SDL_RWops* rw, const void* bytes, size_t size, size_t count) -> size_t {
        const int out = static_cast<int>(reinterpret_cast<intptr_t>(rw->hidden.unknown.data1));
        const char* at = static_cast<const char*>(bytes);
        size_t left = size * count;
        while (left > 0) {
            const ssize_t n = write(out, at, left);
            if (n <= 0) return 0;
            at += n;
            left -= static_cast<size_t>(n);
        }
        return count;
    };
    stream->close = [](SDL_RWops* rw) {
        const int result = close(static_cast<int>(reinterpret_cast<intptr_t>(rw->hidden.unknown.data1)));
        SDL_FreeRW(rw);
        return result;
    };
    return stream;
}

bool onCanvas(const SDL_Rect& r) { return r.x < kWidth && r.y < kHeight && r.x + r.w > 0 && r.y + r.h > 0; }

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: bare_first_frame PICTURES OUT.png\n");
        return 2;
    }
    std::ifstream list(argv[1]);
    if (!list) {
        std::fprintf(stderr, "bare_first_frame: cannot read %s\n", argv[1]);
        return 1;
    }
    IMG_Init(IMG_INIT_PNG);
    SDL_Surface* canvas = SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* renderer = canvas ? SDL_CreateSoftwareRenderer(canvas) : nullptr;
    if (!renderer) {
        std::fprintf(stderr, "bare_first_frame: %s\n", SDL_GetError());
        return 1;
    }
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);

    // A picture drawn twice is loaded once, as any program would.
    std::map<std::string, SDL_Texture*> textures;
    SDL_Rect where{};
    std::string path;
    while (list >> where.x >> where.y >> where.w >> where.h && std::getline(list >> std::ws, path)) {
        if (!onCanvas(where)) continue;
        SDL_Texture*& texture = textures[path];
        if (!texture) {
            SDL_Surface* loaded = IMG_Load(path.c_str());
            if (!loaded) {
                std::fprintf(stderr, "bare_first_frame: %s\n", IMG_GetError());
                return 1;
            }
            const bool opaque = loaded->format->Amask == 0 && !SDL_HasColorKey(loaded);
            if (opaque) {
                SDL_Surface* converted = SDL_ConvertSurface(loaded, canvas->format, 0);
                SDL_FreeSurface(loaded);
                loaded = converted;
            }
            texture = loaded ? SDL_CreateTextureFromSurface(renderer, loaded) : nullptr;
            SDL_FreeSurface(loaded);
            if (!texture) {
                std::fprintf(stderr, "bare_first_frame: %s\n", SDL_GetError());
                return 1;
            }
            SDL_SetTextureBlendMode(texture, opaque ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
            SDL_SetTextureScaleMode(texture, SDL_ScaleModeLinear);
        }
        SDL_RenderCopy(renderer, texture, nullptr, &where);
    }
    SDL_RenderPresent(renderer);
    SDL_RWops* out = unbufferedFile(argv[2]);
    const int saved = out ? IMG_SavePNG_RW(canvas, out, 1) : -1;
    if (saved != 0) std::fprintf(stderr, "bare_first_frame: %s\n", IMG_GetError());

    for (auto& [name, texture] : textures) SDL_DestroyTexture(texture);
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(canvas);
    IMG_Quit();
    return saved == 0 ? 0 : 1;
}
