// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/win32/Win32Clipboard.h"

#include <cstring>

namespace {

// The clipboard, open for one scope.
class CClipboardOpen {
public:
    // OpenClipboard fails while another window holds the clipboard; the result is kept so the
    // destructor closes only a clipboard this scope opened.
    explicit CClipboardOpen(HWND owner) : m_open(::OpenClipboard(owner) != FALSE) {}
    ~CClipboardOpen()
    {
        if (m_open) {
            ::CloseClipboard();
        }
    }
    CClipboardOpen(const CClipboardOpen&) = delete;
    CClipboardOpen& operator=(const CClipboardOpen&) = delete;

    bool IsOpen() const { return m_open; }

private:
    bool m_open;
};

// A global block until the clipboard takes it.
class CGlobalBlock {
public:
    // The clipboard takes movable global memory; a failed allocation leaves a null block, which
    // callers check through Get.
    explicit CGlobalBlock(SIZE_T size) : m_block(::GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, size)) {}
    ~CGlobalBlock()
    {
        if (m_block != nullptr) {
            ::GlobalFree(m_block);
        }
    }
    CGlobalBlock(const CGlobalBlock&) = delete;
    CGlobalBlock& operator=(const CGlobalBlock&) = delete;

    HGLOBAL Get() const { return m_block; }
    // Hands ownership off so the destructor no longer frees the block; call it only once
    // SetClipboardData has succeeded.
    HGLOBAL Release()
    {
        HGLOBAL block = m_block;
        m_block = nullptr;
        return block;
    }

private:
    HGLOBAL m_block;
};

}  // namespace

bool CWin32Clipboard::PlaceText(std::string_view text)
{
    const CClipboardOpen clipboard(m_owner);
    if (!clipboard.IsOpen()) {
        return false;
    }
    ::EmptyClipboard();
    // One byte more than the text holds its terminating zero, so "abc" takes four bytes.
    CGlobalBlock block(text.size() + 1);
    if (block.Get() == nullptr) {
        return false;  // emptied, nothing placed
    }
    void* bytes = ::GlobalLock(block.Get());
    if (bytes == nullptr) {
        return false;
    }
    std::memcpy(bytes, text.data(), text.size());
    static_cast<char*>(bytes)[text.size()] = '\0';
    ::GlobalUnlock(block.Get());
    // On failure the block is still ours and its destructor frees it, while the clipboard stays
    // emptied.
    if (::SetClipboardData(CF_TEXT, block.Get()) == nullptr) {
        return false;
    }
    block.Release();  // the clipboard's now
    return true;
}
