// SPDX-License-Identifier: MIT
// A fixture for tests that work in one editor window of the real program:
// the program started with a home of its own, one file handed to it through
// open-with as the desktop does, the open panel dismissed, and the helpers
// to type into the window, find its dialogs and close it.
#pragma once

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "Desktop.h"
#include "Pointer.h"
#include "Program.h"
#include "TempFile.h"

namespace e2e {

class EditorSession : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes a pattern file of that size into the home folder, starts the
    // program and opens the file in its editor window, which then has the
    // keyboard focus. Fails the test when any step does not happen.
    WindowInfo OpenEditor(const std::string& name, size_t size);
    // The same for a file that is already there, at any path.
    WindowInfo OpenEditorOn(const std::string& path);
    // Hands the file to the running program once more, as the desktop does;
    // its new window (not any of those given), or none.
    std::optional<WindowInfo> HandOver(const std::string& path,
                                       const std::vector<WindowId>& known);
    const std::string& HomePath() const { return fHome; }
    // What the program has written to standard output so far.
    std::string ProgramOutput() const;

    // Opens one more file, handed over to the running program; its window.
    WindowInfo OpenAnother(const std::string& name, size_t size);
    // From the next OpenEditor on, the program's standard output is this
    // descriptor (a pipe of the test's own).
    void SetStdout(int fd) { fStdoutFd = fd; }
    // From the next OpenEditor on, the program's environment has this
    // variable too ("NAME=value").
    void AddEnvironment(const std::string& variable) { fEnvironment.push_back(variable); }

    const std::string& FilePath() const { return fFile; }
    const std::string& Home() const { return fHome; }
    Child* Program() const { return fProgram.get(); }
    std::string ErrorOutput() const;
    pid_t Pid() const { return fProgram ? fProgram->Pid() : 0; }
    bool ProgramEnded() { return fProgram && fProgram->HasEnded(); }

    // The windows, the program's status and the end of its standard error.
    std::string State() const;

    // Keys for one window, with the focus given first, as a click would.
    void KeysTo(const WindowInfo& window, const std::vector<std::string>& keys);
    void TypeTo(const WindowInfo& window, const std::string& text);
    // Marks File > AutoSave through the menu, as a user does: the item has
    // no shortcut.
    void ChooseAutoSave(const WindowInfo& window);
    // Moves the pointer onto a cell and waits for the title to read out the
    // byte there: the view has handled everything sent before.
    void PointAt(const WindowInfo& window, ScreenPoint point, long position);
    // The program's boxes: its windows that are neither an editor window
    // (titled with a path) nor the open panel.
    std::vector<WindowInfo> Boxes();

    // File > Goto File Pos with the keys: the position typed over the field's
    // text and Return for OK; the window has the focus again afterwards.
    void GotoPosition(const WindowInfo& window, long position);
    // The same with the text typed as it is: "0x140000000", "-5" ...
    void GotoText(const WindowInfo& window, const std::string& text);

    // A window of the program with that title, once it has the keyboard
    // focus.
    std::optional<WindowInfo> WaitForDialog(const std::string& title);

    // Closes the editor window with the Quit shortcut and answers the save
    // question with Yes, the default button.
    void QuitAnsweringYes(const WindowInfo& window);
    // Closes the editor window with the Quit shortcut when nothing is left
    // to write: no question, and the program ends.
    void QuitUnchanged(const WindowInfo& window);

private:
    bool IsProgram(pid_t pid) const;

    testsupport::TempDir fRoot;
    std::string fHome;
    std::string fBinary;
    std::string fOpenWith;
    std::string fFile;
    std::vector<std::string> fEnvironment;
    std::unique_ptr<Child> fProgram;
    int fStdoutFd = -1;
};

}  // namespace e2e
