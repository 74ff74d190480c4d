// Pictures written and read back through libpng, and the icon made from them.
#include <gtest/gtest.h>

#include <filesystem>

#include "desktop/Icon.h"
#include "desktop/Png.h"
#include "support/Harness.h"

namespace quibbix {
namespace {

TEST(Png, WhatIsWrittenReadsBackPixelForPixel) {
    test::TempDir dir;
    RgbaImage image;
    image.width = 3;
    image.height = 2;
    image.pixels = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 1, 2, 3, 4, 250, 251, 252, 253, 9, 8, 7, 6};
    std::string error;
    ASSERT_TRUE(writePng(dir.path() / "p.png", image, error)) << error;
    RgbaImage back;
    ASSERT_TRUE(readPng(dir.path() / "p.png", back, error)) << error;
    EXPECT_EQ(back.width, 3);
    EXPECT_EQ(back.height, 2);
    EXPECT_EQ(back.pixels, image.pixels);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "p.png.partial"));
}

TEST(Png, AFailedWriteOrReadSaysWhyAndLeavesNothing) {
    test::TempDir dir;
    RgbaImage image;
    image.width = 1;
    image.height = 1;
    image.pixels = {1, 2, 3, 4};
    std::string error;
    EXPECT_FALSE(writePng(dir.path() / "no" / "such" / "folder.png", image, error));
    EXPECT_NE(error.find("folder.png"), std::string::npos) << error;
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));

    error.clear();
    EXPECT_FALSE(writePng(dir.path() / "empty.png", RgbaImage{}, error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "empty.png"));

    error.clear();
    RgbaImage back;
    EXPECT_FALSE(readPng(dir.write("junk.png", "not a picture"), back, error));
    EXPECT_NE(error.find("junk.png"), std::string::npos) << error;
}

TEST(Icon, IsASquareTileWithTransparentCornersAndTheAccentInTheMiddle) {
    std::string error;
    auto fonts = Fonts::open(error);
    ASSERT_NE(fonts, nullptr) << error;
    const RgbaImage icon = drawIcon(128, *fonts);
    ASSERT_EQ(icon.width, 128);
    ASSERT_EQ(icon.height, 128);
    EXPECT_EQ(icon.at(0, 0)[3], 0);      // outside the rounded tile
    EXPECT_EQ(icon.at(127, 127)[3], 0);  // likewise
    EXPECT_EQ(icon.at(64, 4)[3], 255);   // the tile's top edge
    // The yellow disc left of the question mark.
    const std::uint8_t* disc = icon.at(30, 64);
    EXPECT_GT(disc[0], 240);
    EXPECT_GT(disc[1], 180);
    EXPECT_LT(disc[2], 90);
}

}  // namespace
}  // namespace quibbix
