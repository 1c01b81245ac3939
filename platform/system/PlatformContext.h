// SPDX-License-Identifier: MIT
// What the layer keeps for as long as the application exists: the registries
// that loopers and windows use, the table of threads, the main thread's
// queue, the questions waiting. One object holds them, made before the
// toolkit's application object and ended in the application's destructor
// once every thread, looper or spawned, has been joined for certain, so
// nothing is left running that could reach them.
//
// Each kit keeps its own part (a registry and its lock) in the context
// without the context knowing the part's type: a kit below never sees the
// kits above it. A part is made on first use and destroyed with the
// context, the parts in the reverse order of their making.
//
// A use before the context begins or after it ends names the caller on
// standard error and aborts: it is a bug, never a use of freed memory.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "GuardedMutex.h"

namespace platform {

class PlatformContext {
public:
    // A part of a kit: a registry, its lock, what else lives as long.
    struct Part {
        virtual ~Part() = default;
        // The application is ending: every thread that waits on this part
        // for something nobody will give now (an answer to a question) is
        // let go, and later ones do not wait, so that all threads can be
        // joined before the parts go.
        virtual void LetWaitersGo() {}
    };

    // Makes the context if there is none. On the thread that makes the
    // application, before any looper exists.
    static void Begin();
    // Destroys the context and its parts. Every looper thread has ended.
    static void End();
    static bool Exists();
    // Asks every part made so far to let its waiting threads go. Once, as
    // the application ends, before its threads are joined.
    static void LetWaitersGo();

    // The kit's part of the context, made on first use.
    template <typename T>
    static T& Get(const char* function = __builtin_FUNCTION())
    {
        return static_cast<T&>(Current(function).PartFor(&kKey<T>, [] {
            return std::unique_ptr<Part>(new T);
        }));
    }

private:
    template <typename T>
    static constexpr char kKey = 0;  // only its address is used, one per part

    static PlatformContext& Current(const char* function);
    Part& PartFor(const void* key, std::unique_ptr<Part> (*make)());

    GuardedMutex fLock;
    std::vector<std::pair<const void*, std::unique_ptr<Part>>> fParts GUARDED_BY(fLock);
};

}  // namespace platform
