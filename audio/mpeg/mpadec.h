// The engine's MPEG audio decoder: MPEG-1, MPEG-2 (low sampling frequencies)
// and MPEG 2.5 audio of Layers I, II and III to interleaved PCM, one frame per
// call.
//
// A set of plain functions over one caller-allocated context per stream. The
// decoder allocates nothing and never blocks; it has no global state beyond
// its constant tables, static data shared by every context. Every operation
// returns 1 (success) or 0 (failure) unless said otherwise; a failure keeps
// its code as the context's last error, and a success never clears it.
//
// Hostile input decodes as silence: every count read from the stream is
// checked before it indexes a table or moves a reader, readers stay inside
// their buffers (a read past the data yields zero bits), and a Layer III frame
// whose main data is missing or does not fit writes a frame of silence.
#ifndef KS_AUDIO_MPEG_MPADEC_H
#define KS_AUDIO_MPEG_MPADEC_H

#include <cstdint>

#include "audio/mpeg/mpastate.h"

namespace kevra {

// Error codes kept as the last error.
enum : int32_t {
    kMpaErrorNoSync = 3,     // no frame sync where a header was expected
    kMpaErrorBadHeader = 4,  // reserved or free-format header field; empty VBR tag; no Layer II table
    kMpaErrorShort = 5,      // not enough input bytes
};

struct MpaOptions {
    int32_t reduction;       // 0 full output rate, 1 half, 2 quarter
    uint32_t conversion;     // bits 0-1: 0 as coded, 1 mix, 2 left, 3 right; bit 3: 8-bit unsigned output
    int32_t frequencyLimit;  // highest frequency to synthesise, in Hz
};

struct MpaFrameHeader {
    int32_t version;        // 1 MPEG-1, 2 MPEG-2, 3 MPEG 2.5
    int32_t layer;          // 1, 2 or 3
    int32_t hasCrc;         // 1 when a 16-bit CRC follows the header
    int32_t bitrateIndex;   // 0-15 as coded
    int32_t samplingIndex;  // 0-3 as coded
    int32_t padding;
    int32_t privateBit;
    int32_t mode;           // 0 stereo, 1 joint stereo, 2 dual channel, 3 single channel
    int32_t modeExtension;
    int32_t copyFlag;
    int32_t originFlag;
    int32_t emphasis;
};

// One MpaDecodeFrame call.
struct MpaFrame : MpaFrameHeader {
    int32_t bitRate;       // out: bits per second
    const uint8_t* input;  // in: the frame's first byte (the sync)
    int32_t inputSize;     // in: bytes at input; out on success: bytes the frame used
    void* output;          // in: where the frame's PCM goes (outputBytesPerFrame bytes)
    int32_t outputSize;    // out: PCM bytes written
};

// The stream as its first frame describes it (MpaDecodeInfo).
struct MpaStreamInfo : MpaFrameHeader {
    int32_t channels;        // output channels, 1 or 2
    int32_t bitsPerSample;   // 8 or 16
    int32_t samplingRate;    // output rate in Hz, after reduction
    int32_t bitRate;         // first frame's bits per second; 0 when a VBR tag was found
    int32_t frames;          // frame count from the tag, else 0 (read whatever the tag's flags say)
    int32_t firstFrameSize;  // size of the frame carrying the tag, else 0
    int32_t bytes;           // stream bytes from the tag, else 0
    int32_t minFrameSize;
    int32_t maxFrameSize;
    int32_t outputBytesPerFrame;
    int32_t tagFlags;        // the Xing tag's flags (bit 0 frames, bit 1 bytes); 3 for a VBRI tag; 0 without
};

// The decoder's whole state; callers allocate it and touch it only through
// the functions below.
struct MpaContext {
    MpaOptions options;
    MpaEqualizer equalizer;
    MpaStreamState stream;
    MpaSynthState synth;
    MpaLayer12State layer12;
    MpaLayer3State layer3;
    MpaBitReader bits;
    int32_t lastError;
};

// What one MpaDecode call found.
struct MpaFrameInfo {
    int32_t frameBytes;    // input bytes to drop: those before the sync and the frame's
    int32_t skipped;       // bytes before the frame's sync
    int32_t samples;       // PCM samples per channel written, 0 when no frame was decoded
    int32_t channels;      // output channels, 1 or 2
    int32_t samplingRate;  // output rate in Hz, after reduction
    int32_t layer;
    int32_t bitRate;       // the frame's bits per second
};

// Fills the context with zeros, then MpaInit. Always true.
bool MpaCreate(MpaContext* context);
// Default options (reduction 0, conversion 0, limit 24000 Hz) and the kernels.
// Leaves the equalizer alone.
bool MpaInit(MpaContext* context);
// Rebuild subsets of the decoder's tables: every Layer III and synthesis
// table, and the intensity-stereo ratios alone. The tables are constant data
// shared by every context (built when the decoder is compiled), so there is
// nothing to rebuild: both do nothing and return true.
bool MpaInitLayer3Tables(MpaContext* context);
bool MpaInitIntensityTables(MpaContext* context);

bool MpaSetOptions(MpaContext* context, const MpaOptions* options);
bool MpaGetOptions(const MpaContext* context, MpaOptions* options);
// Ten values in tenths of a decibel (gain 10^(v x 0.005)), or null to turn it off.
bool MpaSetEqualizer(MpaContext* context, const int32_t* values);
int32_t MpaGetLastError(const MpaContext* context);

bool MpaIsSync(const uint8_t* bytes, int32_t length);
// Offset of the first sync in the first length - 3 bytes, or -1 (no context needed).
int32_t MpaSyncOffset(const uint8_t* bytes, int32_t length);
// Parses the 4 header bytes; 0, or kMpaErrorNoSync / kMpaErrorBadHeader (no context needed).
int32_t MpaReadHeader(MpaFrameHeader* header, const uint8_t* bytes);
// The same two, keeping a failure as the context's last error.
bool MpaFindSync(MpaContext* context, const uint8_t* bytes, int32_t length, int32_t* offset);
bool MpaParseHeader(MpaContext* context, MpaFrameHeader* header, const uint8_t* bytes);
// Frame size in bytes by the header's version, layer and padding, a bit rate
// in bit/s and a sampling rate in Hz; 0 when the rate is 0.
int32_t MpaFrameSize(int32_t version, int32_t layer, int32_t bitRate, int32_t samplingRate, int32_t padding);
// Bytes of a Layer III frame's side information (version 1, 2 or 25; mode 3
// is mono).
int32_t MpaSideInfoSize(int32_t version, int32_t mode);
int32_t MpaBitRate(int32_t version, int32_t layer, int32_t bitrateIndex);
int32_t MpaSamplingRate(int32_t version, int32_t samplingIndex);

bool MpaDecodeInfo(MpaContext* context, MpaStreamInfo* info, const uint8_t* bytes, int32_t length,
                   int32_t remember);
// The tag's frame count where the tag says it holds one, else 0 (a Xing tag
// with only the bytes flag has the byte count where the frames would be).
int32_t MpaTagFrames(const MpaStreamInfo* info);
bool MpaDecodeStart(MpaContext* context, const uint8_t* bytes, int32_t length);
bool MpaDecodeFrame(MpaContext* context, MpaFrame* frame);
bool MpaSelectLayer(MpaContext* context, const MpaFrameHeader* header);
bool MpaResetReservoir(MpaContext* context);
// Later frames are parsed and consumed and report their output size, but
// no PCM is written.
bool MpaDecodeStop(MpaContext* context);

// The one-call form. Finds the first sync in bytes[0, length); the first
// call after MpaCreate starts the stream there (its first frame sets the
// format, and needs 156 bytes); then decodes that frame into
// pcm (the stream's outputBytesPerFrame bytes) and returns its samples per
// channel. 0 when no whole frame is there: info->frameBytes then counts the
// bytes before a sync (all but the last 3 without one), which may be dropped.
int32_t MpaDecode(MpaContext* context, const uint8_t* bytes, int32_t length, void* pcm, MpaFrameInfo* info);
// Decoding goes on at another place of the same stream (after a seek): the
// synthesis history, the bit reservoir and the overlap are cleared, while
// the set-up of the stream's first frame (and so its output size) stays.
// Before the stream has started, the next MpaDecode starts it.
bool MpaDecodeRestart(MpaContext* context);

}  // namespace kevra

#endif
