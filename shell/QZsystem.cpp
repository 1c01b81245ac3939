#include "QZsystem.h"

#include <cstdlib>
#include <cstring>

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
    // The command's exit status is of no interest: a missing editor or
    // browser shows nothing.
    [[maybe_unused]] const int status = system(line);
    free(line);
    return 0;
}
