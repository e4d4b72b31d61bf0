// Pictures as the nodes share them: a texture record per picture file, with its size in
// pixels, and the cache that hands them out and drops the ones no node uses any more.
// Only the file's header is read here; a drawing backend loads the pixels itself (from
// path()) and keeps what it made in the record. Depends on Ref and Files.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "engine/base/Ref.h"

namespace engine {

class Texture : public Ref {
public:
    // What a backend keeps with a texture (an uploaded copy of the pixels, say); it goes
    // when the texture goes, or when the backend asks the cache to drop all of them.
    class BackendData {
    public:
        virtual ~BackendData() = default;
    };

    // The name the picture was asked for by, and the file it was found at ("" when missing).
    const std::string& file() const { return file_; }
    const std::string& path() const { return path_; }
    int width() const { return width_; }
    int height() const { return height_; }
    // A missing or unreadable picture has no size and draws as nothing.
    bool valid() const { return width_ > 0 && height_ > 0; }

    BackendData* backendData() const { return backend_.get(); }
    void setBackendData(std::unique_ptr<BackendData> data) { backend_ = std::move(data); }

private:
    friend class TextureCache;
    Texture(std::string file, std::string path, int width, int height)
        : file_(std::move(file)), path_(std::move(path)), width_(width), height_(height) {}

    std::string file_, path_;
    int width_, height_;
    std::unique_ptr<BackendData> backend_;
};

class TextureCache {
public:
    static TextureCache& instance();

    // The texture of a picture file, looked up through the search paths on first use and
    // shared after that. Never null: a missing picture gives an empty texture that is not
    // kept (so a file that turns up later is found), and is logged the first time only.
    // The result belongs to the cache or to the current frame; retain it to keep it.
    Texture* addImage(const std::string& file);
    // The cached texture of a file, or null.
    Texture* find(const std::string& file) const;
    // Drops every texture that only the cache still holds.
    void removeUnusedTextures();
    // Drops every backend's data from every texture (a backend that shuts down).
    void dropBackendData();
    // Textures held by the cache right now.
    std::size_t textureCount() const { return textures_.size(); }

private:
    std::unordered_map<std::string, RefPtr<Texture>> textures_;
    std::unordered_set<std::string> reportedMissing_;
};

// The pixel size of a picture file: read from the header of a PNG, otherwise by decoding the
// picture; false when the file is not a picture that can be read.
bool readPictureSize(const std::string& path, int& width, int& height);

}  // namespace engine
