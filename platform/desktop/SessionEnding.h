// SPDX-License-Identifier: MIT
// The end of the desktop session, as desktop applications take part in it.
// When the session manager asks for the program's data, a user who may be
// asked gets the usual save question for each window with changes, and a
// Cancel in any of them cancels the end; when nobody may be asked, the
// windows write what AutoSave covers and keep the rest in recovery files.
// When the manager ends the program without asking, the same happens and
// the program quits.
#pragma once

namespace platform {

// What the session manager offers while it waits for the program's data:
// the toolkit's session manager in the program, a stand-in in tests.
class SessionManagerAnswers {
public:
    virtual ~SessionManagerAnswers() = default;
    // Whether the user may be asked now. May wait for the manager's turn,
    // serving the desktop's events meanwhile.
    virtual bool AllowsInteraction() = 0;
    // The user does not want the session to end.
    virtual void Cancel() = 0;
};

// Main thread, while the manager waits for the program's data. Asks the
// windows one after another (B_SESSION_END_REQUESTED) and waits for each
// answer while it serves the desktop's events and the calls of the windows'
// threads; without interaction, every window settles its changes unattended
// (B_SESSION_ENDS_UNATTENDED) and the wait is at most timeoutMs. Gives false
// when the user cancelled: the manager has been told, and no window has
// dropped or closed anything.
bool CommitSessionData(SessionManagerAnswers& manager, int timeoutMs = 30000);

// Main thread, when the manager ends the program without asking: no
// question is shown from now on, every window settles its changes
// unattended (at most timeoutMs), and the application is asked to quit.
void EndSessionUnattended(int timeoutMs = 30000);

// Once, as the application starts: the toolkit's session manager reaches
// the two above.
void InstallSessionEndHandlers();

}  // namespace platform
