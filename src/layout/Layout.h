// The printout's layout: the header page, the waveform segments and the
// report copy, drawn on a document from what the recording reader holds.
// The print manager's PrintHead, PrintSeg and PrintRpt call these.
#pragma once

#include <ctime>

class CEvent;
class CLQ300Doc;
class CWFDInfo;

namespace layout {

// The header page's print time in local time: `fixed`, or the system clock
// when it is 0.
std::tm PrintClock(std::time_t fixed);

// The header page, the report copy included; printTime is shown as the print
// time. Always 1.
int PrintHead(CLQ300Doc& doc, CWFDInfo& info, const std::tm& printTime);
// Frames [spt, ept) as waveform bands. 0 for a segment outside the frame
// index, an unusable sample pitch, or when evStop was set (it is reset at the
// start and tested before each band); 1 when drawn.
int PrintSeg(CLQ300Doc& doc, CWFDInfo& info, int spt, int ept, CEvent& evStop);
// The recording's text report, copied unchanged; nothing when there is none.
// Always 1.
int PrintRpt(CLQ300Doc& doc, CWFDInfo& info);

}  // namespace layout
