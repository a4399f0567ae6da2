#pragma once

#include <QIcon>
#include <QPixmap>

// The program's logo and window icon, drawn here so that no picture file
// needs to travel with the program.
namespace pmsbench {

// The logo of the main window, 258 x 91 pixels.
QPixmap logoPixmap();
QIcon windowIcon();

} // namespace pmsbench
