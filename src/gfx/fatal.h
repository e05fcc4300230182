// The two fatal reports: text mode, the report, "Program aborted", exit status 1.
#pragma once

#include <cstdint>
#include <new>

[[noreturn]] void MemoryError(const char* variable, std::uint32_t size);
[[noreturn]] void FileError(const char* file, const char* operation);

// Runs an allocation; when memory runs out, ends with the memory report naming the variable.
template <class Allocation>
void Allocate(const char* variable, std::uint32_t size, Allocation&& allocation) {
    try {
        allocation();
    } catch (const std::bad_alloc&) {
        MemoryError(variable, size);
    }
}
