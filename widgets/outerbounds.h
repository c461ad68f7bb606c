// Places a top-level window by its outer bounds (frame included), as the
// settings file keeps window positions and sizes. Qt places a window by its
// frame but sizes its client area, and a window manager draws the frame only
// a moment after the window is shown: until then the client area is given the
// whole outer size, and the bounds are applied again once the frame is known.
#pragma once

#include <QObject>
#include <QRect>

#include <cstdint>

class QWidget;

namespace widgets {

class OuterBounds : public QObject {
public:
    // Watches window (a top-level widget) and is owned by it.
    explicit OuterBounds(QWidget* window);

    // Sets the window to these outer bounds, as far as its frame is known.
    void apply(const QRect& outer);
    const QRect& requested() const { return outer_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void settle();

    QWidget* window_;
    QRect outer_;
    bool pending_ = true; // applied without knowing the frame's size
};

// A stored position or size as Qt can compute with it: Qt adds positions and
// sizes in int, so a value far beyond any screen (2147483647) is taken as the
// largest one Qt allows for a widget.
int windowCoordinate(int32_t stored);

// Shows a modeless window, or brings it to the front and gives it the focus
// when it is shown already (its show handling does not run again then).
// Nothing for a window not made.
void toFront(QWidget* window);

} // namespace widgets
