// Damaged recordings: truncated at every boundary, lying lengths and counts,
// random bytes. The reader ends with a failure text or succeeds; it never
// crashes or reads outside its buffers (this suite also runs under the
// sanitizers).
#include <random>

#include "ReaderFixture.h"

using namespace readertest;

namespace {

// The fixture builds one station with BuildStation(scf, 1) before each test, and every case writes
// its bytes to the same path before reading them back.
class RobustTest : public ReaderTest {
protected:
    void SetUp() override { wfdwriter::BuildStation(scf, 1); }

    // Kind 0 gets three segments: 220 frames under 0xAB, 10 under 0xCC and 3 under 0xDD. Kind 3
    // drops the last entry and keeps only the first two.
    Recording Small(WORD kind) {
        wfdwriter::RecordingSpec s = wfdwriter::DefaultSpec(scf, kind, 0.01);
        s.segments = {{0xAB, 220}, {0xCC, 10}, {0xDD, kind == 3 ? 0u : 3u}};
        if (kind == 3) s.segments.pop_back();
        return MakeRecording(scf, s, path);
    }

    // Header and data of `bytes` with a task of both types; checks that one
    // text (starting "PRN==>") was sent on failure and none on success.
    void ReadChecked(const std::string& bytes, const RODAVEvoINFO& t) {
        // Each read uses a fresh reader over the rewritten file and starts from an emptied list of
        // sent texts, so a case sees only the texts of its own read.
        wfdtest::WriteAll(path, bytes);
        RODAVEvoINFO tk = t;
        CWFDInfo r(&tk);
        host.sent().clear();
        const Outcome run = ReadAll(r, host);
        // On success, the frame count must fit in a signed 32-bit value and no segment may end
        // past it, because segment ends are compared here as std::int32_t.
        if (run.hdr && run.data) {
            EXPECT_TRUE(host.sent().empty());
            ASSERT_LE(r.m_nFrames, 0x7FFFFFFFu);
            for (const SEG_PT& s : r.m_arrSeg) EXPECT_LE(s.ept, static_cast<std::int32_t>(r.m_nFrames));
        } else {
            // Any failure, of the header or of the data, must send exactly one text.
            ASSERT_EQ(host.sent().size(), 1u);
            EXPECT_EQ(host.sent()[0].text.rfind("PRN==>", 0), 0u) << host.sent()[0].text;
        }
    }
};

// Cuts fall within 2 bytes either side of each layout boundary: the file start, the end of
// REC_HEAD, 352 bytes into the configuration, the frame table, the data start, the second frame,
// the last frame and the file end. The condition keeps each cut within 0..size, so b = 0 yields
// only 0, 1 and 2.
TEST_F(RobustTest, TruncatedAtEveryBoundary) {
    for (WORD kind : {0, 3}) {
        SCOPED_TRACE("kind " + std::to_string(kind));
        const Recording rec = Small(kind);
        const auto& l = rec.layout;
        std::vector<std::uint64_t> cuts;
        for (std::uint64_t b :
             {std::uint64_t{0}, std::uint64_t{sizeof(REC_HEAD)}, std::uint64_t{l.dwScfPos + 352},
              std::uint64_t{l.dwFramePos}, std::uint64_t{l.dwDataPos}, l.FrameOffset(0, 1),
              l.nFileSize - l.dwFrameSize, l.nFileSize})
            for (std::int64_t d = -2; d <= 2; ++d)
                if (static_cast<std::int64_t>(b) + d >= 0 && b + d <= rec.bytes.size()) cuts.push_back(b + d);
        // A cut every 61 bytes reaches offsets between the boundaries.
        for (std::uint64_t c = 0; c < rec.bytes.size(); c += 61) cuts.push_back(c);
        // A kind 3 recording is read through a list task with analog and digital channels 0 and 1.
        // A kind 0 recording is read through a board task for board 0.
        const RODAVEvoINFO t = kind == 3 ? ListTask(path, 0, {0, 1}, {0, 1}) : BoardTask(path, 0);
        for (std::uint64_t c : cuts) {
            SCOPED_TRACE("cut at " + std::to_string(c));
            ReadChecked(rec.bytes.substr(0, c), t);
        }
    }
}

TEST_F(RobustTest, LyingLengthsAndCounts) {
    struct Case {
        const char* name;
        WORD kind;
        std::size_t off;  // from the start of the file; kScf: of the embedded configuration
        bool inScf;
        DWORD value;
        int width;
    };
    const Case cases[] = {
        {"configuration size 4 GiB", 0, offsetof(REC_HEAD, dwScfSize), false, 0xFFFFFFFF, 4},
        {"configuration offset 4 GiB", 0, offsetof(REC_HEAD, dwScfPos), false, 0xFFFFFFFF, 4},
        {"data offset 0", 0, offsetof(REC_HEAD, dwDataPos), false, 0, 4},
        {"block of 4 GiB", 0, offsetof(REC_HEAD, dwDspLen), false, 0xFFFFFFFF, 4},
        {"wDspNum 0", 0, offsetof(REC_HEAD, wDspNum), false, 0, 2},
        {"wDspNum 0xFFFF", 0, offsetof(REC_HEAD, wDspNum), false, 0xFFFF, 2},
        {"kind 0x7FFF", 0, offsetof(REC_HEAD, wKind), false, 0x7FFF, 2},
        {"stream frame size 0", 3, offsetof(REC_HEAD, wFrmSize), false, 0, 2},
        {"stream frame size 256", 3, offsetof(REC_HEAD, wFrmSize), false, 256, 2},
        {"stream data offset 0", 3, offsetof(REC_HEAD, dwDataPos), false, 0, 4},
        {"configuration UNIT1 count 0xFFFF", 0, offsetof(TQ2FSCF_HEAD, wUnit1Count), true, 0xFFFF, 2},
        {"configuration 7 analog boards", 0, offsetof(TQ2FSCF_HEAD, bADSPCount), true, 7, 1},
        {"configuration 6 analog boards", 0, offsetof(TQ2FSCF_HEAD, bADSPCount), true, 6, 1},
        {"configuration analog count 0xFFFF", 0, offsetof(TQ2FSCF_HEAD, wAChnlCount), true, 0xFFFF, 2},
        {"configuration extra data 4 GiB", 0, offsetof(TQ2FSCF_HEAD, dwExSize), true, 0xFFFFFFFF, 4},
        {"configuration rated frequency bits", 0, offsetof(TQ2FSCF_HEAD, dFreq) + 4, true, 0x7FF00000, 4},
        {"stream configuration 6 analog boards", 3, offsetof(TQ2FSCF_HEAD, bADSPCount), true, 6, 1},
    };
    // Each case starts from a fresh recording, so only one field is wrong at a time.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recording rec = Small(c.kind);
        // A configuration field is found relative to the configuration's position in the file, for
        // example dwScfPos + offsetof(TQ2FSCF_HEAD, wAChnlCount).
        const std::uint64_t at = c.off + (c.inScf ? rec.layout.dwScfPos : 0);
        // The width picks how many bytes are overwritten, so a WORD field never spills into its
        // neighbour.
        if (c.width == 1) rec.Put<BYTE>(at, static_cast<BYTE>(c.value));
        if (c.width == 2) rec.Put<WORD>(at, static_cast<WORD>(c.value));
        if (c.width == 4) rec.Put<DWORD>(at, c.value);
        // Each damaged file is read twice, once by board and once by a list that names high
        // channel indexes.
        for (const RODAVEvoINFO& t : {BoardTask(path, 0), ListTask(path, 0, {0, 15, 95}, {0, 31, 255})})
            ReadChecked(rec.bytes, t);
    }
}

TEST_F(RobustTest, RandomBytesAfterAValidMagic) {
    // The fixed seed makes every round repeat exactly from run to run.
    std::mt19937 rng(20261212);
    const Recording rec = Small(0);
    const std::string magics[] = {"TQRECFWFD", "TQ2TQY", "WFD96REC"};
    for (int i = 0; i < 150; ++i) {
        SCOPED_TRACE("round " + std::to_string(i));
        // Buffers run from 166 to 4165 bytes of random content.
        std::string bytes(166 + rng() % 4000, '\0');
        for (char& b : bytes) b = static_cast<char>(rng());
        const std::string& m = magics[i % 3];
        // The magic is copied with its terminating zero, m.size() + 1 bytes.
        std::memcpy(bytes.data(), m.c_str(), m.size() + 1);
        // Every other round keeps a plausible kind and offsets.
        if (i % 2) {
            // The kind is 0 to 3, the configuration is placed at 166, and the data offset falls
            // inside the buffer.
            const WORD kind = static_cast<WORD>(rng() % 4);
            std::memcpy(bytes.data() + offsetof(REC_HEAD, wKind), &kind, 2);
            const DWORD scfPos = 166, dataPos = static_cast<DWORD>(rng() % bytes.size());
            std::memcpy(bytes.data() + offsetof(REC_HEAD, dwScfPos), &scfPos, 4);
            std::memcpy(bytes.data() + offsetof(REC_HEAD, dwDataPos), &dataPos, 4);
        }
        // The list task's ID cycles through 0..7 at random, and its segment selection cycles
        // through 0..3 by round.
        ReadChecked(bytes, ListTask(path, static_cast<DWORD>(rng() % 8), {0, 1, 2}, {0, 1},
                                    static_cast<BYTE>(i % 4)));
    }
    // Valid recordings with a few bytes changed anywhere.
    for (int i = 0; i < 150; ++i) {
        SCOPED_TRACE("mutation " + std::to_string(i));
        // Four random bytes of a valid kind 0 recording are overwritten. Odd rounds read by board
        // with segment selection 1 or 0 or 2, and even rounds read by list.
        std::string bytes = rec.bytes;
        for (int k = 0; k < 4; ++k) bytes[rng() % bytes.size()] = static_cast<char>(rng());
        ReadChecked(bytes,
                    i % 2 ? BoardTask(path, 0, 3, static_cast<BYTE>(i % 3)) : ListTask(path, 0, {0, 3}, {0}));
    }
}

}  // namespace
