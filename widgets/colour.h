// Colour numbers as the settings file keeps font colours: red + 256 x green +
// 65536 x blue (0 is black), or a system colour: the highest bit set and the
// system colour's index in the lowest byte (window text is -2147483640).
#pragma once

#include <QColor>

#include <cstdint>

namespace widgets {

// The colour a number stands for; system colours as the palette has them.
QColor colourOf(int32_t number);
// The number of an ordinary colour (alpha is dropped).
int32_t colourNumber(const QColor& colour);

} // namespace widgets
