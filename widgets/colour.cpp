/*
 * Turns the settings file's colour numbers into QColor and back: a negative number is a system
 * colour taken from the application palette by its lowest byte, any other number holds red, green
 * and blue in its three low bytes.
 */
#include "widgets/colour.h"

#include <QGuiApplication>
#include <QPalette>

namespace widgets {

QColor colourOf(int32_t number)
{
    if (number < 0) {
        // System colours by their index; window text is the one fonts use.
        switch (number & 0xFF) {
        case 5: return QGuiApplication::palette().color(QPalette::Base);
        case 8: return QGuiApplication::palette().color(QPalette::Text);
        case 15: return QGuiApplication::palette().color(QPalette::Button);
        default: return QGuiApplication::palette().color(QPalette::WindowText);
        }
    }
    return QColor(number & 0xFF, (number >> 8) & 0xFF, (number >> 16) & 0xFF);
}

int32_t colourNumber(const QColor& colour)
{
    const QColor c = colour.toRgb();
    return int32_t(c.red()) | int32_t(c.green()) << 8 | int32_t(c.blue()) << 16;
}

} // namespace widgets
