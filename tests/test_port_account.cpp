// The name the hall of fame is sent by default: the login name, from $USER or else the account.
#include "port/port_account.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

// $USER set to value (unset for none) for one scope.
class UserVariable {
  public:
    explicit UserVariable(const char* value) {
        if (const char* v = std::getenv("USER")) saved_ = v;
        if (value != nullptr)
            ::setenv("USER", value, 1);
        else
            ::unsetenv("USER");
    }
    ~UserVariable() {
        if (saved_)
            ::setenv("USER", saved_->c_str(), 1);
        else
            ::unsetenv("USER");
    }
    UserVariable(const UserVariable&) = delete;
    UserVariable& operator=(const UserVariable&) = delete;

  private:
    std::optional<std::string> saved_;
};

// The account's name as the system's own tool gives it.
std::string AccountName() {
    std::string out;
    FILE* pipe = ::popen("id -un 2>/dev/null", "r");
    if (pipe == nullptr) return out;
    std::array<char, 256> buffer{};
    for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;)
        out.append(buffer.data(), n);
    ::pclose(pipe);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

TEST(PortAccount, TheLoginNameComesFromUserElseTheAccount) {
    const std::string account = AccountName();
    ASSERT_FALSE(account.empty()) << "id -un names no account here";
    {
        const UserVariable user("ann");
        EXPECT_EQ(port::LoginName(), "ann");
    }
    for (const char* unset : {static_cast<const char*>(nullptr), ""}) {
        const UserVariable user(unset);
        EXPECT_EQ(port::LoginName(), account) << (unset == nullptr ? "unset" : "empty");
    }
}

} // namespace
