// SPDX-License-Identifier: MIT
// A read-only text view drawing its own text on the window's thread, line by
// line as the desktop's field would lay it out, so that a selection the field
// shows over it falls on the characters.
#include "TextViewDraw.h"

#include <algorithm>
#include <cstdint>

#include "View.h"

namespace platform {

std::vector<std::string> TextLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t from = 0;
    while (true) {
        const size_t end = text.find('\n', from);
        lines.push_back(text.substr(from, end == std::string::npos ? std::string::npos : end - from));
        if (end == std::string::npos)
            return lines;
        from = end + 1;
    }
}

namespace {

float LineHeight(const BFont& font)
{
    font_height height;
    font.GetHeight(&height);
    return height.ascent + height.descent + height.leading;
}

}  // namespace

bool TextFits(const std::vector<std::string>& lines, const BFont& font, const BRect& bounds)
{
    const float width = bounds.Width() + 1 - 2 * kTextMargin;
    const float height = bounds.Height() + 1 - 2 * kTextMargin;
    if (float(lines.size()) * LineHeight(font) > height)
        return false;
    return std::all_of(lines.begin(), lines.end(), [&](const std::string& line) {
        return font.StringWidth(line.c_str(), int32(line.size())) <= width;
    });
}

namespace {

bool Printable(const std::string& line)
{
    return std::all_of(line.begin(), line.end(),
                       [](char c) { return c >= 0x20 && c < 0x7F; });
}

}  // namespace

void DrawTextLines(BView* view, const std::vector<std::string>& lines,
                   const std::vector<std::string>* before)
{
    BFont font;
    view->GetFont(&font);
    font_height height;
    font.GetHeight(&height);
    const float lineHeight = height.ascent + height.descent + height.leading;
    const BRect bounds = view->Bounds();
    const bool all = before == nullptr || before->size() != lines.size();
    // In a font of one width a changed line is drawn again only from its
    // first changed character to its last: each pixel drawn is one more to
    // copy to the screen.
    const float advance = font.StringWidth("M", 1);
    const bool fixed = advance > 0 && font.StringWidth("i", 1) == advance;
    const rgb_color ink{0, 0, 0, 255};
    if (all) {
        view->SetHighColor(view->ViewColor());
        view->FillRect(bounds);
    }
    // The columns that changed on any line: the changed lines then make
    // one block, which the window copies to the screen as one rectangle.
    size_t first = SIZE_MAX, last = 0;  // [first, last)
    bool columns = !all && fixed;
    for (size_t i = 0; columns && i < lines.size(); i++) {
        const std::string& old = (*before)[i];
        const std::string& line = lines[i];
        if (old == line)
            continue;
        if (!Printable(old) || !Printable(line)) {
            columns = false;
            break;
        }
        auto at = [](const std::string& s, size_t k) { return k < s.size() ? s[k] : ' '; };
        size_t f = 0, l = std::max(old.size(), line.size());
        while (f < l && at(old, f) == at(line, f))
            f++;
        while (l > f && at(old, l - 1) == at(line, l - 1))
            l--;
        first = std::min(first, f);
        last = std::max(last, l);
    }
    for (size_t i = 0; i < lines.size(); i++) {
        const std::string& line = lines[i];
        const float top = kTextMargin + float(i) * lineHeight;
        const BPoint baseline(kTextMargin, top + height.ascent);
        if (all) {
            view->SetHighColor(ink);
            view->DrawString(line.c_str(), baseline);
            continue;
        }
        if ((*before)[i] == line)
            continue;
        if (columns) {
            const float left = kTextMargin + float(first) * advance;
            view->SetHighColor(view->ViewColor());
            view->FillRect(BRect(left, top, left + float(last - first) * advance - 1,
                                 top + lineHeight - 1));
            if (first < line.size()) {
                const std::string part = line.substr(first, std::min(last, line.size()) - first);
                view->SetHighColor(ink);
                view->DrawString(part.c_str(), BPoint(left, baseline.y));
            }
            continue;
        }
        view->SetHighColor(view->ViewColor());
        view->FillRect(BRect(bounds.left, top, bounds.right, top + lineHeight - 1));
        view->SetHighColor(ink);
        view->DrawString(line.c_str(), baseline);
    }
}

}  // namespace platform
