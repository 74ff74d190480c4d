// Pictures written and read back through libpng, and the icon made from them.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "desktop/Icon.h"
#include "desktop/Png.h"
#include "support/Harness.h"

namespace quibbix {
namespace {

// Writes small hand-made pictures with writePng, reads them back with readPng and looks at what
// the folder holds afterwards. Each file test has a temporary folder of its own, so leftovers()
// can find stray files by listing it. onePixel() is the known picture and isPicture() recognises
// it, which shows where a write landed. Refused writes are judged by the false returned, the
// error's text and the untouched folder. The last test draws the icon and samples single pixels.
TEST(Png, WhatIsWrittenReadsBackPixelForPixel) {
    test::TempDir dir;
    RgbaImage image;
    image.width = 3;
    image.height = 2;
    // Six pixels of four bytes, row by row. Their alphas differ, and the third is blue with alpha
    // 0: its colour would be lost if transparent pixels were blanked or multiplied by their alpha.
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
    // Neither the missing folders nor part of a file may have been made on the way to the failure.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));

    // Emptied before each attempt, so that an earlier message cannot pass for this one's.
    error.clear();
    EXPECT_FALSE(writePng(dir.path() / "empty.png", RgbaImage{}, error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "empty.png"));

    error.clear();
    RgbaImage back;
    EXPECT_FALSE(readPng(dir.write("junk.png", "not a picture"), back, error));
    EXPECT_NE(error.find("junk.png"), std::string::npos) << error;
}

namespace fs = std::filesystem;

RgbaImage onePixel() {
    RgbaImage image;
    image.width = 1;
    image.height = 1;
    image.pixels = {10, 20, 30, 255};
    return image;
}

std::string contentOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A file that is missing or cannot be read is simply not the picture; the error is dropped.
bool isPicture(const fs::path& file) {
    RgbaImage back;
    std::string error;
    return readPng(file, back, error) && back.pixels == onePixel().pixels;
}

// Names in the folder besides the ones a test made.
std::vector<std::string> leftovers(const fs::path& folder, const std::vector<std::string>& made) {
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (std::find(made.begin(), made.end(), name) == made.end()) {
            out.push_back(name);
        }
    }
    return out;
}

TEST(Png, AWriteNeverGoesThroughALinkPlantedBesideItsFile) {
    // Where a fixed temporary name would be: a link to a file of someone else's.
    test::TempDir dir;
    const fs::path victim = dir.write("victim.txt", "precious");
    const fs::path shot = dir.path() / "shot.png";
    for (const char* planted : {"shot.png.partial", "shot.png.tmp", "shot.png.tmp-000000"}) {
        fs::create_symlink(victim, dir.path() / planted);
    }
    std::string error;
    ASSERT_TRUE(writePng(shot, onePixel(), error)) << error;
    // Writing through any of the planted links would have changed this text.
    EXPECT_EQ(contentOf(victim), "precious");
    EXPECT_TRUE(isPicture(shot));
    // The planted links are taken as known, so a temporary file under yet another name would show
    // up here.
    EXPECT_TRUE(
        leftovers(dir.path(), {"victim.txt", "shot.png", "shot.png.partial", "shot.png.tmp", "shot.png.tmp-000000"})
            .empty());
}

TEST(Png, OnlyARegularFileIsReplacedAndALinkIsFollowedToIt) {
    test::TempDir dir;
    const fs::path fifo = dir.path() / "pipe.png";
    // Opening a pipe for writing waits for a reader, and there is none: a writer that opened it in
    // the plain way would hang the test.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directory(dir.path() / "folder.png");
    // A device node like /dev/null, where a root may make one.
    const fs::path device = dir.path() / "null.png";
    // Making a device needs privileges; without them the call fails and the table's row for it is
    // skipped.
    const bool haveDevice = ::mknod(device.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
    const fs::path target = dir.write("target.png", "old");
    // A relative target is looked up from the link's own folder, not from the working directory.
    fs::create_symlink("target.png", dir.path() / "link.png");
    fs::create_symlink("later.png", dir.path() / "dangling.png");
    fs::create_symlink("pipe.png", dir.path() / "to-pipe.png");

    const struct {
        const char* name;
        bool written;
        // Where the picture lands, when written.
        const char* lands;
    } table[] = {
        {"pipe.png", false, nullptr},       {"folder.png", false, nullptr},   {"null.png", false, nullptr},
        {"to-pipe.png", false, nullptr},    {"link.png", true, "target.png"}, {"dangling.png", true, "later.png"},
        {"target.png", true, "target.png"},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        if (std::string(row.name) == "null.png" && !haveDevice) {
            continue;
        }
        std::string error;
        EXPECT_EQ(writePng(dir.path() / row.name, onePixel(), error), row.written) << error;
        if (row.written) {
            EXPECT_TRUE(isPicture(dir.path() / row.lands));
        } else {
            EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
            // The error must give the name asked for: for a link to the pipe that is to-pipe.png.
            EXPECT_NE(error.find(row.name), std::string::npos) << error;
        }
    }
    // symlink_status looks at the name itself without following it, so a regular file put in the
    // pipe's place would be noticed.
    EXPECT_EQ(fs::symlink_status(fifo).type(), fs::file_type::fifo);
    EXPECT_TRUE(fs::is_directory(dir.path() / "folder.png"));
    if (haveDevice) {
        EXPECT_EQ(fs::symlink_status(device).type(), fs::file_type::character);
    }
    // Renaming a finished file onto the link's name would have replaced the link; the picture has
    // to go to its target instead.
    EXPECT_TRUE(fs::is_symlink(dir.path() / "link.png"));
    EXPECT_TRUE(fs::is_symlink(dir.path() / "dangling.png"));
    EXPECT_TRUE(leftovers(dir.path(), {"pipe.png", "folder.png", "null.png", "target.png", "link.png", "dangling.png",
                                       "later.png", "to-pipe.png"})
                    .empty());
}

TEST(Png, ARefusalIsOneShortLineWithTheReason) {
    test::TempDir dir;
    std::string error;
    // A NUL would cut the name the system sees short.
    const fs::path withNul = dir.path() / std::string("a.png\0b.png", 11);
    // The name is 11 bytes long, five on each side of the NUL. Passed on as it is, it would have
    // made a file called a.png.
    EXPECT_FALSE(writePng(withNul, onePixel(), error));
    EXPECT_NE(error.find("NUL"), std::string::npos) << error;
    EXPECT_TRUE(fs::is_empty(dir.path()));

    error.clear();
    EXPECT_FALSE(writePng(dir.path() / "no" / "such.png", onePixel(), error));
    EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;

    error.clear();
    // Longer than a file name may be, so the system refuses it.
    const fs::path deep = dir.path() / std::string(6000, 'x') / "x.png";
    EXPECT_FALSE(writePng(deep, onePixel(), error));
    // The folder's name alone is 6000 characters, so a message below 4300 cannot hold all of it.
    EXPECT_LT(error.size(), 4300U);
    EXPECT_EQ(error.find('\n'), std::string::npos);
    EXPECT_NE(error.find("..."), std::string::npos) << "the name is cut";
}

TEST(Icon, IsASquareTileWithTransparentCornersAndTheAccentInTheMiddle) {
    std::string error;
    auto fonts = Fonts::open(error);
    ASSERT_NE(fonts, nullptr) << error;
    const RgbaImage icon = drawIcon(128, *fonts);
    ASSERT_EQ(icon.width, 128);
    ASSERT_EQ(icon.height, 128);
    // Index 3 is a pixel's alpha, and 0 is fully transparent.
    EXPECT_EQ(icon.at(0, 0)[3], 0);      // outside the rounded tile
    EXPECT_EQ(icon.at(127, 127)[3], 0);  // likewise
    EXPECT_EQ(icon.at(64, 4)[3], 255);   // the tile's top edge
    // The yellow disc left of the question mark.
    const std::uint8_t* disc = icon.at(30, 64);
    // Much red and green with little blue is yellow; limits rather than exact values leave room
    // for a slightly different shade.
    EXPECT_GT(disc[0], 240);
    EXPECT_GT(disc[1], 180);
    EXPECT_LT(disc[2], 90);
}

}  // namespace
}  // namespace quibbix
