// The hall's words and numbers as its pages, JSON and log lines write them: escaping, times,
// piece set names, and the log line itself.
#pragma once

#include <cstdint>
#include <string>

namespace server {

// One structured log line (key=value pairs) on standard error.
void Log(const std::string& line);
// Seconds since 1970.
std::int64_t Now();

// The HTML-escaped text.
std::string Html(const std::string& text);
// The JSON string literal of the text.
std::string Json(const std::string& text);
// The text escaped for a part of a path.
std::string UrlPart(const std::string& text);

// A time as ISO 8601 in UTC; a length of play as M:SS.
std::string Iso(std::int64_t t);
std::string Minutes(std::int64_t ms);
// The start of today or of this month (UTC) for "today" and "month"; 0 for any other period.
std::int64_t PeriodStart(const std::string& period);

// Piece sets by number (1-3) and by name ("standard", or the number as text); 0 for none.
const char* PieceSetName(int set);
int PieceSetNumber(const std::string& name);
// A zone set's hash: 64 lower-case hexadecimal digits.
bool IsZoneHash(const std::string& s);

} // namespace server
