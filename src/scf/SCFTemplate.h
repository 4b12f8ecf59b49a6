// Device templates: small fixed records that an analysis program fills from a
// station configuration (CSCFFile::Fdz...) to set up one protection-style
// analysis of one unit. Channel numbers are analog channel indexes, 255 when
// none; masks have bit 0 A, bit 1 B, bit 2 C, and 0xF0 in the high nibble
// for a point marked reversed.
#pragma once

#include <cstddef>

#include "platform/Export.h"
#include "platform/WinTypes.h"

#pragma pack(push, 1)

// One measuring point of three phases.
struct WFDPRINT_API TQ3_FDZ_GROUP {
    float fK;             // coefficient, 0 when not computed
    signed char cAbc[3];  // phase combination factors of A, B, C (-1, 0, 1)
    BYTE bReserved;
    BYTE bChnl[3];  // channels of phases A, B, C
    BYTE bMask;
};

// Transformer differential, full form.
struct WFDPRINT_API TQ3C_FDZ_TRM_Id {
    DWORD dwU1ID;
    // high side branch 1, 2 (codes 140, 141), middle side branch 1, 2 (160,
    // 161), low side branch 1, 2, 3 (150, 151, 152)
    TQ3_FDZ_GROUP grp[7];
    WORD wFlag;   // bit 15: the transformer's flag byte; bit 0: coefficients computed
    WORD wFlag2;  // same as wFlag
    float fThreshold;
};

// Transformer differential, second form: one point per branch, no phase
// combination (codes 140, 141, 160, 161, 143).
struct WFDPRINT_API TQ3C_FDZ_TRM_IdcwPt {
    float fK;
    BYTE bChnl[3];
    BYTE bMask;
};
struct WFDPRINT_API TQ3C_FDZ_TRM_Idcw {
    DWORD dwU1ID;
    TQ3C_FDZ_TRM_IdcwPt pt[5];
    WORD wFlag;  // bit 15 as above; bits 0 and 1: coefficients computed
    WORD wFlag2;
    float fThreshold;
    float fThreshold2;
};

// Transformer voltage (Ua, Ub, Uc of code 131).
struct WFDPRINT_API TQ3C_FDZ_TRM_Uf {
    DWORD dwU1ID;
    BYTE bChnl[3];
    BYTE bMask;
    WORD wFlag;
    WORD wFlag2;
    float fThreshold;
};

// Short transformer forms cut from TQ3C_FDZ_TRM_Id.
struct WFDPRINT_API TQ3B_FDZ_TRMA_Id {
    DWORD dwU1ID;
    TQ3_FDZ_GROUP grp[4];  // high 1, middle 1, low 1, low 2
    WORD wFlag;
    WORD wFlag2;
    float fThreshold;
};
struct WFDPRINT_API TQ3B_FDZ_TRME_Id {
    DWORD dwU1ID;
    TQ3_FDZ_GROUP grp[2];  // high 1, low 1
    WORD wFlag;
    WORD wFlag2;
    float fThreshold;
};

// Generator differential: terminal point and three neutral branches.
struct WFDPRINT_API TQ3B_FDZ_PWR_Branch {
    float fK;
    float fShare;
    BYTE bChnl[3];
    BYTE bMask;
};
struct WFDPRINT_API TQ3B_FDZ_PWR_Id {
    DWORD dwU1ID;
    float fSign;  // -1 when the terminal point is reversed, else 1
    float fOne;
    BYTE bChnl[3];  // terminal point (code 180)
    BYTE bMask;
    TQ3B_FDZ_PWR_Branch br[3];  // codes 182, 183, 184
    WORD wFlag;                 // bit 0: one complete branch; bits 1, 2: two
    WORD wFlag2;
    float fThreshold[3];
};

// Generator-transformer unit differential.
struct WFDPRINT_API TQ3B_FDZ_PTG_Id {
    DWORD dwU1ID;     // generator
    DWORD dwTrmU1ID;  // its step-up transformer
    // transformer 140, 141, 160, 161; generator 182, 183, 184; transformer
    // 151, 152
    TQ3_FDZ_GROUP grp[9];
    WORD wFlag;
    WORD wFlag2;
    float fThreshold;
};

// Generator other protections. Values are named by their offset: their
// meaning belongs to the analysis program.
struct WFDPRINT_API TQ3B_FDZ_PWR_Oth {
    DWORD dwU1ID;
    DWORD dwFlags;  // bit 31: generator sub-kind 1
    BYTE bU[3];     // terminal voltages Ua, Ub, Uc (171)
    BYTE bZero11;
    BYTE bU0;   // zero-sequence voltage (172/171)
    BYTE bU0b;  // 173
    BYTE bU0c;  // 174
    BYTE bZero15;
    BYTE bDc[3];  // 190, 191, 192
    BYTE bZero19;
    BYTE bI[3];  // terminal currents Ia, Ib, Ic (180)
    signed char cISign;
    BYTE bZero24[4];
    float fVal28;
    float fVal32;
    float fVal36;
    float fVal40;
    float fVal44;
    float fVal48;
    BYTE bRaw52[4];
    BYTE bRaw56[4];
    WORD wFunc;
    WORD wZero62;
    float fVal64;
    float fVal68;
    float fVal72;
    float fVal76;
    float fVal80;
    float fVal84;
    float fVal88;
    float fVal92;
    float fVal96;
    float fVal100;
    float fVal104;
    float fVal108;
    float fVal112;
    float fVal116;
    float fVal120;
    float fVal124;
    float fVal128;
    float fVal132;
    float fVal136;
    float fVal140;
    float fVal144;
    float fVal148;
    float fVal152;
    float fVal156;
    float fVal160;
    float fVal164;
    BYTE bZero168[8];
};

#pragma pack(pop)

static_assert(sizeof(TQ3_FDZ_GROUP) == 12);
static_assert(offsetof(TQ3_FDZ_GROUP, bChnl) == 8);
static_assert(sizeof(TQ3C_FDZ_TRM_Id) == 96);
static_assert(offsetof(TQ3C_FDZ_TRM_Id, wFlag) == 88);
static_assert(offsetof(TQ3C_FDZ_TRM_Id, fThreshold) == 92);
static_assert(sizeof(TQ3C_FDZ_TRM_Idcw) == 56);
static_assert(offsetof(TQ3C_FDZ_TRM_Idcw, wFlag) == 44);
static_assert(offsetof(TQ3C_FDZ_TRM_Idcw, fThreshold2) == 52);
static_assert(sizeof(TQ3C_FDZ_TRM_Uf) == 16);
static_assert(sizeof(TQ3B_FDZ_TRMA_Id) == 60);
static_assert(sizeof(TQ3B_FDZ_TRME_Id) == 36);
static_assert(sizeof(TQ3B_FDZ_PWR_Id) == 68);
static_assert(offsetof(TQ3B_FDZ_PWR_Id, br) == 16);
static_assert(offsetof(TQ3B_FDZ_PWR_Id, wFlag) == 52);
static_assert(offsetof(TQ3B_FDZ_PWR_Id, fThreshold) == 56);
static_assert(sizeof(TQ3B_FDZ_PTG_Id) == 124);
static_assert(offsetof(TQ3B_FDZ_PTG_Id, wFlag) == 116);
static_assert(offsetof(TQ3B_FDZ_PTG_Id, fThreshold) == 120);
static_assert(sizeof(TQ3B_FDZ_PWR_Oth) == 176);
static_assert(offsetof(TQ3B_FDZ_PWR_Oth, cISign) == 23);
static_assert(offsetof(TQ3B_FDZ_PWR_Oth, fVal28) == 28);
static_assert(offsetof(TQ3B_FDZ_PWR_Oth, bRaw52) == 52);
static_assert(offsetof(TQ3B_FDZ_PWR_Oth, wFunc) == 60);
static_assert(offsetof(TQ3B_FDZ_PWR_Oth, fVal64) == 64);
static_assert(offsetof(TQ3B_FDZ_PWR_Oth, fVal104) == 104);
static_assert(offsetof(TQ3B_FDZ_PWR_Oth, fVal164) == 164);

// One entry of the phase-combination table: factors of A, B, C and a scale.
struct WFDPRINT_API TQ3_PHASE_COMB {
    signed char cAbc[3];
    double dScale;
};
// The eight entries a..h, scales of 1/sqrt(3) computed when the library loads.
WFDPRINT_API const TQ3_PHASE_COMB* GetPhaseCombTable();
