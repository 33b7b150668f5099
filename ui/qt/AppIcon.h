// SPDX-License-Identifier: GPL-2.0-or-later
// The application's icon, from the PNGs in the program's resources: the same images
// the desktop's icon theme and the Windows build use.
#pragma once

#include <QIcon>

QIcon KestroveIcon();
