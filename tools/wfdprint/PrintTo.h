// Printing a recording on a named CUPS queue instead of the LQ-300.
#pragma once

#include <string>

#include "task/PrintTask.h"

enum class PrintFormat {
    kGuess,  // ESC/P for a raw queue, PDF for a queue with a driver
    kEscp,
    kPdf,
};

// Renders `task` in memory and sends it to `queue` as one job, waiting for
// the scheduler's verdict; the status texts are shown as the print job
// shows them. The exit code of the command.
int PrintToQueue(const RODAVEvoINFO& task, const std::string& queue, PrintFormat format);
