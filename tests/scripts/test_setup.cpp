// The set-up scripts as a plain user meets them: missing packages on a Debian without sudo.

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace vellaro;
using vellaro::test::run_command;
using vellaro::test::sh_quote;

namespace {

// A folder for PATH with only the tools scripts/ensure-packages.sh uses (no
// sudo among them), and an `id` that answers as a plain user.
fs::path plain_user_path(const std::string &name)
{
    fs::path bin = vellaro::test::scratch_dir("scripts/" + name);
    for (const char *tool : {"bash", "cat", "dpkg-query", "env", "grep"})
        fs::create_symlink(fs::path("/usr/bin") / tool, bin / tool);
    {
        std::ofstream id(bin / "id");
        id << "#!/bin/sh\necho 1000\n";
    }
    fs::permissions(bin / "id",
                    fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
    return bin;
}

std::pair<int, std::string> ensure_packages(const fs::path &path, const std::string &packages)
{
    const fs::path script = fs::path(VELLARO_SOURCE_DIR) / "scripts" / "ensure-packages.sh";
    return run_command("env -i PATH=" + sh_quote(path_to_utf8(path)) + " /usr/bin/bash "
                       + sh_quote(path_to_utf8(script)) + " " + packages + " 2>&1");
}

} // namespace

TEST(EnsurePackages, WithoutSudoSaysWhatIsMissingAndTheRootCommand)
{
    const fs::path path = plain_user_path("no-sudo");
    const auto [status, out] = ensure_packages(path, "bash vellaro-no-such-package");
    EXPECT_EQ(status, 1) << out;
    EXPECT_NE(out.find("필요한 패키지가 설치되어 있지 않고"), std::string::npos) << out;
    EXPECT_NE(out.find("Packages are missing"), std::string::npos) << out;
    EXPECT_NE(out.find("su -c 'apt-get update && apt-get install -y -q --no-install-recommends "
                       "vellaro-no-such-package'"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("bash vellaro"), std::string::npos) << "an installed package named: " << out;
    EXPECT_EQ(out.find("not found"), std::string::npos) << out;

    // Nothing missing: nothing to say, whoever runs it.
    EXPECT_EQ(ensure_packages(path, "bash dpkg"), std::make_pair(0, std::string()));
}
