/*
 * Paints the icon off screen and returns its pixels. A small draw list goes through the game's
 * Renderer onto an SDL software surface, in list order from the tile up to the tick, and the rows
 * are then copied into the image. If the surface or its renderer cannot be made, the image comes
 * back empty, with width and height 0.
 */
#include "desktop/Icon.h"

#include <cstring>

#include <SDL.h>

#include "desktop/Renderer.h"

namespace quibbix {

namespace {

DrawCommand shape(DrawKind kind, CanvasRect rect, Color color, float radius = 0.0F) {
    DrawCommand command;
    command.kind = kind;
    command.rect = rect;
    command.color = color;
    command.cornerRadius = radius;
    return command;
}

}  // namespace

RgbaImage drawIcon(int size, const Fonts& fonts) {
    RgbaImage image;
    // RGBA32 names the byte order in memory whatever the machine's endianness, so the rows can be
    // copied into the image as they are.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, size, size, 32, SDL_PIXELFORMAT_RGBA32);
    if (surface == nullptr) {
        return image;
    }
    SDL_Renderer* target = SDL_CreateSoftwareRenderer(surface);
    if (target != nullptr) {
        constexpr Color kNavy = Color::fromBytes(23, 33, 58, 255);
        constexpr Color kYellow = Color::fromBytes(255, 200, 61, 255);
        constexpr Color kGreen = Color::fromBytes(46, 204, 113, 255);
        // Laid out on a 1080-unit square.
        DrawList list;
        list.commands.push_back(shape(DrawKind::Image, {20.0F, 20.0F, 1040.0F, 1040.0F}, kNavy, 220.0F));
        // A radius of half the side turns the square into a disc: 370 of 740 here, 165 of 330 for
        // the green one.
        list.commands.push_back(shape(DrawKind::Image, {170.0F, 150.0F, 740.0F, 740.0F}, kYellow, 370.0F));
        DrawCommand mark = shape(DrawKind::Text, {170.0F, 150.0F, 740.0F, 740.0F}, kNavy);
        mark.text = "?";
        mark.fontSize = 620.0F;
        mark.bold = true;
        list.commands.push_back(mark);
        list.commands.push_back(shape(DrawKind::Image, {680.0F, 680.0F, 330.0F, 330.0F}, kGreen, 165.0F));
        DrawCommand tick = shape(DrawKind::Text, {680.0F, 680.0F, 330.0F, 330.0F}, Color{1.0F, 1.0F, 1.0F, 1.0F});
        tick.text = "\u2713";
        tick.fontSize = 240.0F;
        tick.bold = true;
        list.commands.push_back(tick);

        Renderer renderer(target, fonts);
        Renderer::Looks looks;
        // Keeps the pixels outside the tile's rounded corners at alpha 0.
        looks.transparent = true;
        renderer.draw(list, Letterbox::scaled(static_cast<float>(size) / kCanvasWidth, size, size), looks);
        // SDL queues its drawing; without the flush the surface could be read before it is
        // painted.
        SDL_RenderFlush(target);
        image.width = size;
        image.height = size;
        image.pixels.resize(static_cast<std::size_t>(size) * static_cast<std::size_t>(size) * 4U);
        // Row by row, because the surface's pitch may be longer than `size` * 4 bytes while the
        // image has no padding.
        for (int y = 0; y < size; ++y) {
            std::memcpy(image.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(size) * 4U,
                        static_cast<const Uint8*>(surface->pixels) + y * surface->pitch,
                        static_cast<std::size_t>(size) * 4U);
        }
        SDL_DestroyRenderer(target);
    }
    SDL_FreeSurface(surface);
    return image;
}

}  // namespace quibbix
