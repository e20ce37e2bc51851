// The fake host: an in-process stand-in for the engine that fills the game's
// host table (g_host) with its own functions, so game code runs in a test
// exactly as it runs in the engine, natively under the sanitizers too.
//
//     FakeHost host;                                  // installs itself
//     host.AddFile("data/sys/prop.txt", "@sysinfo title=x\n");
//     host.AddImageFile("data/sys/cursor.png", 16, 16);
//     host.AddFolder("/path/to/generated/data/root");
//     ... run game code ...
//     EXPECT_EQ(host.Count("kstsDestroyImage"), 1);
//     EXPECT_TRUE(host.Errors().empty());             // no bad handle was used
//
// What it models (everything else is recorded and returns 0 or null):
// - Files: one archive-like store of names and bytes, filled from memory
//   (AddFile) and from folders (AddFolder reads every file below a folder at
//   the call). Look-ups ignore ASCII letter case and treat "\" as "/", as the
//   engine's mounted archive does; ksCreateFile, ksIsFileExist and every
//   loader read from it. Files open for reading go through the engine's own
//   script-file code (the same line, string, number and seek rules); files
//   opened for writing go to a scratch folder of the host on disk.
// - Images as {width, height, RGBA pixels} (kstsCreateImage, kstsLoadImage
//   through the engine's image readers and flag rules: flag 2 the colour
//   from the left half, alpha 255 - green of the right half; fills,
//   kstsDrawChar marks the glyph box in the alpha), wipes, sounds, streams,
//   character sets and net connections (always closed: ksIsNetError 1) as live handles.
// - TSS sprites as a tree: level, position, size, source rectangle, parent,
//   shown, blend, pivot, alpha test, colours, rotations, four-corner mode;
//   draw order within a level as the engine keeps it (re-levelled or shown
//   again goes to the end).
// - Input: device 0 is the keyboard, AddPad adds pads; ScriptInput sets a
//   device's 36 logical states from a frame on; ksClearInput snapshots them.
//   ScriptMouse queues mouse events that ksClearMouse takes from their frame.
// - Time: a frame clock. ksWaitTime and kstsRenderWait end a frame (Frame()
//   counts them, the millisecond clock moves by the frame interval); ksIsExit
//   becomes 1 once Frame() reaches the exit cap (SetExitFrame, default
//   100000) or after RequestExit / ksExit.
// - Window: ksMessage is recorded with its answer taken from AnswerMessages
//   (0 when none is left), titles, window hooks, full screen.
//
// Handles are opaque tokens that are never dereferenced. A null handle is
// refused quietly, as the engine refuses it; a call with a handle that is not
// live (or of another kind), and every destroy of such a handle, is added to
// Errors(). One fake host is current at a time; its destructor
// puts back functions that do nothing, so holders released later are safe.
#ifndef KS_GAME_TESTHOST_FAKEHOST_H
#define KS_GAME_TESTHOST_FAKEHOST_H

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/frame/hostapi.h"

class FakeHost {
public:
    enum class Kind { Image, Sprite, Char, File, Stream, Sound, Wipe, Net, Input, Count };

    struct Image {
        int32_t width = 0;
        int32_t height = 0;
        std::vector<uint8_t> rgba;  // width * height * 4 bytes, top row first
        std::string name;           // the file it was loaded from, if any
        bool dynamic = false;
    };
    struct Sprite {
        ksHandle image = nullptr;  // null once the image was destroyed
        ksHandle parent = nullptr;
        int32_t level = 0;
        int32_t x = 0, y = 0;
        int32_t width = 0, height = 0;
        KsRect map = {};
        bool shown = true;
        int32_t blend = 0;
        float pivotX = 0, pivotY = 0;
        float alphaTest = 0;
        float color[4][4] = {{1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}};  // per corner RGBA
        float rotationZ = 0;  // degrees, accumulated; kstsRotateSpriteNone clears both
        float rotationY = 0;  // degrees, accumulated
        bool nc = false;      // four-corner mode
        float ncPos[4][2] = {};     // corner positions (four-corner mode)
        int32_t ncMap[4][2] = {};   // corner source points
        uint64_t order = 0;   // place in its level's draw list
        int32_t children = 0;  // sprites connected to it
    };
    struct Message {
        std::string text;
        std::string caption;
        int32_t yesNo = 0;
    };
    struct MouseEvent {
        int32_t frame = 0;
        int32_t type = 0;
        int32_t x = 0, y = 0;
    };

    FakeHost();
    ~FakeHost();
    FakeHost(const FakeHost&) = delete;
    FakeHost& operator=(const FakeHost&) = delete;

    // The current fake host (null when none).
    static FakeHost* Current();

    // --- Files ---
    void AddFile(const std::string& name, const std::string& bytes);
    void AddFile(const std::string& name, const std::vector<uint8_t>& bytes);
    // A picture of the size, every pixel the colour (0xRRGGBBAA), written under
    // the name as the game keeps pictures: a 32-bit BMP twice the width, the
    // colour on the left and its grey mask (255 - alpha) on the right, so a
    // flag-2 load gives back width x height in that colour and alpha.
    void AddImageFile(const std::string& name, int32_t width, int32_t height, uint32_t rgba = 0xFFFFFFFFu);
    // Every file below the folder, named relative to it with "/"; false when
    // the folder cannot be read.
    bool AddFolder(const std::string& folder);
    void RemoveFile(const std::string& name);
    bool HasFile(const std::string& name) const;
    // The folder where files opened for writing are made ("/" form, ending in "/").
    const std::string& ScratchFolder() const { return scratch_; }

    // --- Calls ---
    // Every call in order: its name, and for many a space and its arguments
    // ("ksSetTitle text", "kstsDestroyImage #3").
    const std::vector<std::string>& Calls() const;
    // The calls whose name is the given one.
    int Count(const std::string& name) const;
    // The calls (with arguments) whose name is the given one.
    std::vector<std::string> CallsOf(const std::string& name) const;
    void ClearCalls();
    // Off: calls are counted but not kept (benchmarks time the game, not
    // the host's record).
    void SetRecording(bool on);
    // Off: images keep their size and name but no pixels (loads, fills and
    // text draws write none), for runs that never read them (fuzzers).
    void SetPixels(bool on);
    // Every call made since the host started, kept or not; and by name.
    uint64_t CallCount() const;
    std::map<std::string, int64_t> CallCounts() const;
    // Uses of handles that were not live, and other misuse, one line each.
    const std::vector<std::string>& Errors() const;

    // --- Window, messages ---
    const std::vector<Message>& Messages() const;
    void ClearMessages();
    void AnswerMessages(const std::vector<int32_t>& answers);
    const std::string& Title() const;
    const std::string& Copyright() const;
    bool Fullscreen() const;
    const std::vector<KsWndProcHook>& Hooks() const;
    void SetWindowSize(int32_t width, int32_t height);
    // The archive ksSetDataFile mounted last ("" when none).
    const std::string& DataFile() const;

    // --- Objects ---
    // The number of live handles of a kind, how many were made and destroyed.
    int Live(Kind kind) const;
    int Made(Kind kind) const;
    int Destroyed(Kind kind) const;
    // The live object behind a handle, or null.
    const Image* FindImage(ksHandle image) const;
    const Sprite* FindSprite(ksHandle sprite) const;
    // Live sprites in draw order (level, then place in the level).
    std::vector<ksHandle> DrawOrder() const;
    // The sprite tree as text, one line per sprite, children indented under
    // their parent, roots in draw order:
    //   "#12 L5 pos(10,20) size(32x16) map(0,0,32,16) shown blend1 image#3"
    std::string DumpSprites() const;
    // The number a handle is shown with in calls and dumps ("#12" is 12).
    static int Id(ksHandle handle);
    // Fonts whose face ksCreateChar refuses.
    void SetMissingFont(const std::string& face);

    // --- Input ---
    // Adds a pad device (index 1, 2, ...) and returns its index.
    int AddPad(const std::string& name);
    // From the frame on, the device's logical states are the bits of states
    // (bit n = state n, 0..35).
    void ScriptInput(int device, int32_t frame, uint64_t states);
    void ScriptMouse(int32_t frame, int32_t type, int32_t x, int32_t y);
    void SetMousePos(int32_t x, int32_t y);

    // --- Time ---
    int32_t Frame() const;
    int32_t Milliseconds() const;
    int32_t Fps() const;
    void SetExitFrame(int32_t frame);
    void RequestExit();
    // ksWaitTime reports the frames of the list as late.
    void SetLateFrames(const std::vector<int32_t>& frames);
    // Called with Frame() as each frame ends (before the count moves on), so
    // a test can look at the screen a blocking scene has built.
    void SetFrameHook(std::function<void(int32_t frame)> hook);

    // The host's state, shared with its host functions (fakehost.cpp only).
    struct Impl;
    Impl& impl() { return *impl_; }

private:
    std::unique_ptr<Impl> impl_;
    std::string scratch_;
};

#endif
