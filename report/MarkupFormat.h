// SPDX-License-Identifier: GPL-2.0-or-later
// The forms in which the report can be copied, numbered as the dialog's radio group.
#pragma once

enum class MarkupFormat : int {
    BBCode = 0,
    Html = 1,
    TikiWiki = 2,
    Plain = 3,  // the view's own copy, no mark-up
};
