// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/ResizeLayout.h"

#include "ui/ControlIds.h"

// Sorts a control id by how it follows the window. Ids 0 and 3 to 999 stay put. The report
// stretches. The listed buttons follow the bottom-right corner. List processes follows the bottom
// edge. Every other id follows the right edge.
ResizeClass ResizeClassOf(int id)
{
    // The static label's id has all bits set; as unsigned it is the largest id.
    const auto unsignedId = static_cast<unsigned>(id);
    // Casting to unsigned puts negative ids past 999, so they reach the switch instead of being
    // left alone.
    if (unsignedId == 0 || (unsignedId >= 3 && unsignedId <= 999)) {
        return ResizeClass::None;
    }
    switch (id) {
    case ControlId::Report:
        return ResizeClass::Stretch;
    case ControlId::Exit:
    case ControlId::Cancel:
    case ControlId::CopyAll:
    case ControlId::BBCode:
    case ControlId::Html:
    case ControlId::TikiWiki:
    case ControlId::Plain:
        return ResizeClass::RightAndDown;
    case ControlId::ListProcesses:
        return ResizeClass::Down;
    default:
        return ResizeClass::Right;
    }
}

// Drawing is suspended for the whole call and resumed on both exits, so the children move without
// repainting in between.
void CResizeLayout::OnSize(int type, const DialogRect& outer, IDialogControls& controls)
{
    controls.SuspendDrawing(true);
    // A zero width means no rectangle has been recorded yet, so the first notification only
    // records one.
    if (m_previous.width > 0) {
        if (type == SizeType::Minimized) {
            controls.SuspendDrawing(false);
            return;
        }
        // The deltas are taken against the last recorded size. Growing from 625x400 to 725x450
        // gives dx 100 and dy 50: the report grows by 100x50 and the bottom-right buttons move 100
        // right and 50 down.
        const int dx = outer.width - m_previous.width;
        const int dy = outer.height - m_previous.height;
        for (const int id : controls.ChildIds()) {
            const ResizeClass resizeClass = ResizeClassOf(id);
            if (resizeClass == ResizeClass::None) {
                continue;
            }
            DialogRect rect = controls.ChildRect(id);
            switch (resizeClass) {
            case ResizeClass::Stretch:
                rect.width += dx;
                rect.height += dy;
                break;
            case ResizeClass::RightAndDown:
                rect.left += dx;
                rect.top += dy;
                break;
            case ResizeClass::Down:
                rect.top += dy;
                break;
            case ResizeClass::Right:
                rect.left += dx;
                break;
            case ResizeClass::None:
                break;
            }
            controls.MoveChild(id, rect);
        }
    }
    // A minimised rectangle is never recorded, so the next restore is measured against the size
    // before minimising.
    if (type != SizeType::Minimized) {
        m_previous = outer;
    }
    controls.SuspendDrawing(false);
}
