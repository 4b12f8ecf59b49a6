// CLQ300Doc: one print band of the LQ-300 24-pin printer as a dot raster, the
// drawing primitives the layout code uses on it, and the buffered ESC/P byte
// stream (set-up, head movement, paper feeds, text in the printer's fonts,
// 24-dot bit-image bands, report copy) written to an output file.
//
// Geometry: 2862 columns 1/360 inch apart, 24 pin rows 1/180 inch apart.
// Result codes of the command operations: 0 success, 300 the output refused
// the bytes, 301 an argument out of range.
#pragma once

#include <cstdint>

#include "file/BufFile.h"
#include "platform/Export.h"
#include "platform/WinTypes.h"

// One raster column. Pin row r (0 = top) is bit 7 - r % 8 of b[r / 8]: the
// column layout of the 24-dot bit image, so b[0], b[1], b[2] go to the printer
// as they stand. b[3] travels with whole-column copies but is never sent.
union MAP {
    DWORD dw;
    BYTE b[4];
};
static_assert(sizeof(MAP) == 4);

class WFDPRINT_API CLQ300Doc {
public:
    static constexpr int kMaxWidth = 2862;     // columns of the widest band
    static constexpr int kRows = 24;           // pin rows of a band
    static constexpr int kOutBufSize = 65535;  // output buffer, flushed when full
    static constexpr int kOk = 0;              // result codes
    static constexpr int kWriteRefused = 300;
    static constexpr int kBadArgument = 301;

    // No output open, width 0 (nothing can be drawn before Init or SetWidth),
    // raster cleared, output buffer empty.
    CLQ300Doc();
    // A copy takes the raster, width and buffered bytes but not the output: it
    // starts with no output open. Assignment first closes the target's own
    // output (without flushing it).
    CLQ300Doc(const CLQ300Doc& other);
    CLQ300Doc& operator=(const CLQ300Doc& other);
    // Closes an open output without flushing: bytes still buffered are lost
    // (ClosePrintOutFile flushes).
    virtual ~CLQ300Doc();

    // Width: 1..2862 sets the width and returns it; otherwise 301, unchanged.
    int SetWidth(int n);
    int Width();

    // Raster. Drawing touches only columns 0..Width()-1 and rows 0..23; what
    // falls outside is dropped dot by dot or column by column.
    void clearmap();  // all 2862 columns, whatever the width
    void dot(int x, int y);
    // Solid (off 0) or dashed line from (x1, y1) to (x2, y2): `on` dots drawn,
    // `off` skipped. Axis-parallel lines with on + off < 1 and slanted lines
    // with off < 0 draw nothing.
    void line(int x1, int y1, int x2, int y2, int on, int off);
    // mode != 0: every column in use becomes m; mode 0: m.b[0] is ORed into b[0].
    void fill(const MAP& m, int mode);
    // Places n columns of src at column x: copies (mode != 0) or ORs bytes
    // 0..2 (mode 0). x < 0 or a null src draws nothing.
    void bitmap(MAP* src, int x, int n, int mode);

    // Output. Write appends n bytes to the buffer, writing every full 65535
    // bytes to the output file; Write(NULL, 0) flushes. A negative n, or NULL
    // with n > 0, writes nothing. Returns 1 (also with no output open, when
    // flushed bytes are dropped); a failed file write is remembered in
    // IsOutputFailed().
    int Write(const void* p, long n);
    // Makes the named file the output (created or truncated); an open output
    // is closed first without flushing. Non-zero when the file is open.
    int OpenPrintOutFile(const char* name);
    // Takes over an open handle as the output (closed later by this document),
    // at position 0. 0 for an invalid handle, then no output is open.
    int OpenPrintOutFile(void* h);
    // Flushes the buffer, then closes the output.
    void ClosePrintOutFile();
    // For an output that is kept and flushed to disk once complete: every few
    // full blocks the system is asked to start writing them to the disk, so
    // that the flush has little left to wait for. Off unless set; it stays
    // off for an output where that means nothing, such as a pipe.
    void SetWriteBehind(bool on) { m_bWriteBehind = on; }
    // Sends n bytes as they are. 0, or 300 when the output refused them.
    int CMD(const char* p, int n);
    int CMD(const unsigned char* p, int n);

    // Printer set-up and movement.
    int Init();              // width 2862, raster cleared, reset bytes sent
    int Move(int x, int y);  // absolute head position in 1/360 inch
    int CR();                // 0D
    int FF();                // 0C
    int SPACE(int n);        // n blanks
    int TLF();               // 0D 0A
    int GLF(char n);         // paper feed of n/180 inch, then CR

    // Characters (GBK bytes pass through unchanged).
    int SetCharMode(char c);  // FS c
    int SetHzDir(char c);     // FS J vertical, FS K horizontal
    int textout(const char* s);
    int vtextout(const char* s);
    int vtextout(char a, char b);

    // Raster bands.
    int SetGraphMode();    // ESC * 40 with the width
    int PrintMap(MAP* m);  // the bit image of Width() columns of m
    int PrintMap();        // ... of the document's own raster

    // Prints a text file unchanged after the printer set-up of `mode` (1 or 2;
    // otherwise 301). A missing file yields the set-up and two line ends.
    int rpt(const char* file, int mode);

    // Beyond the system's own operations: what the print job and tests query.
    bool IsOutputOpen() const { return m_outFile.IsOpen(); }
    // True once a write to the output file delivered fewer bytes than asked;
    // cleared when a new output is opened.
    bool IsOutputFailed() const { return m_bOutFailed; }
    // The system's reason (errno) for the last failed open or write of the
    // output file, 0 when there was none.
    int OutputError() const { return m_nOutError; }
    const MAP* GetMap() const { return m_map; }
    // ORs bytes 0..2 of m into columns x1..x2 (both included), clipped to the
    // width: a run of columns drawn at once.
    void OrColumns(int x1, int x2, const MAP& m);
    int GetOutLen() const { return m_nOutLen; }

protected:
    int biosp(int n, const char* p);  // n bytes from p
    int biosch(int n, char c);        // byte c n times, one Write each
    int setprn(int i);                // entry i (0..10) of the 5-byte command table

    CBufFile m_outFile;
    MAP m_map[kMaxWidth];
    int m_nWidth = 0;
    BYTE m_outBuf[kOutBufSize];
    int m_nOutLen = 0;
    bool m_bOutFailed = false;
    int m_nOutError = 0;
    bool m_bWriteBehind = false;
    int m_nBlocksBehind = 0;  // full blocks written since the last write-back

private:
    void FlushBuffer();
    int Send(const void* p, long n);  // Write, mapped to 0 or 300
};
