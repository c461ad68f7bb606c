// The program's icon: a card-index box with a telephone receiver, 32 x 32 in
// the sixteen standard colours, drawn at run time.
#pragma once

#include <QPixmap>

namespace app {

QPixmap programIcon();

} // namespace app
