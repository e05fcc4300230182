// The text screen the game ends on, as HTML for the page to show in place of the canvas. Plain
// C++ (no emscripten), so that it builds natively too.
#include "frontend/web/web_host.h"
#include "pc/machine.h"

#include <cstdint>
#include <string>
#include <vector>

namespace webhost {
namespace {

// The text screen's sixteen colours.
const char* const kHtmlColours[16] = {"#000", "#00a", "#0a0", "#0aa", "#a00", "#a0a",
                                      "#a50", "#aaa", "#555", "#55f", "#5f5", "#5ff",
                                      "#f55", "#f5f", "#ff5", "#fff"};

} // namespace

std::string TextScreenHtml() {
    const auto& m = machine::M();
    std::vector<std::string> rows;
    for (int r = 0; r < 25; ++r) {
        std::string row;
        int lastAttr = -1;
        int end = 80;
        // Trailing blanks on a black background say nothing.
        while (end > 0) {
            const std::uint16_t cell = m.text[static_cast<std::size_t>(r * 80 + end - 1)];
            const int ch = cell & 0xFF, bg = (cell >> 12) & 7;
            if ((ch != ' ' && ch != 0) || bg != 0) break;
            --end;
        }
        for (int c = 0; c < end; ++c) {
            const std::uint16_t cell = m.text[static_cast<std::size_t>(r * 80 + c)];
            const int attr = cell >> 8;
            if (attr != lastAttr) {
                if (lastAttr >= 0) row += "</span>";
                row += "<span style=\"color:";
                row += kHtmlColours[attr & 15];
                row += ";background:";
                row += kHtmlColours[(attr >> 4) & 7];
                row += "\">";
                lastAttr = attr;
            }
            const auto ch = static_cast<std::uint8_t>(cell & 0xFF);
            if (ch == '<')
                row += "&lt;";
            else if (ch == '>')
                row += "&gt;";
            else if (ch == '&')
                row += "&amp;";
            else if (ch == 0)
                row += ' ';
            else
                row += machine::Cp437ToUtf8(ch);
        }
        if (lastAttr >= 0) row += "</span>";
        rows.push_back(row);
    }
    while (!rows.empty() && rows.back().empty()) rows.pop_back();
    std::string html;
    for (const auto& row : rows) html += row + "\n";
    return html;
}

} // namespace webhost
