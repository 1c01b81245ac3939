// The application's windows, in the order they were made.
#pragma once

#include <vector>

class BWindow;

namespace platform {

void RegisterWindow(BWindow* window);
void UnregisterWindow(BWindow* window);
bool IsWindowAlive(BWindow* window);
std::vector<BWindow*> WindowsSnapshot();
int CountExtraWindows();

}  // namespace platform
