// Fatal reports for failed allocations and file operations.
#include "gfx/fatal.h"

#include "gfx/text_console.h"
#include "pc/pc.h"

#include <string>

void MemoryError(const char* variable, std::uint32_t size) {
    // Text mode comes first, because the report is written to standard output and the screen may
    // still be showing graphics.
    SetTextMode();
    DosWriteStdout("MEMORY ALLOCATION ERROR\nVariable " + std::string(variable) + " requesting " +
                   std::to_string(size) + " bytes\n");
    DosWriteStdout("Memory available " + std::to_string(DosFreeMemory()) + "\n");
    DosWriteStdout("Program aborted\n");
    // The function is declared [[noreturn]], so control must end here; Allocate has no recovery
    // after its catch.
    DosExit(1);
}

void FileError(const char* file, const char* operation) {
    SetTextMode();
    DosWriteStdout("FILE OPERATION ERROR\n" + std::string(operation) + " file " +
                   std::string(file) + "\n");
    DosWriteStdout("Program aborted");
    DosExit(1);
}
