// The start-up benchmark's reference: a bare SDL program that loads the pictures of the game's
// first scene with SDL2_image, draws each once with SDL_RenderCopy into a software renderer's
// 800 × 1280 surface, and writes that frame as a PNG, as `zorbolt --headless` does with
// `frames 1` and `screenshot`. Nothing of the engine is linked.
//   bare_first_frame PICTURES OUT.png
// PICTURES has one picture a line: "X Y W H PATH" (pixels, top-left origin) in drawing order.
#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <string>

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
    SDL_Surface* canvas = SDL_CreateRGBSurfaceWithFormat(0, 800, 1280, 32, SDL_PIXELFORMAT_ARGB8888);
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
        SDL_Texture*& texture = textures[path];
        if (!texture) texture = IMG_LoadTexture(renderer, path.c_str());
        if (!texture) {
            std::fprintf(stderr, "bare_first_frame: %s\n", IMG_GetError());
            return 1;
        }
        SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(texture, SDL_ScaleModeLinear);
        SDL_RenderCopy(renderer, texture, nullptr, &where);
    }
    SDL_RenderPresent(renderer);
    const int saved = IMG_SavePNG(canvas, argv[2]);
    if (saved != 0) std::fprintf(stderr, "bare_first_frame: %s\n", IMG_GetError());

    for (auto& [name, texture] : textures) SDL_DestroyTexture(texture);
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(canvas);
    IMG_Quit();
    return saved == 0 ? 0 : 1;
}
