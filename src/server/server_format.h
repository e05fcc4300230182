// The hall's words and numbers as its pages, JSON and log lines write them: escaping, times,
// piece set names, and the log line itself.
#pragma once

#include <cstdint>
#include <string>

namespace server {

// One structured log line (key=value pairs) on standard error. Every field that holds outside
// text is quoted with Json(); a control byte that still reaches the line is written as '?', so
// one call is one line.
void Log(const std::string& line);
// Seconds since 1970.
std::int64_t Now();

// The HTML-escaped text.
std::string Html(const std::string& text);
// The JSON string literal of the text, in printable ASCII (every other byte as \u00XX): the
// quoting of the log's fields.
std::string Json(const std::string& text);
// The game's text (code page 437, as its font draws it) in UTF-8.
std::string Cp437ToUtf8(const std::string& text);
// Whether the text is well-formed UTF-8.
bool IsUtf8(const std::string& text);
// Text the game wrote, as pages and JSON show it: kept when it is UTF-8 already (names arrive
// converted), converted from code page 437 when not (names stored before that).
std::string ShownText(const std::string& text);
// The text percent-encoded for a part of a path or a query's value: everything but letters,
// digits, - and _ (a dot too, so that no name becomes a "." or ".." step of a path).
std::string UrlPart(const std::string& text);

// A time as ISO 8601 in UTC; a length of play as M:SS.
std::string Iso(std::int64_t t);
std::string Minutes(std::int64_t ms);
// The start of today or of this month (UTC) for "today" and "month"; 0 for any other period.
// now is the time it is asked at (the tests give their own).
std::int64_t PeriodStart(const std::string& period, std::int64_t now = Now());

// Piece sets by number (1-3) and by name ("standard", or the number as text); 0 for none.
const char* PieceSetName(int set);
int PieceSetNumber(const std::string& name);
// A zone set's hash: 64 lower-case hexadecimal digits.
bool IsZoneHash(const std::string& s);

} // namespace server
