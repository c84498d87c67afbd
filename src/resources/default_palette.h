// The program's built-in sixteen colours as 8-bit red, green and blue: the
// colours of the wait screen and the task screens, in which the sprite sheet
// and the field pictures are shown. A header of its own, so that the build's
// picture painter uses the same table as the program.
#pragma once

#include <array>
#include <cstdint>

namespace resources {

using Rgb8Table = std::array<std::array<uint8_t, 3>, 16>;

inline constexpr Rgb8Table kDefaultPalette = {{
    {0, 0, 0},       {0, 0, 170},     {0, 0, 255},     {0, 170, 255},  {0, 255, 255},  {85, 255, 170},
    {0, 170, 0},     {68, 68, 68},    {170, 170, 170}, {170, 85, 170}, {170, 0, 0},    {255, 0, 0},
    {255, 170, 0},   {255, 255, 0},   {255, 255, 170}, {255, 255, 255},
}};

}  // namespace resources
