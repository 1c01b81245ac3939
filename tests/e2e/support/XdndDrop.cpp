// SPDX-License-Identifier: MIT
#include "XdndDrop.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "FileUrl.h"

namespace e2e {

namespace {

using Clock = std::chrono::steady_clock;

// Plays the source side of a drag and drop over a private X connection, and gives an unused key a
// character. XdndDropUriList interns the atoms, takes the selection and sends enter and position;
// the replies read by NextEvent then decide whether leave or drop follows. Requests for the data
// are answered from the same loop, so the target may ask before or after the drop. One deadline
// covers the whole exchange.
struct Atoms {
    Atom aware, enter, position, status, drop, finished, leave, selection, copy, uriList;
    explicit Atoms(Display* d)
        : aware(XInternAtom(d, "XdndAware", False)),
          enter(XInternAtom(d, "XdndEnter", False)),
          position(XInternAtom(d, "XdndPosition", False)),
          status(XInternAtom(d, "XdndStatus", False)),
          drop(XInternAtom(d, "XdndDrop", False)),
          finished(XInternAtom(d, "XdndFinished", False)),
          leave(XInternAtom(d, "XdndLeave", False)),
          selection(XInternAtom(d, "XdndSelection", False)),
          copy(XInternAtom(d, "XdndActionCopy", False)),
          uriList(XInternAtom(d, "text/uri-list", False))
    {
    }
};

// With an empty event mask the X server hands the event to the client that created the target
// window. Format 32 data is passed to Xlib as longs, whatever the size of a long.
void SendClientMessage(Display* d, Window target, Atom type, long l0, long l1, long l2, long l3,
                       long l4)
{
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.display = d;
    event.xclient.window = target;
    event.xclient.message_type = type;
    event.xclient.format = 32;
    event.xclient.data.l[0] = l0;
    event.xclient.data.l[1] = l1;
    event.xclient.data.l[2] = l2;
    event.xclient.data.l[3] = l3;
    event.xclient.data.l[4] = l4;
    XSendEvent(d, target, False, NoEventMask, &event);
    XFlush(d);
}

// The target asks for the data: it gets the list, in any format it names
// that is the list's.
void AnswerSelectionRequest(Display* d, const Atoms& atoms, const XSelectionRequestEvent& request,
                            const std::string& uriList)
{
    XEvent reply = {};
    reply.xselection.type = SelectionNotify;
    reply.xselection.display = d;
    reply.xselection.requestor = request.requestor;
    reply.xselection.selection = request.selection;
    reply.xselection.target = request.target;
    reply.xselection.time = request.time;
    // None tells the requestor that the conversion was refused; it stays so for another selection
    // or target.
    reply.xselection.property = None;
    if (request.selection == atoms.selection && request.target == atoms.uriList) {
        // Older requestors may leave the property as None; the convention is then to store the
        // data under the target's name.
        const Atom property = request.property != None ? request.property : request.target;
        XChangeProperty(d, request.requestor, property, atoms.uriList, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(uriList.data()),
                        int(uriList.size()));
        reply.xselection.property = property;
    }
    // Sent for a refusal too, as the requestor would otherwise wait for an answer.
    XSendEvent(d, request.requestor, False, NoEventMask, &reply);
    XFlush(d);
}

// The next event, at most until the deadline.
bool NextEvent(Display* d, Clock::time_point deadline, XEvent* event)
{
    for (;;) {
        // Asked before poll, because Xlib may already have read events into its own queue, and the
        // socket would then show nothing to read. A queued event is returned even when the
        // deadline has passed.
        if (XPending(d) > 0) {
            XNextEvent(d, event);
            return true;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return false;
        pollfd fd = {ConnectionNumber(d), POLLIN, 0};
        // The result is not needed, as the loop checks the queue and the clock again. With 250 ms
        // left and no event, the waits are at most 100, 100 and about 50 ms.
        poll(&fd, 1, int(std::min<long long>(left.count(), 100)));
    }
}

}  // namespace

bool XdndDropUriList(WindowId target, int x, int y, const std::string& uriList,
                     std::string* error, int timeoutMs)
{
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        *error = "cannot open the display";
        return false;
    }
    const Atoms atoms(d);
    // Never mapped: the window only gives the drag an identity, owns the selection and receives
    // the target's replies.
    const Window source = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    bool done = false;
    // The exchange runs in a lambda so that each early return still reaches the cleanup below;
    // done turns true only on XdndFinished.
    [&] {
        // The version the target speaks, from its XdndAware.
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(d, target, atoms.aware, 0, 1, False, AnyPropertyType, &type,
                               &format, &count, &after, &data) != Success ||
            count == 0 || !data) {
            *error = "the window takes no drops (no XdndAware)";
            if (data)
                XFree(data);
            return;
        }
        // A format 32 property is returned as an array of longs. The lower version is used: a
        // target at 4 gets 4, one at 6 gets 5.
        const long version = std::min(5L, long(*reinterpret_cast<unsigned long*>(data)));
        XFree(data);

        // Ownership comes before the first message, since the target may ask for the data as soon
        // as it hears of the drag.
        XSetSelectionOwner(d, atoms.selection, source, CurrentTime);
        const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        // The version sits in the top byte, so 5 becomes 0x05000000. The low bit stays clear,
        // which says that the types all fit in this message; here there is one, followed by two
        // empty places.
        SendClientMessage(d, target, atoms.enter, long(source), version << 24, long(atoms.uriList),
                          0, 0);
        // Both root coordinates share one long: (300, 200) becomes 0x012C00C8.
        SendClientMessage(d, target, atoms.position, long(source), 0, (long(x) << 16) | long(y),
                          CurrentTime, long(atoms.copy));
        bool dropped = false;
        XEvent event;
        while (NextEvent(d, deadline, &event)) {
            if (event.type == SelectionRequest) {
                AnswerSelectionRequest(d, atoms, event.xselectionrequest, uriList);
                continue;
            }
            if (event.type != ClientMessage)
                continue;
            const XClientMessageEvent& message = event.xclient;
            // A target may send more than one status; after the drop they are ignored, so that the
            // drop goes out once.
            if (message.message_type == atoms.status && !dropped) {
                // Bit 0 is the target's consent. Without it the drag ends with a leave, so that
                // the target can forget it.
                if (!(message.data.l[1] & 1)) {
                    SendClientMessage(d, target, atoms.leave, long(source), 0, 0, 0, 0);
                    *error = "the window refused the drop";
                    return;
                }
                SendClientMessage(d, target, atoms.drop, long(source), 0, CurrentTime, 0, 0);
                dropped = true;
            } else if (message.message_type == atoms.finished) {
                done = true;
                return;
            }
        }
        *error = dropped ? "the drop was not finished in time" : "the window did not answer";
    }();
    // Reached on success, refusal and timeout alike. The selection loses its owner with the
    // window, so the list can be fetched only while this function runs.
    XDestroyWindow(d, source);
    XCloseDisplay(d);
    return done;
}

// Searches from the highest keycode down and takes the first key without any symbol, so keys in
// use keep their meaning. If the mapping cannot be read, the loop does not run and the result is
// false.
bool MapSpareKeyTo(unsigned long keysym)
{
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return false;
    int first = 0, last = 0;
    XDisplayKeycodes(d, &first, &last);
    int perCode = 0;
    KeySym* map = XGetKeyboardMapping(d, KeyCode(first), last - first + 1, &perCode);
    bool mapped = false;
    for (int code = last; map && code >= first && !mapped; code--) {
        // The table holds perCode symbols for each key, starting at first: with first 8 and
        // perCode 7, key 10 starts at index 14.
        KeySym* syms = map + (code - first) * perCode;
        bool spare = true;
        for (int i = 0; i < perCode; i++)
            spare = spare && syms[i] == NoSymbol;
        if (!spare)
            continue;
        std::vector<KeySym> entry(size_t(perCode), NoSymbol);
        // The first two places are the plain and the shifted level, so the character is the same
        // with Shift held.
        entry[0] = KeySym(keysym);
        if (perCode > 1)
            entry[1] = KeySym(keysym);
        XChangeKeyboardMapping(d, code, perCode, entry.data(), 1);
        mapped = true;
    }
    if (map)
        XFree(map);
    // Waits until the server has processed the change, so that a program started after the return
    // finds the new mapping.
    XSync(d, False);
    XCloseDisplay(d);
    return mapped;
}

std::string PercentEncodedFileUrl(const std::string& path)
{
    return testdriver::PercentEncodedFileUrl(path);
}

}  // namespace e2e
