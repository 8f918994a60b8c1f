#include "tools/kivpack/stub/installed_stub.h"

#include <gtest/gtest.h>

TEST(InstalledStub, CandidatesFollowTheInstalledLayout) {
    using List = std::vector<std::string>;
    // Installed with a prefix: the stubs are in share/kivsfx beside bin/.
    EXPECT_EQ(stubCandidates("/usr/local/bin/kivpack", nullptr),
              (List{"/usr/local/share/kivsfx/kivsfx.exe", "/usr/local/bin/kivsfx.exe"}));
    // The environment wins, alone: a named stub that is missing must not fall back silently.
    EXPECT_EQ(stubCandidates("/usr/bin/kivpack", "/opt/stub.exe"), (List{"/opt/stub.exe"}));
    EXPECT_EQ(stubCandidates("/usr/bin/kivpack", ""),
              (List{"/usr/share/kivsfx/kivsfx.exe", "/usr/bin/kivsfx.exe"}));
    // Windows: kivpack.exe beside kivsfx.exe.
    EXPECT_EQ(stubCandidates("C:\\kivsfx\\bin\\kivpack.exe", nullptr),
              (List{"C:\\kivsfx/share/kivsfx/kivsfx.exe", "C:\\kivsfx\\bin/kivsfx.exe"}));
    // Unknown own path: nothing to guess from.
    EXPECT_TRUE(stubCandidates("", nullptr).empty());
}
