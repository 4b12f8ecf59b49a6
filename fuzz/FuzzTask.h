// The print task a reading fuzz target takes from the first byte of its
// input: by board, by unit, a full channel list, or a kind the set-up
// refuses, with the segment choice in the high bits.
#pragma once

#include <cstdint>
#include <cstdio>

#include "task/PrintTask.h"

inline RODAVEvoINFO FuzzTask(std::uint8_t pick, const char* path) {
    RODAVEvoINFO t{};
    std::snprintf(t.szFile, sizeof t.szFile, "%s", path);
    t.bSegSel = static_cast<BYTE>(pick >> 4);  // 0..15: the three choices and others
    switch (pick % 4) {
        case 0:
            t.bKind = 0;
            t.idxType = 1;
            t.idx = (pick >> 2) % 8;
            t.chnType = 3;
            break;
        case 1:
            t.bKind = 0;
            t.idxType = 2;
            t.idx = (pick >> 2) % 16;
            t.chnType = 3;
            break;
        case 2:
            t.bKind = 1;
            t.chn.nAC = 16;
            t.chn.nDC = 32;
            for (WORD n = 0; n < 16; ++n) t.chn.wAC[n] = static_cast<WORD>(n * 6);  // every board
            for (WORD n = 0; n < 32; ++n) t.chn.wDC[n] = static_cast<WORD>(n * 8);  // every board
            break;
        default:
            t.bKind = pick & 0x80 ? 1 : 2;  // 2: a kind the set-up refuses
            t.chn.nAC = 3;
            t.chn.wAC[0] = 0;
            t.chn.wAC[1] = 15;
            t.chn.wAC[2] = 0xFFFF;
            break;
    }
    return t;
}
