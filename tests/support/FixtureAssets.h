// A test base for nodes made from the small fixture pictures and fonts of tests/engine/fixtures:
// the asset root points there with no search paths, the journal collects the log, and what the
// test made is released again.
#pragma once

#include <gtest/gtest.h>

#include "engine/base/Ref.h"
#include "engine/platform/Files.h"
#include "engine/platform/Journal.h"
#include "engine/platform/Log.h"
#include "engine/render/Texture.h"

class FixtureAssetsTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Files::instance().setAssetRoot(ZORBOLT_TEST_DIR "/engine/fixtures");
        engine::Files::instance().setSearchPaths({});
        engine::Journal::instance().clear();
        engine::Journal::instance().setEnabled(true);
        engine::setLogEchoPriority(engine::LogPriority::Error);
    }
    void TearDown() override {
        engine::AutoreleasePool::instance().drain();
        engine::TextureCache::instance().removeUnusedTextures();
        engine::Journal::instance().setEnabled(false);
        engine::Journal::instance().clear();
        engine::setLogEchoPriority(engine::LogPriority::Warn);
    }
};
