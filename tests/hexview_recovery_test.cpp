// SPDX-License-Identifier: MIT
// Bytes that could not be written back go to a recovery file: whole or not
// at all, never over another one, in a folder and a file for the user alone.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "RecoveryFile.h"
#include "TempFile.h"

namespace {

// Sets an environment variable for the scope, or removes it (nullptr).
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : fName(name)
    {
        if (const char* old = getenv(name))
            fOld = old, fHad = true;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (fHad)
            setenv(fName, fOld.c_str(), 1);
        else
            unsetenv(fName);
    }

private:
    const char* fName;
    std::string fOld;
    bool fHad = false;
};

mode_t ModeOf(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? info.st_mode & 0777 : 0;
}

TEST(Recovery, KeepsTheBytesInAFileOfTheirOwnNamedAfterFilePidAndPosition)
{
    testsupport::TempDir root;
    const std::string state = root.Path() + "/state";
    ScopedEnv xdg("XDG_STATE_HOME", state.c_str());
    const std::vector<uint8> bytes = {0x41, 0x00, 0xFF, 0x0A};

    std::string first;
    ASSERT_TRUE(keeprecovery("/some/where/disk.img", 43776, bytes.data(), 4, &first));
    const std::string folder = state + "/Nibblet/recovery";
    EXPECT_EQ(first, folder + "/disk.img." + std::to_string(getpid()) + ".43776.recovery");
    EXPECT_EQ(testsupport::ReadFile(first), bytes);
    EXPECT_EQ(ModeOf(first), 0600u);
    EXPECT_EQ(ModeOf(folder), 0700u);
    EXPECT_EQ(ModeOf(state + "/Nibblet"), 0700u);

    // The same place again: a new file beside the first, which stays.
    const std::vector<uint8> later = {0x42};
    std::string second;
    ASSERT_TRUE(keeprecovery("/some/where/disk.img", 43776, later.data(), 1, &second));
    EXPECT_NE(second, first);
    EXPECT_EQ(testsupport::ReadFile(first), bytes);
    EXPECT_EQ(testsupport::ReadFile(second), later);
}

TEST(Recovery, WithoutAnAbsoluteStateFolderUsesTheHomeFolder)
{
    testsupport::TempDir root;
    ScopedEnv home("HOME", root.Path().c_str());
    for (const char* state : {static_cast<const char*>(nullptr), "relative/state"}) {
        SCOPED_TRACE(state ? state : "unset");
        ScopedEnv xdg("XDG_STATE_HOME", state);
        const uint8 byte = 7;
        std::string where;
        ASSERT_TRUE(keeprecovery("plain", 0, &byte, 1, &where));
        EXPECT_EQ(where.rfind(root.Path() + "/.local/state/Nibblet/recovery/plain.", 0), 0u)
            << where;
    }
}

TEST(Recovery, AFolderThatCannotBeMadeKeepsNothingAndSaysSo)
{
    testsupport::TempDir root;
    // A file where the folder would go.
    const std::string blocked = root.Write("blocked", {1});
    ScopedEnv xdg("XDG_STATE_HOME", blocked.c_str());
    const uint8 byte = 7;
    std::string where = "untouched";
    EXPECT_FALSE(keeprecovery("/x/file", 0, &byte, 1, &where));
    EXPECT_EQ(where, "untouched");
}

}  // namespace
