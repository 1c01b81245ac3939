// SPDX-License-Identifier: MIT
// Drives the open panel as a user would: types names into its field and
// clicks its buttons. Main thread; waits serve events.
#pragma once

#include <string>
#include <vector>

namespace testdriver {

// Whether the native dialog of any file panel has been made yet, shown or
// not.
bool PanelExists();
// Waits until an open panel is on screen; false on timeout.
bool WaitForPanel(int timeoutMs = 5000);
// Chooses the files and clicks "Open": one file is typed into the name
// field in its folder (a bare name: in the panel's folder); several, all in
// one folder, are picked in the list with Ctrl and a click.
bool ChooseInPanel(const std::vector<std::string>& paths, int timeoutMs = 5000);
// Waits for a message box over the panel, gives its text and closes it ("" on
// timeout).
std::string TakePanelMessage(int timeoutMs = 5000);
// Clicks the panel's "Cancel".
bool DismissPanel(int timeoutMs = 5000);

// The columns of the shown panel's list that are cut, by their titles and
// widths ("Size: 40 of 58 px"): not within the list's width, or narrower
// than their title or their widest entry. "" when every column shows whole;
// "no entries" while the list is still empty.
std::string PanelColumnsCut();

// Whether a panel is made or shown, its folder and name field, for a failure
// message.
std::string DescribePanel();

}  // namespace testdriver
