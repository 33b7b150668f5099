// SPDX-License-Identifier: GPL-2.0-or-later
// The window's recognition tables: the built-in rows and the user's own signature
// file. A file that is refused is told in a message box, and the window goes on with
// the built-in rows alone.
#pragma once

#include "recognition/SignatureTables.h"

class QWidget;

CSignatureTables LoadUserSignatures(QWidget* parent);
