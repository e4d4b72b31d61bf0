// The view: the window's frame size in pixels and the design resolution the game lays out in.
// Exact fit stretches the whole design area over the frame (no borders, aspect not kept).
// Depends on Ref and Geometry.
#pragma once

#include <string>

#include "engine/base/Geometry.h"
#include "engine/base/Ref.h"

namespace engine {

enum class ResolutionPolicy { ExactFit };

class View : public Ref {
public:
    // The design resolution starts equal to the frame size.
    static View* create(const std::string& name, Size frameSize);

    const std::string& name() const { return name_; }
    Size frameSize() const { return frame_; }
    void setFrameSize(Size size) { frame_ = size; }
    void setDesignResolutionSize(Size design, ResolutionPolicy policy);
    Size designResolutionSize() const { return design_; }
    ResolutionPolicy resolutionPolicy() const { return policy_; }
    // With exact fit the whole design area shows, from the origin.
    Size visibleSize() const { return design_; }
    Vec2 visibleOrigin() const { return {}; }

    // Frame pixels (origin top-left, y down) to design units (origin bottom-left, y up), and back.
    Vec2 frameToDesign(Vec2 framePoint) const;
    Vec2 designToFrame(Vec2 designPoint) const;

private:
    View(std::string name, Size frameSize) : name_(std::move(name)), frame_(frameSize), design_(frameSize) {}
    std::string name_;
    Size frame_;
    Size design_;
    ResolutionPolicy policy_ = ResolutionPolicy::ExactFit;
};

}  // namespace engine
