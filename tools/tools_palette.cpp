/*
 * Turns the palette source text into 256 six-bit colours, and those into the bytes of the palette
 * file. ReadPaletteSource splits a line into words, keeps named colours in a map and hands the
 * stops of an entry run to StopColour, which may lighten, darken or fit a colour to a luminance.
 * Colours stay unrounded doubles through all this and are rounded once, when an entry is stored.
 * Reader carries the path and line number so that a fault is reported with its place.
 */
#include "tools_palette.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace {

using Colour = std::array<double, 3>; // unrounded 6-bit intensities

// The sRGB decoding curve: a level from 0 to 255 becomes linear light from 0 to 1.
double ChannelLinear(double level8) {
    const double s = level8 / 255.0;
    return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
}

// Relative luminance, 0 for black and 1 for white, since the weights add up to 1. The 6-bit scale
// is stretched so that 63 becomes 255.
double Luminance(const Colour& c) {
    auto lin = [](double v) { return ChannelLinear(std::min(255.0, v * 255.0 / 63.0)); };
    return 0.2126 * lin(c[0]) + 0.7152 * lin(c[1]) + 0.0722 * lin(c[2]);
}

// t < 0 darkens towards black, t > 0 lightens towards white, by |t| of the way.
Colour Mix(const Colour& c, double t) {
    Colour out{};
    for (int i = 0; i < 3; ++i) out[i] = t < 0 ? c[i] * (1.0 + t) : c[i] + (63.0 - c[i]) * t;
    return out;
}

// Lightening and darkening keep the hue, so the colour's own hue is found at any luminance.
Colour AtLuminance(const Colour& c, double target) {
    // Luminance rises with the share from -1 (black) to 1 (white), so halving the interval closes
    // in on the target.
    double lo = -1.0, hi = 1.0;
    for (int i = 0; i < 60; ++i) {
        const double mid = (lo + hi) / 2;
        if (Luminance(Mix(c, mid)) < target)
            lo = mid;
        else
            hi = mid;
    }
    return Mix(c, (lo + hi) / 2);
}

struct Reader {
    std::string path;
    int line = 0;
    [[noreturn]] void Fail(const std::string& msg) const {
        throw std::runtime_error(path + ":" + std::to_string(line) + ": " + msg);
    }
    int Number(const std::string& word, int lo, int hi) const {
        std::size_t used = 0;
        int v = 0;
        try {
            v = std::stoi(word, &used, 10);
        } catch (const std::logic_error&) {
            Fail("not a number: " + word);
        }
        // stoi stops at the first character that is no digit: "12x" gives 12 with used at 2, and
        // the length check turns it away.
        if (used != word.size() || v < lo || v > hi)
            Fail(word + " is not a number from " + std::to_string(lo) + " to " +
                 std::to_string(hi));
        return v;
    }
    double Fraction(const std::string& word) const {
        std::size_t used = 0;
        double v = 0;
        try {
            v = std::stod(word, &used);
        } catch (const std::logic_error&) {
            Fail("not a number: " + word);
        }
        // Written as a negated range so that NaN, which stod accepts, fails too.
        if (used != word.size() || !(v >= 0.0 && v <= 100.0)) Fail("not a number: " + word);
        return v;
    }
};

// A stop is R,G,B, a name, name@luminance, name+percent or name-percent. With a channel at 21, +25
// gives 21 + 42 * 0.25 = 31.5 and -25 gives 15.75.
Colour StopColour(const Reader& r, const std::map<std::string, Colour>& names,
                  const std::string& tok) {
    auto named = [&](const std::string& name) {
        const auto it = names.find(name);
        if (it == names.end()) r.Fail("no colour named " + name);
        return it->second;
    };
    if (tok.find(',') != std::string::npos) {
        std::vector<std::string> parts;
        std::stringstream s(tok);
        for (std::string p; std::getline(s, p, ',');) parts.push_back(p);
        if (parts.size() != 3) r.Fail("colour " + tok + " needs three intensities");
        return {double(r.Number(parts[0], 0, 63)), double(r.Number(parts[1], 0, 63)),
                double(r.Number(parts[2], 0, 63))};
    }
    // The name ends at the first of these signs, so a colour whose own name holds one can't be
    // used as a stop.
    const std::size_t op = tok.find_first_of("@+-");
    if (op == std::string::npos) return named(tok);
    const Colour c = named(tok.substr(0, op));
    const double arg = r.Fraction(tok.substr(op + 1));
    if (tok[op] == '@') {
        if (arg > 1.0) r.Fail("a luminance is from 0 to 1: " + tok);
        return AtLuminance(c, arg);
    }
    if (arg > 100.0) r.Fail("a share is from 0 to 100 percent: " + tok);
    return Mix(c, tok[op] == '+' ? arg / 100.0 : -arg / 100.0);
}

} // namespace

Palette ReadPaletteSource(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot open " + path);
    Reader r{path};
    std::map<std::string, Colour> names;
    std::array<bool, 256> given{};
    Palette pal{};
    for (std::string text; std::getline(in, text);) {
        ++r.line;
        std::istringstream s(text.substr(0, text.find(';')));
        std::vector<std::string> w;
        for (std::string t; s >> t;) w.push_back(t);
        if (w.empty()) continue;
        if (w[0] == "colour") {
            if (w.size() != 5) r.Fail("colour NAME R G B");
            // A name must be defined above the lines that use it.
            names[w[1]] = {double(r.Number(w[2], 0, 63)), double(r.Number(w[3], 0, 63)),
                           double(r.Number(w[4], 0, 63))};
            continue;
        }
        const std::size_t dash = w[0].find('-');
        const int first = r.Number(w[0].substr(0, dash), 0, 255);
        const int last =
            dash == std::string::npos ? first : r.Number(w[0].substr(dash + 1), 0, 255);
        std::size_t k = 1;
        if (k < w.size() && w[k].back() == ':') ++k; // a ramp's name, for the art scripts
        if (last < first || k == w.size()) r.Fail("entries FIRST[-LAST] then one or more colours");
        std::vector<Colour> stops;
        for (; k < w.size(); ++k) stops.push_back(StopColour(r, names, w[k]));
        const int count = last - first + 1;
        for (int i = 0; i < count; ++i) {
            Colour c = stops[0];
            // A single entry takes the first stop; the test on count also keeps the division below
            // from being by zero.
            if (stops.size() > 1 && count > 1) {
                // Stops are spread evenly over the run. For five entries and three stops, i = 1
                // gives pos 0.5, halfway between the first two; i = 4 gives pos 2, where j is held
                // at 1 and t becomes 1, so the last stop is met exactly.
                const double pos = double(i) * double(stops.size() - 1) / double(count - 1);
                const std::size_t j = std::min(static_cast<std::size_t>(pos), stops.size() - 2);
                const double t = pos - double(j);
                for (int ch = 0; ch < 3; ++ch)
                    c[ch] = stops[j][ch] + (stops[j + 1][ch] - stops[j][ch]) * t;
            }
            const int e = first + i;
            if (given[e]) r.Fail("entry " + std::to_string(e) + " is given twice");
            given[e] = true;
            auto level = [](double v) {
                return static_cast<std::uint8_t>(std::clamp(std::floor(v + 0.5), 0.0, 63.0));
            };
            pal[e] = {level(c[0]), level(c[1]), level(c[2])};
        }
    }
    // Runs may come in any order, so a gap is known only after the last line.
    for (int e = 0; e < 256; ++e)
        if (!given[e])
            throw std::runtime_error(path + ": entry " + std::to_string(e) + " has no colour");
    return pal;
}

std::array<std::uint8_t, 768> PaletteFileBytes(const Palette& pal) {
    std::array<std::uint8_t, 768> out{};
    for (int i = 0; i < 256; ++i) {
        out[3 * i] = pal[i].g;
        out[3 * i + 1] = pal[i].b;
        out[3 * i + 2] = pal[i].r;
    }
    return out;
}
