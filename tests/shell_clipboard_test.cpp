// SPDX-License-Identifier: MIT
// The desktop's clipboard in real editor windows: a copy puts the bytes there
// as hexadecimal text and as raw bytes, Paste Desktop Clipboard to Mark takes
// them back (raw bytes first, else text of hexadecimal pairs, else the text's
// own bytes); the limits say so in a box. Also the text's rules on their own.
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ClipboardText.h"
#include "DialogCodes.h"
#include "Clipboard.h"
#include "Looper.h"
#include "MessageCodes.h"
#include "TempFile.h"
#include "ToldBoxes.h"
#include "shell_harness.h"

namespace {

using shelltest::Editor;
using testsupport::Pattern;
using testsupport::PatternByte;

constexpr uint32 kClip = FourCC('T', 'C', 'L', 'P');

// Receives what the desktop's clipboard holds.
class ClipReader : public BLooper {
public:
    ClipReader() : BLooper("clipboard reader") { Run(); }

    void MessageReceived(BMessage* message) override
    {
        if (message->what != kClip) {
            BLooper::MessageReceived(message);
            return;
        }
        std::lock_guard guard(lock);
        text = Field(message, "text/plain");
        bytes = Field(message, "application/octet-stream");
        arrived++;
    }

    static std::string Field(const BMessage* message, const char* type)
    {
        const void* data = nullptr;
        ssize_t size = 0;
        if (message->FindData(type, B_MIME_TYPE, &data, &size) != B_OK)
            return "(none)";
        return std::string(static_cast<const char*>(data), size_t(size));
    }

    // Reads the clipboard now; false when no answer came.
    bool Read()
    {
        const int before = arrived.load();
        if (be_clipboard->Fetch(BMessenger(this), kClip) != B_OK)
            return false;
        return testdriver::WaitUntil([&] { return arrived.load() > before; });
    }

    std::mutex lock;
    std::string text, bytes;
    std::atomic<int> arrived{0};
};

// Puts data on the desktop's clipboard as another program would.
void Offer(const char* text, const std::string* bytes = nullptr)
{
    ASSERT_TRUE(be_clipboard->Lock());
    be_clipboard->Clear();
    if (text)
        be_clipboard->Data()->AddData("text/plain", B_MIME_TYPE, text, ssize_t(strlen(text)));
    if (bytes)
        be_clipboard->Data()->AddData("application/octet-stream", B_MIME_TYPE, bytes->data(),
                                      ssize_t(bytes->size()));
    be_clipboard->Commit();
    be_clipboard->Unlock();
}

struct DesktopClipboard : ::testing::Test {
    void SetUp() override { reader = new ClipReader; }
    void TearDown() override
    {
        BLooper* r = reader;
        EXPECT_WAIT(testdriver::RunOnLooper(r, [r] { r->Quit(); }));
    }

    // The window's mark goes to position, then the paste; its boxes' texts.
    static std::vector<std::string> PasteAt(Editor& e, int64 position)
    {
        BMessage go(kMsgFilePosDone);
        go.AddInt64("pos", position);
        EXPECT_WAIT(testdriver::PostAndWait(e.window, &go));
        EXPECT_TRUE(testdriver::PostToWindow(e.window, kMsgPasteClipboard));
        return testsupport::AnswerBoxesUntilIdle(e.window);
    }
    static std::vector<uint8> Held(Editor& e, int64 position, int32 count)
    {
        return e.On([&] {
            std::vector<uint8> bytes(static_cast<size_t>(count), 0);
            e.View()->ReadShown(position, bytes.data(), count);
            return bytes;
        });
    }

    shelltest::OtherWindowOpen keepApplication;
    testsupport::TempDir dir;
    ClipReader* reader = nullptr;
};

TEST_F(DesktopClipboard, ACopyPutsHexadecimalTextAndTheBytes)
{
    Editor e(dir.WritePattern("copy.bin", 1000));
    e.On([&] { e.View()->SetSelection(35, 38); });
    testdriver::Shortcut(e.window, 'C');
    ASSERT_TRUE(reader->Read());
    std::lock_guard guard(reader->lock);
    // Pattern bytes 35 .. 38: 7 * i + 3.
    EXPECT_EQ(reader->text, "F8 FF 06 0D");
    EXPECT_EQ(reader->bytes, std::string("\xF8\xFF\x06\x0D", 4));
}

// What a paste takes from what the clipboard offers; it overwrites at the
// mark like the internal paste and is one step of undo.
TEST_F(DesktopClipboard, APasteTakesBytesThenHexadecimalTextThenTheTextItself)
{
    struct Row {
        const char* name;
        const char* text;  // null: no text offered
        std::string bytes;  // offered as raw bytes when not empty
        std::vector<uint8> pasted;
    };
    const Row rows[] = {
        {"raw bytes before text", "41 42", std::string("\x00\xFF\x10", 3), {0x00, 0xFF, 0x10}},
        {"hexadecimal pairs", "de ad\nBE,EF", "", {0xDE, 0xAD, 0xBE, 0xEF}},
        {"0x and commas", "0x12, 0x34,0xAB", "", {0x12, 0x34, 0xAB}},
        {"a run of pairs", "CAFE01", "", {0xCA, 0xFE, 0x01}},
        {"not all pairs: the text", "AB CD E", "", {'A', 'B', ' ', 'C', 'D', ' ', 'E'}},
        {"words", "hi \xC3\xA9", "", {'h', 'i', ' ', 0xC3, 0xA9}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = dir.WritePattern("paste.bin", 1000);
        Editor e(path);
        Offer(row.text, row.bytes.empty() ? nullptr : &row.bytes);
        EXPECT_TRUE(PasteAt(e, 100).empty());
        EXPECT_EQ(Held(e, 100, int32(row.pasted.size())), row.pasted);
        EXPECT_EQ(Held(e, 100 + int64(row.pasted.size()), 1),
                  std::vector<uint8>({PatternByte(100 + row.pasted.size())}));
        EXPECT_TRUE(e.On([&] { return e.View()->changed; }));
        EXPECT_TRUE(e.On([&] { return e.View()->CanUndo(); }));
    }
}

TEST_F(DesktopClipboard, NothingPastedWhereNothingFitsAndAnEmptyClipboardChangesNothing)
{
    const std::string path = dir.WritePattern("edge.bin", 1000);
    Editor e(path);
    // Empty: nothing changes and nothing is asked.
    Offer(nullptr);
    EXPECT_TRUE(PasteAt(e, 10).empty());
    EXPECT_FALSE(e.On([&] { return e.View()->changed; }));
    // Past the file's end nothing is stored; the file keeps its length.
    Offer("01 02 03 04");
    EXPECT_TRUE(PasteAt(e, 998).empty());
    EXPECT_EQ(Held(e, 998, 2), std::vector<uint8>({0x01, 0x02}));
    e.On([&] { e.View()->savebuffer(true); });
    EXPECT_EQ(testsupport::ReadFile(path).size(), 1000u);
    // More than a file window: told, nothing pasted.
    const std::string big(20000, 'x');
    Offer(big.c_str());
    const std::vector<std::string> told = PasteAt(e, 0);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find("20000 bytes"), std::string::npos) << told[0];
    EXPECT_EQ(Held(e, 0, 1), std::vector<uint8>({PatternByte(0)}));
}

// A copy whose text would pass 16 MiB stays in the internal buffer alone;
// the clipboard keeps what it had, and the window says so.
TEST_F(DesktopClipboard, ACopyTooLongForTextGoesOnlyToTheInternalBuffer)
{
    const size_t most = clipboardtext::kMostBytes;
    struct Row {
        size_t count;
        bool onDesktop;
    };
    for (const Row row : {Row{most, true}, Row{most + 1, false}}) {
        SCOPED_TRACE(row.count);
        Editor e(dir.WritePattern("long.bin", most + 10));
        Offer("before");
        e.On([&] { e.View()->SetSelection(0, off_t(row.count) - 1); });
        EXPECT_TRUE(testdriver::PostToWindow(e.window, kMsgCopySel));
        const std::vector<std::string> told = testsupport::AnswerBoxesUntilIdle(e.window);
        EXPECT_EQ(e.On([&] { return e.View()->intbuffer->len; }), int32(row.count));
        ASSERT_TRUE(reader->Read());
        std::lock_guard guard(reader->lock);
        if (row.onDesktop) {
            EXPECT_TRUE(told.empty());
            EXPECT_EQ(reader->text.size(), clipboardtext::kMostText - 2);
            EXPECT_EQ(reader->bytes.size(), row.count);
        } else {
            ASSERT_EQ(told.size(), 1u);
            EXPECT_NE(told[0].find("16 MiB"), std::string::npos) << told[0];
            EXPECT_EQ(reader->text, "before");
        }
    }
}

TEST(ClipboardText, HexPairsAndBackTable)
{
    const uint8 bytes[] = {0xDE, 0xAD, 0x00, 0x0F};
    EXPECT_EQ(clipboardtext::HexPairs(bytes, 4), "DE AD 00 0F");
    EXPECT_EQ(clipboardtext::HexPairs(bytes, 0), "");
    EXPECT_EQ(clipboardtext::kMostBytes * 3 - 1, clipboardtext::kMostText - 2);

    struct Row {
        std::string text;
        std::vector<uint8> bytes;
    };
    const Row rows[] = {
        {"DE AD 00 0F", {0xDE, 0xAD, 0x00, 0x0F}},
        {"  de\r\n\tad  ", {0xDE, 0xAD}},
        {"0XdE,0xaD,", {0xDE, 0xAD}},
        {"0x0102", {0x01, 0x02}},
        // Not pairs: the text's own bytes.
        {"ABC", {'A', 'B', 'C'}},
        {"0x", {'0', 'x'}},
        {"12 3g", {'1', '2', ' ', '3', 'g'}},
        {"12-34", {'1', '2', '-', '3', '4'}},
        {"   ", {' ', ' ', ' '}},
        {"", {}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(clipboardtext::BytesOfText(row.text), row.bytes) << "\"" << row.text << "\"";
}

}  // namespace
