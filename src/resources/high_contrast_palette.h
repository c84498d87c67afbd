// The sixteen colours of high contrast, for a pupil who sees little or does
// not tell red from green: every colour keeps its role; the sea and the
// paper are both dark, so that every line on the chart is bright on either;
// the instruments' fill lies between black and white text; the two tracks
// differ in hue for every eye. Every pair of colours that carries a meaning
// reaches 4.5:1 for texts and 3:1 for lines and bars, and stays apart for a
// deuteranope; the tests compute the tables from this one.
#pragma once

#include "resources/default_palette.h"

namespace resources {

inline constexpr Rgb8Table kHighContrastPalette = {{
    {0, 0, 0},         // black: texts on the instruments, the forward bar
    {0, 0, 60},        // dark blue: the sea, the boxes of conditions and menus
    {0, 0, 90},        // blue: the sea's waves
    {40, 40, 120},     // sky blue: the sea's glints
    {0, 255, 255},     // cyan: the pencil, the pupil's lines, the reverse bar
    {0, 150, 150},     // light green: the route, the wait message
    {0, 137, 0},       // green: the instruments' fill, the good news
    {20, 20, 20},      // dark grey: the screen round the chart
    {40, 40, 40},      // grey: the squared paper (dark, as the sea), the boxes' edges
    {170, 85, 170},    // violet
    {120, 0, 0},       // dark red: the warnings
    {230, 40, 40},     // red: the ship's track
    {150, 80, 255},    // orange: the right pupil's track
    {255, 255, 0},     // yellow: the axes, the instruments' frames
    {255, 255, 170},   // light yellow
    {255, 255, 255},   // white: texts, the grid on the paper
}};

}  // namespace resources
