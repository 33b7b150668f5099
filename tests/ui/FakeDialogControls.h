// SPDX-License-Identifier: GPL-2.0-or-later
// The dialog's controls in memory: states by id, children with rectangles, and a log
// of what the logic did, in order, so tests can check sequences.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ui/DialogControls.h"

// Keeps each control's check, enabled, selection, text and shown state in maps keyed by id. An id
// that was never set reads back as 0, enabled, -1, empty text and shown. Enabling, moving
// children, suspending drawing and the wait cursor each add an entry to one log in call order, so
// tests can filter it to check sequences.
class CFakeDialogControls : public IDialogControls {
public:
    int GetCheck(int id) const override { return Find(m_checks, id, 0); }
    void SetCheck(int id, int state) override { m_checks[id] = state; }
    bool IsControlEnabled(int id) const override { return Find(m_enabled, id, true); }
    // The log entry is the word followed by the id in decimal, for example "disable 1004", and
    // tests match that text exactly.
    void EnableControl(int id, bool enabled) override
    {
        m_enabled[id] = enabled;
        m_log.push_back((enabled ? L"enable " : L"disable ") + std::to_wstring(id));
    }
    int GetCurSel(int id) const override { return Find(m_selections, id, -1); }
    void SetCurSel(int id, int index) override { m_selections[id] = index; }
    void SetControlText(int id, std::wstring_view text) override { m_texts[id] = std::wstring(text); }
    std::wstring Text(int id) const { return Find(m_texts, id, std::wstring()); }
    void ShowControl(int id, bool shown) override { m_shown[id] = shown; }
    bool IsControlShown(int id) const { return Find(m_shown, id, true); }

    void AddChild(int id, DialogRect rect) { m_children.emplace_back(id, rect); }
    std::vector<int> ChildIds() const override
    {
        std::vector<int> ids;
        for (const auto& child : m_children) {
            ids.push_back(child.first);
        }
        return ids;
    }
    // An id with no matching child gives a value-initialised rectangle instead of failing.
    DialogRect ChildRect(int id) const override
    {
        for (const auto& child : m_children) {
            if (child.first == id) {
                return child.second;
            }
        }
        return {};
    }
    // Every child with the id is updated. The move is logged even when no child matches, together
    // with whether drawing was suspended at that moment.
    void MoveChild(int id, const DialogRect& rect) override
    {
        for (auto& child : m_children) {
            if (child.first == id) {
                child.second = rect;
            }
        }
        m_log.push_back(L"move " + std::to_wstring(id) + (m_drawingSuspended ? L" suspended" : L" drawing"));
    }
    // Only records the flag and logs it; MoveChild reads the flag to label each move as
    // "suspended" or "drawing".
    void SuspendDrawing(bool suspend) override
    {
        m_drawingSuspended = suspend;
        m_log.push_back(suspend ? L"suspend" : L"resume");
    }

    void ShowWaitCursor(bool show) override
    {
        m_waitCursor = show;
        m_log.push_back(show ? L"wait" : L"arrow");
    }
    bool WaitCursorShown() const { return m_waitCursor; }

    // Lets other test doubles, such as a lister, put their own entries between the dialog's, so
    // the order of both can be checked.
    void Log(std::wstring entry) { m_log.push_back(std::move(entry)); }
    const std::vector<std::wstring>& LogEntries() const { return m_log; }
    void ClearLog() { m_log.clear(); }

private:
    // Returns a copy of the stored value, or the fallback when the id was never written.
    template <typename T>
    static T Find(const std::map<int, T>& map, int id, T fallback)
    {
        const auto it = map.find(id);
        return it == map.end() ? fallback : it->second;
    }

    std::map<int, int> m_checks;
    std::map<int, bool> m_enabled;
    std::map<int, int> m_selections;
    std::map<int, std::wstring> m_texts;
    std::map<int, bool> m_shown;
    // A vector rather than a map, so ChildIds returns the children in the order AddChild was
    // called.
    std::vector<std::pair<int, DialogRect>> m_children;
    bool m_drawingSuspended = false;
    bool m_waitCursor = false;
    std::vector<std::wstring> m_log;
};
