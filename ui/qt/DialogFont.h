// SPDX-License-Identifier: GPL-2.0-or-later
// The dialogs' font and the dialog base units it gives.
#pragma once

#include <QFont>

#include "ui/DialogTemplate.h"
#include "ui/DialogUnits.h"

// The template's face at its size; where the face is missing the system's
// sans-serif face stands in, at the same size.
QFont DialogFont(const DialogTemplate& dialog);

// The base units of a font: its average letter width and its character height.
DialogBaseUnits BaseUnitsOf(const QFont& font);
