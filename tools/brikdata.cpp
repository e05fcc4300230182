// brikdata: builds the game's data files from the readable sources in data/, and draws
// previews of the built files so the art can be judged as the game will show it.
#include "build.h"
#include "hall.h"
#include "icons.h"
#include "preview.h"

#include <cstdio>
#include <exception>
#include <string>

namespace {

int usage() {
    std::fputs("usage: brikdata build SRC_DIR OUT_DIR\n"
               "       brikdata preview DATA_DIR PNG_DIR\n"
               "       brikdata icons DATA_DIR PNG_DIR\n"
               "       brikdata hall DATA_DIR OUT_DIR\n",
               stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) return usage();
    const std::string cmd = argv[1];
    try {
        if (cmd == "build")
            run_build(argv[2], argv[3]);
        else if (cmd == "icons")
            run_icons(argv[2], argv[3]);
        else if (cmd == "hall")
            run_hall(argv[2], argv[3]);
        else if (cmd == "preview")
            run_preview(argv[2], argv[3]);
        else
            return usage();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "brikdata: %s\n", e.what());
        return 1;
    }
    return 0;
}
