// Transition timing and layout. The slide eases out so the incoming scene settles gently; the
// fade gives each tile a short window, later the nearer it lies to the bottom-left corner.
#include "engine/render/Renderer.h"
#include "engine/scene/Transition.h"

#include <algorithm>
#include <array>

namespace engine {
namespace {
// Same slack as the scheduler: a 0.5 s transition ends on frame 30 of 1/60 s, not 31.
constexpr float kSlack = 1e-4f;
// The share of the transition over which one tile shrinks away.
constexpr float kTileWindow = 0.3f;
}  // namespace

TransitionScene* TransitionScene::create(TransitionKind kind, float duration, Scene* incoming) {
    return createInitialised<TransitionScene>(kind, duration, incoming);
}

bool TransitionScene::init(TransitionKind kind, float duration, Scene* incoming) {
    if (!incoming || !Scene::init()) return false;
    kind_ = kind;
    duration_ = std::max(0.0f, duration);
    incoming_ = incoming;
    return true;
}

std::string_view TransitionScene::kindName() const {
    return kind_ == TransitionKind::FadeTopRight ? "fade-tr" : "slide-in-r";
}

float TransitionScene::progress() const {
    if (elapsed_ + kSlack >= duration_) return 1.0f;
    return std::clamp(elapsed_ / duration_, 0.0f, 1.0f);
}

float TransitionScene::tileScale(int column, int row) const {
    if (column < 0 || column >= kTileColumns || row < 0 || row >= kTileRows || isDone()) return 0.0f;
    // 0 for the top-right tile, 1 for the bottom-left one.
    const float start = static_cast<float>((kTileColumns - 1 - column) + (kTileRows - 1 - row)) /
                        static_cast<float>(kTileColumns + kTileRows - 2);
    const float gone = (progress() - start * (1.0f - kTileWindow)) / kTileWindow;
    return 1.0f - std::clamp(gone, 0.0f, 1.0f);
}

Vec2 TransitionScene::incomingOffset() const {
    if (kind_ != TransitionKind::SlideInRight) return {};
    const float remaining = 1.0f - progress();
    return {contentSize().width * remaining * remaining, 0};
}

Vec2 TransitionScene::outgoingOffset() const {
    if (kind_ != TransitionKind::SlideInRight) return {};
    return incomingOffset() - Vec2(contentSize().width, 0);
}

void TransitionScene::placeScenes() {
    incoming_->setPosition(incomingOffset());
    if (outgoing_) outgoing_->setPosition(outgoingOffset());
}

void TransitionScene::visit(Renderer& renderer, const Affine& parentToWorld, float parentOpacity) {
    if (!isVisible()) return;
    const Affine toWorld = parentToWorld * nodeToParentTransform();
    incoming_->visit(renderer, toWorld, parentOpacity);
    if (!outgoing_ || isDone()) return;
    const auto drawOutgoing = [&] { outgoing_->visit(renderer, toWorld, parentOpacity); };
    if (kind_ != TransitionKind::FadeTopRight) return drawOutgoing();
    std::array<float, kTileColumns * kTileRows> scales{};
    for (int row = 0; row < kTileRows; ++row)
        for (int column = 0; column < kTileColumns; ++column) scales[row * kTileColumns + column] = tileScale(column, row);
    renderer.drawTiled(kTileColumns, kTileRows, scales, drawOutgoing);
}

void TransitionScene::begin(Scene* outgoing) {
    outgoing_ = outgoing;
    elapsed_ = 0;
    onEnter();
    if (outgoing_) outgoing_->onExitTransitionDidStart();
    incoming_->onEnter();
    placeScenes();
}

void TransitionScene::advance(float dt) {
    elapsed_ += dt;
    placeScenes();
}

void TransitionScene::finish(bool cleanupOutgoing) {
    elapsed_ = duration_;
    incoming_->setPosition(Vec2());
    if (RefPtr<Scene> outgoing = std::move(outgoing_)) {
        outgoing->setPosition(Vec2());
        outgoing->onExit();
        if (cleanupOutgoing) outgoing->cleanup();
    }
    incoming_->onEnterTransitionDidFinish();
    onExit();
}

}  // namespace engine
