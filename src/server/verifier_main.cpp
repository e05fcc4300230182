// brikfall-verify: the server's verifier child on its own. It links only the game and the
// headless machine, so that each verification starts without loading the server's HTTP, TLS
// and database libraries: the same report as `brikfall-server verify`, in a third of the
// start-up time.
#include "server/server_verifier.h"
#include "shell/main.h"

#include <cstdio>
#include <string>

int main(int argc, char* argv[]) {
    if (argc != 5 || std::string(argv[1]) != "verify") {
        std::fputs("usage: brikfall-verify verify RECORDING DATA isolated|shared\n", stderr);
        return 2;
    }
    return server::RunVerifier(BrikfallMain, argv[2], argv[3], argv[4]);
}
