// Helpers for tests that read and edit recordings as text: split into lines and join again,
// find a record by its start, list a folder's names.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

inline std::string Join(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& l : lines) text += l + "\n";
    return text;
}

// The index of the first line starting with prefix.
inline std::size_t Find(const std::vector<std::string>& lines, const std::string& prefix) {
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i].rfind(prefix, 0) == 0) return i;
    ADD_FAILURE() << "no line starting with " << prefix;
    return 0;
}

// The names of a folder's entries.
inline std::set<std::string> Names(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        names.insert(e.path().filename());
    return names;
}

// A recording's lines to make hostile copies of, by hand edits the replay and the server must
// both refuse: the places edits go (the "start" record, the first "wrote ", "w " and "read "
// records) and the edits themselves, each a whole recording's text.
struct HostileRecording {
    std::vector<std::string> lines;
    std::size_t start, wrote, w, read;
    std::string step, name; // the "w" record's step and file

    explicit HostileRecording(const std::string& recording)
        : lines(Lines(recording)), start(Find(lines, "start")), wrote(Find(lines, "wrote ")),
          w(Find(lines, "w ")), read(Find(lines, "read ")) {
        std::istringstream fields(lines[w]);
        std::string kind;
        fields >> kind >> step >> name;
    }
    // The recording with record inserted before line at.
    std::string Inserted(std::size_t at, const std::string& record) const {
        return Flooded(at, record, 1);
    }
    // The recording with count copies of record before line at: each one would make the replay
    // redo its work (write the file, read a data file, list the folder).
    std::string Flooded(std::size_t at, const std::string& record, std::size_t count) const {
        std::string text = Join({lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(at)});
        for (std::size_t i = 0; i < count; ++i) text += record + "\n";
        return text + Join({lines.begin() + static_cast<std::ptrdiff_t>(at), lines.end()});
    }
    // The session's write of its file claims other contents: the replay diverges there.
    std::string OtherWrite() const {
        auto edited = lines;
        edited[w] = "w " + step + " " + name + " 0000000000000000";
        return Join(edited);
    }
    // The header up to "start", then "k 1 1" lines up to size bytes.
    std::string TinyLines(std::size_t size) const {
        std::string text =
            Join({lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(start) + 1});
        while (text.size() < size) text += "k 1 1\n";
        return text;
    }
    // A listing of 63 stars and a Q: no file matches, and every split of the pattern is tried.
    static std::string Stars() {
        std::string stars = "list ";
        for (int i = 0; i < 63; ++i) stars += "2a";
        return stars + "51 0000000000000000";
    }
};
