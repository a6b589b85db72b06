#pragma once

// The 16 x 16 images of the main window's image list and the program's icon, drawn here so
// that no picture file has to be shipped.

#include <QIcon>
#include <QList>

QList<QIcon> MainImageList();  // 14 images, by index
QIcon ProgramIcon();           // 32 x 32, 16 colours
