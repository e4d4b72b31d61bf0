// The start-up benchmark's reference: a bare SDL program that loads the pictures of the game's
// first scene with SDL2_image, renders its texts with SDL2_ttf, draws each once with
// SDL_RenderCopy into a software renderer's
// 800 × 1280 surface, and writes that frame as a PNG, as `zorbolt --headless` does with
// `frames 1` and `screenshot`. Nothing of the engine is linked. It does what a careful
// hand-written program would: a picture wholly off the canvas is never loaded, one without
// alpha is copied unblended, and the PNG's bytes leave as the encoder makes them.
//   bare_first_frame ITEMS OUT.png
// ITEMS has one thing to draw a line, in drawing order, boxes in pixels from the top left:
//   "P X Y W H PATH" a picture;  "T X Y W H POINTS R G B A FONT-PATH<tab>TEXT" a line of text.
#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <SDL2/SDL_ttf.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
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

bool fail(const char* what) {
    std::fprintf(stderr, "bare_first_frame: %s\n", what);
    return false;
}

bool drawPicture(SDL_Renderer* renderer, const SDL_PixelFormat* canvas, std::map<std::string, SDL_Texture*>& textures,
                 const SDL_Rect& where, const std::string& path) {
    SDL_Texture*& texture = textures[path];
    if (!texture) {
        SDL_Surface* loaded = IMG_Load(path.c_str());
        if (!loaded) return fail(IMG_GetError());
        const bool opaque = loaded->format->Amask == 0 && !SDL_HasColorKey(loaded);
        if (opaque) {
            SDL_Surface* converted = SDL_ConvertSurface(loaded, canvas, 0);
            SDL_FreeSurface(loaded);
            loaded = converted;
        }
        texture = loaded ? SDL_CreateTextureFromSurface(renderer, loaded) : nullptr;
        SDL_FreeSurface(loaded);
        if (!texture) return fail(SDL_GetError());
        SDL_SetTextureBlendMode(texture, opaque ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(texture, SDL_ScaleModeLinear);
    }
    return SDL_RenderCopy(renderer, texture, nullptr, &where) == 0 || fail(SDL_GetError());
}

bool drawText(SDL_Renderer* renderer, const SDL_Rect& where, float points, SDL_Color color, const std::string& fontPath,
              const std::string& text) {
    TTF_Font* font = TTF_OpenFont(fontPath.c_str(), static_cast<int>(points + 0.5f));
    SDL_Surface* line = font ? TTF_RenderUTF8_Blended(font, text.c_str(), color) : nullptr;
    SDL_Texture* texture = line ? SDL_CreateTextureFromSurface(renderer, line) : nullptr;
    if (line) SDL_FreeSurface(line);
    if (font) TTF_CloseFont(font);
    if (!texture) return fail(TTF_GetError());
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    SDL_SetTextureAlphaMod(texture, color.a);
    const bool drawn = SDL_RenderCopy(renderer, texture, nullptr, &where) == 0;
    SDL_DestroyTexture(texture);
    return drawn || fail(SDL_GetError());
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
    TTF_Init();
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
    std::string item;
    while (std::getline(list, item)) {
        std::istringstream fields(item);
        char kind = 0;
        SDL_Rect where{};
        fields >> kind >> where.x >> where.y >> where.w >> where.h;
        if (!fields || !onCanvas(where)) continue;
        bool drawn = true;
        if (kind == 'P') {
            std::string path;
            std::getline(fields >> std::ws, path);
            drawn = drawPicture(renderer, canvas->format, textures, where, path);
        } else if (kind == 'T') {
            float points = 0;
            int r = 0, g = 0, b = 0, a = 0;
            std::string font, text;
            fields >> points >> r >> g >> b >> a;
            std::getline(fields >> std::ws, font, '\t');
            std::getline(fields, text);
            const auto byte = [](int v) { return static_cast<Uint8>(v); };
            drawn = drawText(renderer, where, points, SDL_Color{byte(r), byte(g), byte(b), byte(a)}, font, text);
        }
        if (!drawn) return 1;
    }
    SDL_RenderPresent(renderer);
    SDL_RWops* out = unbufferedFile(argv[2]);
    const int saved = out ? IMG_SavePNG_RW(canvas, out, 1) : -1;
    if (saved != 0) std::fprintf(stderr, "bare_first_frame: %s\n", IMG_GetError());

    for (auto& [name, texture] : textures) SDL_DestroyTexture(texture);
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(canvas);
    TTF_Quit();
    IMG_Quit();
    return saved == 0 ? 0 : 1;
}
