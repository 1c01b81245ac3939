// A labelled one-line text field. The label takes the first Divider() pixels.
#pragma once

#include <mutex>
#include <string>

#include "Control.h"

class BTextControl : public BControl {
public:
    BTextControl(BRect frame, const char* name, const char* label, const char* text,
                 BMessage* message, uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
                 uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
    ~BTextControl() override;

    // Safe from any thread: the text as the user left it.
    const char* Text() const;
    void SetText(const char* text);
    void SetDivider(float divider);
    float Divider() const { return fDivider; }
    void MakeFocus(bool focus = true) override;

    void _NativeAttach(void* nativeParent) override;
    void _NativeDetach() override;
    bool _IsNative() const override { return true; }
    void _TextEdited(const char* text);  // from the native field

private:
    mutable std::mutex fTextLock;
    std::string fText;
    mutable std::string fTextCopy;  // what Text() hands out, on the caller's thread
    float fDivider = 0;
    void* fNative = nullptr;
};
