// The player's login name, from the environment or the account database.
#include "port/port_account.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace port {

std::string LoginName() {
    if (const char* user = std::getenv("USER"); user != nullptr && user[0] != '\0') return user;
    if (const passwd* pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_name != nullptr)
        return pw->pw_name;
    return "";
}

} // namespace port
