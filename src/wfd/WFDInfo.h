// CWFDInfo: the reader of one fault recording for one print job. ReadHdrInfo
// opens the recording, checks its header, loads the station configuration it
// carries, reads the segment description frames and chooses the channels to
// print; ReadData reads the samples, computes maxima, offsets and RMS values
// and builds the print segments. The layout reads the public members directly.
//
// Failures are reported as one status text (GBK, "PRN==>...") sent to the host
// window with code 2 (code 0 for a stop request), and a zero result.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Event.h"
#include "platform/Export.h"
#include "platform/Heap.h"
#include "platform/WinTypes.h"
#include "scf/SCFFile.h"

struct RODAVEvoINFO;
class CBufFile;

#pragma pack(push, 1)

// Recording header, at offset 0 of every recording.
struct REC_HEAD {
    char szFlag[10];  // "TQRECFWFD", "TQ2TQY" or "WFD96REC", zero-terminated
    DWORD dwScfPos;   // file offset of the embedded configuration
    DWORD dwScfSize;  // its length
    BYTE bRes18[6];
    WORD wKind;       // 0, 1, 2: per-board blocks; 3: one frame stream
    DWORD dwDataPos;  // file offset of the sample data
    BYTE bRes30[2];
    WORD wFrmSize;        // kind 3: size of a frame, of the SFRM and of the DLT frame
    WORD wDspNum;         // kinds 0-2: boards in the two tables below
    WORD wDspDataLen[5];  // kinds 0-2: zero means the board has no data
    DWORD dwDspLen[5];    // kinds 0-2: bytes of each board's data block
    BYTE bRes66[100];
};
static_assert(sizeof(REC_HEAD) == 166);
static_assert(offsetof(REC_HEAD, dwScfPos) == 10);
static_assert(offsetof(REC_HEAD, dwScfSize) == 14);
static_assert(offsetof(REC_HEAD, wKind) == 24);
static_assert(offsetof(REC_HEAD, dwDataPos) == 26);
static_assert(offsetof(REC_HEAD, wFrmSize) == 32);
static_assert(offsetof(REC_HEAD, wDspNum) == 34);
static_assert(offsetof(REC_HEAD, wDspDataLen) == 36);
static_assert(offsetof(REC_HEAD, dwDspLen) == 46);

// Start time and sampling rates (kinds 0-2; filled from the SFRM frame for kind 3).
struct AA_FRAME {
    WORD wRes0;
    WORD wYear;
    WORD wMonth;
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wRes14;
    WORD wPreTime;  // recorded before the trigger, 0.1 ms
    WORD wRateA;    // Hz, frames marked 0xAB
    WORD wRateB;    // Hz, frames marked 0xCC
    WORD wRateC;    // Hz, frames marked 0xDD
    BYTE bRes24[18];
};
static_assert(sizeof(AA_FRAME) == 42);
static_assert(offsetof(AA_FRAME, wYear) == 2);
static_assert(offsetof(AA_FRAME, wSecond) == 12);
static_assert(offsetof(AA_FRAME, wPreTime) == 16);
static_assert(offsetof(AA_FRAME, wRateC) == 22);

// Kind 3: segment description frame (its first 32 bytes; the frame is wFrmSize bytes).
struct SFRM_FRAME {
    DWORD dwMagic;  // 0x12345678 or 0x87654321
    WORD wRateA;    // Hz, 1000..10000, a multiple of 500
    WORD wRateB;    // Hz, 1000..5000, a multiple of 500
    WORD wPreMs;    // ms, at least 40, a multiple of 20
    WORD wRes10;
    WORD wAGroups;  // analog channels in groups of 16: 1..6
    WORD wDWords;   // digital channels in words of 32: 1..8
    WORD wRes16;
    WORD wStartCode;  // 0xF1, 0xFF00, 0xFFFF: started without a trigger instant
    BYTE bRes20[8];
    DWORD dwStartTime;  // bits 0-5 seconds, bits 8-31 minutes since 1999-12-31 16:00:00 UTC
};
static_assert(sizeof(SFRM_FRAME) == 32);
static_assert(offsetof(SFRM_FRAME, wAGroups) == 12);
static_assert(offsetof(SFRM_FRAME, wStartCode) == 18);
static_assert(offsetof(SFRM_FRAME, dwStartTime) == 28);

// Kind 3: the size of a frame (and of the SFRM and DLT frames) with
// aGroups x 16 analog channels and dWords x 32 digital channels: a 16-bit
// sample per analog channel, the digital words, then status and time words.
constexpr DWORD Kind3FrameSize(DWORD aGroups, DWORD dWords) {
    return (aGroups * 8 + dWords) * 4 + 8;
}

// Kind 3: zero offsets of the analog channels, channel n at byte 2n.
struct DLT_FRAME {
    std::int16_t nZero[128];
};
static_assert(sizeof(DLT_FRAME) == 256);

// Kinds 0-2: one frame of one board.
struct BOARD_FRAME {
    BYTE bRes0;
    BYTE bMark;            // 0xAB, 0xCC, 0xDD; anything else: the frame is skipped
    std::int16_t nAD[16];  // analog inputs (D segment AC: an encoded mean square)
    DWORD dwDigital;       // digital inputs, input d = bit d
    WORD wStatus;
    WORD wTick;  // low 15 bits: 0.1 ms ticks modulo 10000
};
static_assert(sizeof(BOARD_FRAME) == 42);
static_assert(offsetof(BOARD_FRAME, nAD) == 2);
static_assert(offsetof(BOARD_FRAME, dwDigital) == 34);
static_assert(offsetof(BOARD_FRAME, wStatus) == 38);
static_assert(offsetof(BOARD_FRAME, wTick) == 40);

#pragma pack(pop)

// Channel type bits of PRNCHNL_INFO::bType and CWFDInfo::m_bChnTypes.
inline constexpr BYTE CHN_ACU = 0x01;  // AC voltage
inline constexpr BYTE CHN_ACI = 0x02;  // AC current
inline constexpr BYTE CHN_DCU = 0x04;  // DC voltage
inline constexpr BYTE CHN_DCI = 0x08;  // DC current
inline constexpr BYTE CHN_HF = 0x10;   // high frequency
inline constexpr BYTE CHN_DIG = 0x20;  // digital

// Segment marks of the frames.
inline constexpr BYTE MARK_AB = 0xAB;  // A/B segment, high rate
inline constexpr BYTE MARK_CC = 0xCC;  // C segment
inline constexpr BYTE MARK_DD = 0xDD;  // D segment

// One printed channel (memory only).
struct PRNCHNL_INFO {
    BYTE bBoard;  // kinds 0-2: board; kind 3: 0
    BYTE bIndex;  // kinds 0-2: input on the board; kind 3: low byte of the channel number
    BYTE bType;   // CHN_* bit; 0 for an analog channel of another type
    char szName[128];
    float fK;       // raw code -> secondary value
    float fSecMul;  // secondary value -> unit of szSecUnit
    float fPriA;    // primary = secondary * fPriA * fPriB + fPriC
    float fPriB;
    float fPriC;
    float fMax;      // largest magnitude of the samples
    float fOffset;   // DC offset removed from AC channels
    void* lpMem;     // m_nFrames floats (analog) or bytes 0/1 (digital); owned by the reader
    float fRms[12];  // RMS of up to 12 cycles around the trigger
    char szSecUnit[8];
    char szPriUnit[8];

    float* AValues() const { return static_cast<float*>(lpMem); }
    BYTE* DValues() const { return static_cast<BYTE*>(lpMem); }
};

// The channel numbers the printout shows: 1-based across the boards.
inline int AnalogNumber(const PRNCHNL_INFO& c) {
    return c.bBoard * 16 + c.bIndex + 1;
}
inline int DigitalNumber(const PRNCHNL_INFO& c) {
    return c.bBoard * 32 + c.bIndex + 1;
}

// One frame of the frame index (memory only). Packed: the index has an entry
// per frame kept, and padding would add a third to it. Its fields are read as
// values; a reference to one (a comparison taking const T&) may be misaligned.
#pragma pack(push, 1)
struct FRMINFO {
    BYTE bMark;          // MARK_AB, MARK_CC or MARK_DD
    WORD wStatus;        // as read
    WORD wTick;          // as read, bit 15 included
    std::int32_t nTime;  // 0.1 ms relative to the trigger
};
#pragma pack(pop)
static_assert(sizeof(FRMINFO) == 9);

// A print segment: frames [spt, ept).
struct SEG_PT {
    std::int32_t spt;
    std::int32_t ept;
};

class WFDPRINT_API CWFDInfo {
public:
    // The task is kept (not copied, not owned) and must outlive the reader.
    explicit CWFDInfo(const RODAVEvoINFO* pInfo);
    virtual ~CWFDInfo();
    CWFDInfo(const CWFDInfo&) = delete;
    CWFDInfo& operator=(const CWFDInfo&) = delete;

    // Opens the task's recording, checks it, loads its configuration and frames
    // and sets up the channels. Non-zero on success; on failure one text goes
    // to hWnd (message uMsg, code 2) and the result is 0. The file is closed
    // on every path.
    BOOL ReadHdrInfo(HWND hWnd, UINT uMsg);
    // Reads the samples after a successful ReadHdrInfo, polling evStop (reset
    // at the start) without waiting; builds the segment list. Non-zero on
    // success; failures as ReadHdrInfo, a stop request with code 0.
    BOOL ReadData(HWND hWnd, UINT uMsg, CEvent& evStop);

    // Channel set-up for kinds 0-2 and for kind 3: non-zero on success, else 0
    // with the text in m_strError (empty for an unknown task kind). Each runs
    // once per reader.
    BOOL SetupChannels();
    BOOL SetupChannels3();
    // Fills m_arrSeg from the task's segment choice and the frame index.
    void BuildSegments();

    std::string m_strError;
    const RODAVEvoINFO* m_pInfo;
    CSCFFile m_scf;
    char m_szTitle[64];
    // The records are packed; aligned here so that their naturally aligned
    // fields may be read through references.
    alignas(8) REC_HEAD m_head;
    alignas(8) AA_FRAME m_aa;
    alignas(8) BYTE m_sfrm[256];  // kind 3: SFRM_FRAME
    alignas(8) BYTE m_dlt[256];   // kind 3: DLT_FRAME
    std::int32_t m_nFileSize;
    BYTE m_bDspMask;   // boards of the channels to print, bit i = board i
    BYTE m_bChnTypes;  // CHN_* bits of the channels to print
    BYTE nAch;
    std::unique_ptr<PRNCHNL_INFO[]> m_pAChnls;
    BYTE nDch;
    std::unique_ptr<PRNCHNL_INFO[]> m_pDChnls;
    float m_fMaxACU;
    float m_fMaxACI;
    float m_fMaxDCU;
    float m_fMaxDCI;
    float m_fMaxHF;
    DWORD m_nFrames;
    HeapArray<FRMINFO> m_pfrmInfo;
    BYTE m_nRmsCycles;
    std::int32_t m_nAHeight;
    std::int32_t m_nDHeight;
    std::int32_t m_nDotsPerPt;
    std::int32_t m_nPageWidth;
    std::vector<SEG_PT> m_arrSeg;

    // The sampling rate (Hz) of the frames marked `mark`: wRateA for A/B,
    // wRateB for C, wRateC for D and any other mark.
    WORD RateOfMark(BYTE mark) const;
    // The full scale of a channel type: the type maximum of a CHN_* bit of an
    // analog type; null for any other value.
    float* TypeMax(BYTE bType);
    const float* TypeMax(BYTE bType) const;

    // The SFRM and DLT frames of kind 3, copied out of their areas.
    SFRM_FRAME GetSfrm() const;
    DLT_FRAME GetDlt() const;

private:
    BOOL ReadBoardData(HWND hWnd, UINT uMsg, CEvent& evStop);
    BOOL ReadFrameData(HWND hWnd, UINT uMsg, CEvent& evStop);
    // The end common to both kinds: type maxima, RMS list (when bRms),
    // maxima adjustment, segments.
    void FinishData(bool bRms);
    void ComputeRms();
    // Steps shared by both set-ups: the reset of the channel state, the title
    // and the channel lists of the task; 0 with m_strError set when the task
    // names no unit (empty for an unknown task kind or a second set-up).
    BOOL ListChannels(bool bKind3, std::vector<WORD>& achs, std::vector<WORD>& dchs);
    // The frame index and the channel records for the listed channels.
    BOOL AllocChannels(const std::vector<WORD>& achs, const std::vector<WORD>& dchs, bool bKind3);
    // Frames per cycle of a rate at the configuration's rated frequency.
    DWORD FramesPerCycle(DWORD rate) const;
    // The task's file name, and in GBK for the texts.
    std::string FileName() const;
    const char* FileNameGbk();
    // The header's double word / word at a byte offset (0 outside the header).
    DWORD HeadDword(std::size_t off) const;
    WORD HeadWord(std::size_t off) const;

    std::string m_strFileGbk;
    bool m_bHdrOk = false;  // ReadHdrInfo succeeded: the records are complete
    bool m_bDataRead = false;
    DWORD m_nAlloc = 0;                       // frames held by the sample buffers and the frame index
    std::array<HeapArray<float>, 16> m_aMem;  // samples of m_pAChnls[i]
    std::array<HeapArray<BYTE>, 32> m_dMem;   // states of m_pDChnls[i]
};
