// SPDX-License-Identifier: MIT
// File names are bytes, through the real program on a real X server: names
// that are no UTF-8 ("x\xFF.bin", Latin-1), beside the U+FFFD spelling that
// they read as in text ("x\xEF\xBF\xBD.bin"). The open panel (names typed
// and chosen in it with XTest), drops made with an XDND source of the
// test's own as a file manager makes them, and open-with each reach exactly
// the file chosen: the bytes typed land in it on disk, and the other file
// stays as it was. Where the panel cannot tell two files apart it says so
// and opens nothing. In the C locale as in a UTF-8 one.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "Program.h"
#include "Desktop.h"
#include "TempFile.h"
#include "XdndDrop.h"

using namespace e2e;

namespace {

constexpr const char* kRefusalTitle = "File not opened";
constexpr const char* kUnlistedTitle = "Files not listed";
constexpr size_t kFileSize = 4096;

// The two names that read alike, and how both show in text.
const std::string kInvalid = "x\xFF.bin";
const std::string kReplacement = "x\xEF\xBF\xBD.bin";
const std::string kLatin1 = "caf\xE9.bin";
const std::string kLatin1Shown = "caf\xEF\xBF\xBD.bin";

bool IsEditorWindow(const WindowInfo& window)
{
    return !window.name.empty() && window.name[0] == '/';
}

bool IsQuestion(const WindowInfo& window)
{
    return !IsEditorWindow(window) && window.name != kPanelTitle && window.name != kRefusalTitle &&
           window.name != kUnlistedTitle;
}

std::vector<uint8> Pattern()
{
    std::vector<uint8> bytes(kFileSize);
    for (size_t i = 0; i < kFileSize; i++)
        bytes[i] = testsupport::PatternByte(i);
    return bytes;
}

std::vector<uint8> PatternWith41()
{
    std::vector<uint8> bytes = Pattern();
    bytes[0] = 0x41;
    return bytes;
}

class NamesE2E : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FindProgram(&fBinary, &fOpenWith));
        // U+FFFD gets a key of its own before the program starts.
        MapSpareKeyTo(0x100FFFD);
        MovePointerAway();
    }

    void TearDown() override { fProgram.reset(); }

    // A home of its own for each start: the panel starts there.
    std::string NewHome(const std::vector<std::string>& names)
    {
        const std::string home = fRoot.Path() + "/home" + std::to_string(++fStarts);
        EXPECT_EQ(mkdir(home.c_str(), 0700), 0);
        fUnlisted = 0;
        for (const std::string& name : names) {
            if (name == kInvalid || name == kLatin1)
                fUnlisted++;
        }
        for (const std::string& name : names)
            fRoot.WritePattern("home" + std::to_string(fStarts) + "/" + name, kFileSize);
        return home;
    }

    // Starts the program in that home, with the locale given ("" keeps the
    // test's own), and waits for its panel to have the focus. A home that
    // holds names the panel cannot list brings up a box that says so first:
    // it is answered, and the focus goes back to the panel.
    WindowInfo Start(const std::string& home, const std::string& locale)
    {
        const std::string runtime = home + ".run";
        EXPECT_EQ(mkdir(runtime.c_str(), 0700), 0);
        auto changes = SessionFolders(home, runtime, home + ".");
        if (!locale.empty()) {
            changes["LANG"] = locale;
            changes["LC_ALL"] = locale;
        }
        fEnvironment = EnvironmentWith(changes);
        fProgram.reset();
        fStderr = home + ".stderr";
        fProgram = StartWindowedProgram(fBinary, fEnvironment, home + ".stdout", fStderr, kStartMs);
        EXPECT_TRUE(fProgram) << "cannot start " << fBinary;
        if (!fProgram)
            return {};
        std::optional<WindowInfo> panel = WaitForWindowNamed(Pid(), kPanelTitle, kStartMs);
        EXPECT_TRUE(panel) << "no open panel appeared" << State();
        if (!panel)
            return {};
        if (fUnlisted > 0) {
            std::optional<WindowInfo> box = WaitForWindowNamed(Pid(), kUnlistedTitle, kReactMs);
            EXPECT_TRUE(box) << "the panel did not say that names are not listed" << State();
            if (!box)
                return {};
            EXPECT_TRUE(WaitUntil([&] { return FocusedWindow() == box->id; }, kReactMs)) << State();
            EXPECT_TRUE(PressKeys({"Return"}));
            EXPECT_TRUE(WaitUntilGone(Pid(), box->id, kReactMs)) << State();
        }
        EXPECT_TRUE(WaitUntil([&] { return FocusedWindow() == panel->id; }, kReactMs))
            << "the open panel did not get the keyboard focus" << State();
        fPanel = *panel;
        return *panel;
    }

    pid_t Pid() const { return fProgram ? fProgram->Pid() : 0; }

    std::string State() const
    {
        std::string text = "\n" + DescribeWindows(Pid());
        if (fProgram) {
            std::optional<int> status = fProgram->WaitForExit(0);
            text += status ? "\nthe program " + DescribeStatus(*status) : "\nthe program runs";
        }
        const std::string errors = ReadText(fStderr);
        if (!errors.empty())
            text += "\nprogram's stderr:\n" + errors.substr(errors.size() > 3000 ? errors.size() - 3000 : 0);
        return text;
    }

    // Text typed as a keyboard with an input method types it: xdotool reads
    // its argument in the locale, which must be UTF-8 for U+FFFD.
    bool TypeUtf8(const std::string& text)
    {
        const std::vector<std::string> environment = EnvironmentWith({{"LC_ALL", "C.UTF-8"}});
        return RunTool({"xdotool", "type", "--delay", "30", text}, 10000, &environment).exitCode == 0;
    }

    std::optional<WindowInfo> WaitForEditor(int timeoutMs = kReactMs)
    {
        return WaitForWindow(Pid(), IsEditorWindow, timeoutMs);
    }

    // Types "41" (the byte 0x41 at position 0), closes with the Quit
    // shortcut and answers the save question with Yes; the last window
    // closing ends the program.
    void Write41AndClose(const WindowInfo& window)
    {
        ASSERT_TRUE(FocusWindow(window.id)) << "cannot focus " << window.name << State();
        ASSERT_TRUE(TypeText("41"));
        ASSERT_TRUE(PressKeys({"ctrl+x"}));
        std::optional<WindowInfo> question = WaitForWindow(Pid(), IsQuestion, kReactMs);
        ASSERT_TRUE(question) << "closing with a changed byte asked nothing" << State();
        ASSERT_TRUE(WaitUntil([&] { return FocusedWindow() == question->id; }, kReactMs)) << State();
        ASSERT_TRUE(PressKeys({"Return"}));
        EXPECT_TRUE(WaitUntilGone(Pid(), window.id, kReactMs)) << State();
    }

    void ExpectEnd()
    {
        const std::optional<int> status = fProgram->WaitForExit(kReactMs);
        ASSERT_TRUE(status) << "the program runs on" << State();
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << DescribeStatus(*status);
    }

    // Chooses what the panel lists, as in the other tests: Alt+N to the name
    // field, back to the list, select all, confirm.
    void ChooseAllListed() { PressKeys({"alt+n", "shift+Tab", "ctrl+a", "Return"}); }

    size_t CountInStderr(const std::string& text) const
    {
        const std::string errors = ReadText(fStderr);
        size_t count = 0;
        for (size_t at = errors.find(text); at != std::string::npos; at = errors.find(text, at + 1))
            count++;
        return count;
    }

    // Types the name into the panel's field and confirms. A name the panel
    // lists brings up the field's completion list, which takes keys for
    // itself: Escape closes it first, as a user does; Return again while
    // nothing has happened. xdotool now and then loses a character that is
    // on no key of the keyboard (U+FFFD here), and the panel then says that
    // the shorter name does not exist: the name is typed again.
    void TypeNameInPanel(const std::string& shown, const std::function<bool()>& happened)
    {
        auto completion = [&] {
            return WaitForWindow(
                Pid(),
                [](const WindowInfo& w) {
                    return !IsEditorWindow(w) && w.name != kPanelTitle && w.name != kRefusalTitle;
                },
                0);
        };
        for (int typing = 0; typing < 3; typing++) {
            const size_t mistyped = CountInStderr("does not exist");
            auto lost = [&] { return CountInStderr("does not exist") > mistyped; };
            ASSERT_TRUE(FocusWindow(fPanel.id)) << State();
            ASSERT_TRUE(PressKeys({"alt+n", "ctrl+a", "BackSpace"}));
            ASSERT_TRUE(TypeUtf8(shown));
            if (WaitUntil([&] { return completion().has_value(); }, 500)) {
                ASSERT_TRUE(PressKeys({"Escape"}));
                WaitUntil([&] { return !completion().has_value(); }, 2000);
            }
            for (int attempt = 0; attempt < 3 && !happened() && !lost(); attempt++) {
                ASSERT_TRUE(PressKeys({"Return"}));
                WaitUntil([&] { return happened() || lost(); }, 1500);
            }
            if (happened() || !lost())
                return;
            std::optional<WindowInfo> box = WaitForWindowNamed(Pid(), kRefusalTitle, kReactMs);
            ASSERT_TRUE(box) << State();
            ASSERT_TRUE(FocusWindow(box->id)) << State();
            ASSERT_TRUE(PressKeys({"Return"}));
            ASSERT_TRUE(WaitUntilGone(Pid(), box->id, kReactMs)) << State();
        }
    }

    testsupport::TempDir fRoot;
    std::string fBinary;
    std::string fOpenWith;
    std::string fStderr;
    std::vector<std::string> fEnvironment;
    std::unique_ptr<Child> fProgram;
    WindowInfo fPanel;
    int fStarts = 0;
    int fUnlisted = 0;
};

// Qt lists no entry whose name is no UTF-8; typed as the panel shows names
// (U+FFFD for the byte that is none), the one file it stands for opens.
TEST_F(NamesE2E, ANameThatIsNoUtf8TypedInThePanelOpensThatFile)
{
    struct Case {
        std::string name, shown, locale;
    };
    const std::vector<Case> cases = {
        {kInvalid, kReplacement, ""},
        {kInvalid, kReplacement, "C"},
        {kLatin1, kLatin1Shown, "C"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("locale '" + c.locale + "'");
        const std::string home = NewHome({c.name});
        const WindowInfo panel = Start(home, c.locale);
        ASSERT_NE(panel.id, 0u);
        std::optional<WindowInfo> editor;
        TypeNameInPanel(c.shown, [&] { return (editor = WaitForEditor(0)).has_value(); });
        ASSERT_TRUE(editor) << "typing " << c.shown << " opened nothing" << State();
        EXPECT_EQ(editor->name, home + "/" + c.shown);
        Write41AndClose(*editor);
        ExpectEnd();
        EXPECT_EQ(testsupport::ReadFile(home + "/" + c.name), PatternWith41());
    }
}

// Qt's list leaves out a name that is no UTF-8: the panel says so in a
// box that names the file and how to open it, once per folder shown, and
// picking what is listed then opens that one file.
TEST_F(NamesE2E, ThePanelSaysWhichNamesItCannotList)
{
    for (const std::string& locale : {std::string(), std::string("C")}) {
        SCOPED_TRACE("locale '" + locale + "'");
        const std::string home = NewHome({kLatin1, "plain.bin"});
        const WindowInfo panel = Start(home, locale);
        ASSERT_NE(panel.id, 0u);
        EXPECT_EQ(CountInStderr("1 file(s) in \u201C" + home + "\u201D are not listed: \u201C" +
                                kLatin1Shown + "\u201D. Their names are not valid text"),
                  1u)
            << State();
        ASSERT_TRUE(WaitUntil([&] { return FocusedWindow() == panel.id; }, kReactMs)) << State();
        ChooseAllListed();
        std::optional<WindowInfo> editor = WaitForEditor();
        ASSERT_TRUE(editor) << "picking plain.bin opened nothing" << State();
        EXPECT_EQ(editor->name, home + "/plain.bin");
        EXPECT_EQ(CountInStderr("are not listed"), 1u) << State();
        Write41AndClose(*editor);
        ExpectEnd();
        EXPECT_EQ(testsupport::ReadFile(home + "/plain.bin"), PatternWith41());
        EXPECT_EQ(testsupport::ReadFile(home + "/" + kLatin1), Pattern());
    }
}

// Two files that show alike are one entry in the panel: whichever way it is
// chosen, the panel says that it cannot tell them apart and opens neither.
TEST_F(NamesE2E, ThePanelRefusesTwoFilesThatShowAlike)
{
    for (const std::string& locale : {std::string(), std::string("C")}) {
        SCOPED_TRACE("locale '" + locale + "'");
        const std::string home = NewHome({kInvalid, kReplacement});
        const WindowInfo panel = Start(home, locale);
        ASSERT_NE(panel.id, 0u);

        ChooseAllListed();
        std::optional<WindowInfo> box = WaitForWindowNamed(Pid(), kRefusalTitle, kReactMs);
        ASSERT_TRUE(box) << "choosing the entry said nothing" << State();
        EXPECT_NE(ReadText(fStderr).find("Nothing was opened: 2 files in"), std::string::npos)
            << State();
        ASSERT_TRUE(WaitUntil([&] { return FocusedWindow() == box->id; }, kReactMs)) << State();
        ASSERT_TRUE(PressKeys({"Return"}));
        ASSERT_TRUE(WaitUntilGone(Pid(), box->id, kReactMs)) << State();

        TypeNameInPanel(kReplacement, [&] { return CountInStderr("2 files in") == 2; });
        EXPECT_EQ(CountInStderr("2 files in"), 2u) << State();
        box = WaitForWindowNamed(Pid(), kRefusalTitle, kReactMs);
        ASSERT_TRUE(box) << "the typed name said nothing" << State();
        ASSERT_TRUE(WaitUntil([&] { return FocusedWindow() == box->id; }, kReactMs)) << State();
        ASSERT_TRUE(PressKeys({"Return"}));
        ASSERT_TRUE(WaitUntilGone(Pid(), box->id, kReactMs)) << State();

        EXPECT_FALSE(WaitForEditor(500)) << "a window opened" << State();
        // Nothing opened, so dismissing the panel ends the program.
        ASSERT_TRUE(FocusWindow(panel.id)) << State();
        ASSERT_TRUE(PressKeys({"Escape"}));
        ExpectEnd();
        EXPECT_EQ(testsupport::ReadFile(home + "/" + kInvalid), Pattern());
        EXPECT_EQ(testsupport::ReadFile(home + "/" + kReplacement), Pattern());
    }
}

// open-with hands over names as bytes: each of the two opens itself.
TEST_F(NamesE2E, OpenWithOpensExactlyTheFileNamed)
{
    for (const std::string& target : {kInvalid, kReplacement}) {
        const std::string other = target == kInvalid ? kReplacement : kInvalid;
        const std::string home = NewHome({kInvalid, kReplacement});
        ASSERT_NE(Start(home, "C").id, 0u);
        const ToolResult handed =
            RunTool({fOpenWith, fBinary, kSignature, home + "/" + target}, kStartMs, &fEnvironment);
        ASSERT_EQ(handed.exitCode, 0) << "open-with: " << handed.err << State();
        std::optional<WindowInfo> editor = WaitForEditor();
        ASSERT_TRUE(editor) << State();
        Write41AndClose(*editor);
        ExpectEnd();
        EXPECT_EQ(testsupport::ReadFile(home + "/" + target), PatternWith41());
        EXPECT_EQ(testsupport::ReadFile(home + "/" + other), Pattern());
    }
}

// A real drop, as a file manager makes it: XDND from a source of the test's
// own, the URL's "%FF" the byte of the name.
TEST_F(NamesE2E, ADroppedUrlOpensTheFileItsBytesName)
{
    for (const std::string& locale : {std::string(), std::string("C")}) {
        SCOPED_TRACE("locale '" + locale + "'");
        const std::string home = NewHome({"plain.bin", kInvalid, kReplacement});
        const WindowInfo panel = Start(home, locale);
        ASSERT_NE(panel.id, 0u);
        const ToolResult handed = RunTool({fOpenWith, fBinary, kSignature, home + "/plain.bin"},
                                          kStartMs, &fEnvironment);
        ASSERT_EQ(handed.exitCode, 0) << "open-with: " << handed.err << State();
        std::optional<WindowInfo> plain = WaitForWindowNamed(Pid(), home + "/plain.bin", kReactMs);
        ASSERT_TRUE(plain) << State();
        ASSERT_TRUE(FocusWindow(panel.id));
        ASSERT_TRUE(PressKeys({"Escape"}));
        ASSERT_TRUE(WaitUntilGone(Pid(), panel.id, kReactMs)) << State();

        const std::optional<Geometry> at = WindowGeometry(plain->id);
        ASSERT_TRUE(at);
        std::string error;
        const std::string list = PercentEncodedFileUrl(home + "/" + kInvalid) + "\r\n";
        ASSERT_NE(list.find("x%FF.bin"), std::string::npos) << list;
        ASSERT_TRUE(XdndDropUriList(plain->id, at->x + 200, at->y + 150, list, &error))
            << error << State();
        std::optional<WindowInfo> dropped =
            WaitForWindowNamed(Pid(), home + "/" + kReplacement, kReactMs);
        ASSERT_TRUE(dropped) << "the drop opened no window" << State();
        Write41AndClose(*dropped);
        EXPECT_EQ(testsupport::ReadFile(home + "/" + kInvalid), PatternWith41());
        EXPECT_EQ(testsupport::ReadFile(home + "/" + kReplacement), Pattern());

        ASSERT_TRUE(FocusWindow(plain->id));
        ASSERT_TRUE(PressKeys({"ctrl+x"}));
        ExpectEnd();
        EXPECT_EQ(testsupport::ReadFile(home + "/plain.bin"), Pattern());
    }
}

}  // namespace
