// SPDX-License-Identifier: MIT
// Entries and paths: what counts as a file, how links are followed, and how
// paths are spelled.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "Entry.h"
#include "Path.h"
#include "TempFile.h"

namespace {

std::string RealPath(const std::string& path)
{
    char buffer[PATH_MAX];
    return realpath(path.c_str(), buffer) ? buffer : "";
}

struct StorageFixture : ::testing::Test {
    void SetUp() override
    {
        root = RealPath(dir.Path());
        file = dir.Write("file.bin", {1, 2, 3});
        folder = root + "/folder";
        // A fatal failure in SetUp keeps the test body from running, so no test works on a
        // half-built folder.
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
        ASSERT_EQ(mkfifo((root + "/pipe").c_str(), 0644), 0);
        ASSERT_EQ(symlink(file.c_str(), (root + "/to-file").c_str()), 0);
        // A relative target is read from the folder that holds the link, not from the working
        // folder.
        ASSERT_EQ(symlink("folder", (root + "/to-folder").c_str()), 0);
        ASSERT_EQ(symlink("to-file", (root + "/to-to-file").c_str()), 0);  // relative, twice
        ASSERT_EQ(symlink("missing", (root + "/dangling").c_str()), 0);
        // symlink() does not look at its target, so this link can be made before loop-b exists.
        // Each then names the other, and following them never ends at an object.
        ASSERT_EQ(symlink("loop-b", (root + "/loop-a").c_str()), 0);
        ASSERT_EQ(symlink("loop-a", (root + "/loop-b").c_str()), 0);
    }

    testsupport::TempDir dir;
    std::string root, file, folder;
};

TEST_F(StorageFixture, IsFileOnlyForRegularFiles)
{
    // A socket on disk, as a running program leaves one.
    const std::string socketPath = root + "/socket";
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Strictly less leaves room for the terminating NUL, which copy() does not write; the zeroed
    // address supplies it. With Linux's 108 bytes, a path of 107 passes.
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    socketPath.copy(address.sun_path, socketPath.size());
    // Binding is what creates the socket's entry on disk; nothing needs to listen, as only the
    // file type is tested.
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    struct Case {
        std::string path;
        bool traverse;
        bool isFile;
    };
    const Case cases[] = {
        {file, false, true},
        {file, true, true},
        {folder, true, false},
        {root + "/pipe", true, false},
        {"/dev/null", true, false},
        {socketPath, true, false},
        {root + "/to-file", true, true},
        {root + "/to-file", false, false},  // the link itself is no file
        {root + "/to-to-file", true, true},
        {root + "/to-folder", true, false},
        {root + "/dangling", true, false},
        {root + "/loop-a", true, false},
        {root + "/not-there", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + (c.traverse ? " traversed" : ""));
        entry_ref ref(c.path.c_str());
        BEntry entry(&ref, c.traverse);
        EXPECT_EQ(entry.IsFile(), c.isFile);
    }
    close(fd);
}

TEST_F(StorageFixture, TraversedLinksGiveTheTargetsPath)
{
    struct Case {
        std::string path;
        bool traverse;
        std::string expected;
    };
    // to-to-file takes two steps, through to-file to the file. The dangling link still resolves to
    // a path, that of its absent target, so a good InitCheck does not mean that the target exists.
    const Case cases[] = {
        {root + "/to-to-file", true, file},
        {root + "/to-folder", true, folder},
        {root + "/to-file", false, root + "/to-file"},
        {root + "/dangling", true, root + "/missing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        BEntry entry(c.path.c_str(), c.traverse);
        ASSERT_EQ(entry.InitCheck(), B_OK);
        BPath path;
        ASSERT_EQ(entry.GetPath(&path), B_OK);
        EXPECT_STREQ(path.Path(), c.expected.c_str());
        entry_ref ref;
        ASSERT_EQ(entry.GetRef(&ref), B_OK);
        // The ref's name holds the whole resolved path here, not just the last part.
        EXPECT_EQ(ref.name, c.expected);
    }
    EXPECT_TRUE(BEntry(file.c_str()).Exists());
    EXPECT_TRUE(BEntry((root + "/to-file").c_str()).IsSymLink());
    EXPECT_FALSE(BEntry((root + "/dangling").c_str(), true).Exists());

    // A loop of links names nothing.
    BEntry loop((root + "/loop-a").c_str(), true);
    EXPECT_NE(loop.InitCheck(), B_OK);
    BPath none;
    EXPECT_NE(loop.GetPath(&none), B_OK);
}

TEST_F(StorageFixture, PathsAreAbsoluteWithoutDotsAndSlashes)
{
    ASSERT_EQ(mkdir((folder + "/deep").c_str(), 0755), 0);
    // ".." after a linked folder is the kernel's: the parent of the target.
    ASSERT_EQ(symlink((folder + "/deep").c_str(), (root + "/to-deep").c_str()), 0);
    struct Case {
        std::string given;
        std::string expected;
    };
    // to-deep leads to folder/deep, whose parent is folder, so "/to-deep/../x" gives folder/x;
    // cancelling the names by spelling would give root/x.
    const Case cases[] = {
        {root + "/./folder/../file.bin", file},
        {root + "//folder///", folder},
        {root + "/folder/deep/..", folder},
        {root + "/to-deep/../x", folder + "/x"},
        {"/", "/"},
        {"/..", "/"},
        {root + "/no-such-folder/../file.bin", file},  // by spelling alone
        // By spelling alone, where lexical normalisation keeps a trailing
        // slash or a leading "//".
        {root + "/no-such-folder/x/", root + "/no-such-folder/x"},
        {root + "/no-such-folder/./", root + "/no-such-folder"},
        {root + "/no-such-folder/a/../..//", root},
        {"//", "/"},
        {"/../..", "/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        BPath path(c.given.c_str());
        ASSERT_EQ(path.InitCheck(), B_OK);
        EXPECT_STREQ(path.Path(), c.expected.c_str());
    }

    // A relative path is taken from the working folder.
    char cwd[PATH_MAX];
    ASSERT_TRUE(getcwd(cwd, sizeof cwd));
    // The working folder belongs to the whole process, so it is changed for the relative lookup
    // and then put back for later tests.
    ASSERT_EQ(chdir(folder.c_str()), 0);
    BEntry relative("../file.bin");
    BPath resolved;
    ASSERT_EQ(relative.GetPath(&resolved), B_OK);
    EXPECT_STREQ(resolved.Path(), file.c_str());
    EXPECT_STREQ(resolved.Leaf(), "file.bin");
    ASSERT_EQ(chdir(cwd), 0);

    EXPECT_EQ(BPath().InitCheck(), B_NO_INIT);
    EXPECT_EQ(BPath().Path(), nullptr);
    EXPECT_NE(BEntry("").InitCheck(), B_OK);
    // An entry in a folder that does not exist cannot be had.
    BEntry orphan((root + "/no-such-folder/x").c_str());
    EXPECT_NE(orphan.InitCheck(), B_OK);
    // The path still holds the earlier result here, so only the returned status is checked.
    EXPECT_NE(orphan.GetPath(&resolved), B_OK);
}

}  // namespace
