// Command-line switches, the version banner and the machine speed test.
#include "shell/command_line.h"

#include "gfx/text_console.h"
#include "pc/pc.h"

#include <cctype>
#include <cstring>
#include <string>

// Holds 0 until CalibrateSpeed has run, which stores the value DelayUnitFor works out from the
// timed loop.
std::int16_t DelayUnit = 0;

namespace {
// The game's own version, as its banner prints it ("V2.00"). The port's releases have their own
// number (the project's version, shown by --version); the banner is the game's text and keeps it.
constexpr int kVersion = 200;
const char* const kRule =
    "\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD";
} // namespace

// Returns 0 with no argument and 1 for the speed test, the same value CalibrateSpeed takes as its
// request to report. Every other path ends in DosExit, and the code relies on that call not
// returning: nothing after ShowHelp hands back a value.
int ParseCommandLine(int argc, char* argv[]) {
    if (argc <= 1) return 0;
    if (argc > 2) ShowHelp();
    const char* arg = argv[1];
    const std::size_t length = std::strlen(arg);
    char letter = 0;
    // With a prefix the argument must be exactly two characters, without one exactly one: "/s",
    // "-S" and "s" all select S, while a lone "-" or an empty argument gets the help.
    if (arg[0] == '/' || arg[0] == '-') {
        if (length != 2) ShowHelp();
        letter = arg[1];
    } else {
        if (length != 1) ShowHelp();
        letter = arg[0];
    }
    letter = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
    if (letter == 'S') return 1;
    if (letter == 'V') {
        ShowVersion();
        DosExit(0);
    }
    ShowHelp();
}

void ShowHelp() {
    ShowVersion();
    wprintf("#9pSYNTAX : #15pBRIKFAL [parm]            \xC4\xC4>   #5pCharacters #13p[");
    wprintf(" #5pand #13p] #5pmust not be typed.\r\n");
    wprintf("#10p\xC4\xC4\xC4\xC4\xC4\xC4                                   #5pThey indicate "
            "that \x22");
    wprintf("#13pparm#5p\x22 is optional.\r\n\n");
    wprintf("#15p  where #13pparm #15pis one, and only one of the following :\r\n\n");
    wprintf("#15p   -h #6p: Displays this screen\n\r");
    wprintf("#15p   -? #6p: Same as -h\r\n");
    wprintf("#15p   -v #6p: Displays version number. Useful to verify fake updates\r\n");
    wprintf("#15p   -s #6p: Displays the results of the machine's speed test\r\n\n");
    wprintf("#15pThe character #13p/ #15pmay be used instead of #13p-#15p. Characters may be "
            "upper or lower\r\n");
    wprintf("case letters. Also, characters #13p/ #15por #13p- #15pmay be omitted.\r\n");
    DosExit(0);
}

// Sets text mode before printing, so callers run it ahead of their own text.
void ShowVersion() {
    const std::string version = std::to_string(kVersion);
    SetTextMode();
    wprintf("#4p%s", kRule);
    // Splits the number after its first digit: 200 becomes "2" and "00", shown as V2.00.
    wprintf("\r\n#14pMegaBrikfall V%c.%s#15p  A falling-blocks puzzle game for VGA\r\n", version[0],
            version.c_str() + 1);
    wprintf("#4p%s\r\n\n", kRule);
}

// A shorter time gives a larger result. For 2500: 5500 / 2500 * 23 - 8 = 42.6, cut to 42, plus 1
// is 43, the reference pair the speed report prints.
std::int16_t DelayUnitFor(std::int32_t elapsed) {
    const double x = 5500.0 / elapsed * 23.0 - 8.0;
    return static_cast<std::int16_t>(static_cast<std::int32_t>(x) + 1);
}

void CalibrateSpeed(int reportFlag) {
    std::uint32_t s0 = 0, s1 = 0;
    std::uint16_t m0 = 0, m1 = 0;
    ClockTime(s0, m0);
    // The measure itself: a volatile counter keeps the optimiser from removing the work.
    for (int i = 0; i < 8000; ++i) {
        // The work is fixed at 8000 times 200 decrements, so only the time varies. DelayUnitFor's
        // constants fit this amount; changing either count shifts every result.
        volatile std::uint16_t counter = 200;
        while (counter != 0) counter = static_cast<std::uint16_t>(counter - 1);
    }
    ClockTime(s1, m1);
    // Two equal readings give 1000, not a zero that DelayUnitFor would divide by; 1000 yields 119.
    const std::int32_t elapsed = static_cast<std::int32_t>(s1 - s0) * 1000 + 1000 - m0 + m1;
    DelayUnit = DelayUnitFor(elapsed);
    // DelayUnit is already stored here, so any other flag calibrates silently and returns; 1
    // prints the figures and exits.
    if (reportFlag != 1) return;
    ShowVersion();
    wprintf("#15pOvl.performance (386SX16Mhz \xF7 2500 msec) : #4c%ld milliseconds\r\n",
            static_cast<long>(elapsed));
    wprintf("#0cEstimated delay (386SX16Mhz \xF7 43) : #4c%u\r\n\n",
            static_cast<unsigned>(static_cast<std::uint16_t>(DelayUnit)));
    DosWriteStdout("Please, note that this test is not based in real tests on different\n");
    DosWriteStdout("computers, so if you experience any unusual results, please send me\n");
    DosWriteStdout("a letter with the output generated from this test, your machine's\n");
    DosWriteStdout("specifications and the speed problems you may have. I will set it\n");
    DosWriteStdout("up for you. Thank you !\n");
    DosExit(0);
}
