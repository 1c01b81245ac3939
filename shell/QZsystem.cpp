// SPDX-License-Identifier: MIT
#include "QZsystem.h"

#include <cstdlib>
#include <cstring>

#include <sys/wait.h>

#include <string>

#include "Alert.h"
#include "OS.h"

void QZsystem(const char* command)
{
    if (!command)
        return;
    // The copy belongs to the thread: the caller's string may be gone before
    // the thread runs.
    char* copy = strdup(command);
    if (!copy)
        return;
    const thread_id thread = spawn_thread(QZsystemthreadproc, "ownthreadsystem", B_LOW_PRIORITY,
                                          copy);
    if (thread < 0) {
        free(copy);
        return;
    }
    resume_thread(thread);
}

int32 QZsystemthreadproc(void* command)
{
    char* line = static_cast<char*>(command);
    // The launchers end at once with 0 once the desktop's opener has the
    // file or address; anything else means nothing was opened, and the user
    // is told (a box that nobody waits for).
    const int status = system(line);
    if (status != 0) {
        const std::string text = std::string("Nothing was opened: ")
                                 + (status == -1 || (WIFEXITED(status) && WEXITSTATUS(status) == 127)
                                        ? "the program could not be started"
                                        : "no program on this desktop opens it")
                                 + ".\n\n" + line;
        (new BAlert("Not opened", text.c_str(), "OK", nullptr, nullptr, B_WIDTH_AS_USUAL,
                    B_WARNING_ALERT))
            ->Go(nullptr);
    }
    free(line);
    return 0;
}
