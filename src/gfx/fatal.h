// The two fatal reports: text mode, the report, "Program aborted", exit status 1.
#pragma once

#include <cstdint>

[[noreturn]] void MemoryError(const char* variable, std::uint32_t size);
[[noreturn]] void FileError(const char* file, const char* operation);
