// SPDX-License-Identifier: GPL-2.0-or-later
// The application's icon, drawn at start rather than loaded from a file, so the
// program needs nothing beside its executable.
#pragma once

#include <QIcon>

QIcon KestroveIcon();
