// COMTRADE (IEEE C37.111, revisions 1991, 1999 and 2013): a record in memory,
// its reader (.cfg with .dat, .hdr and .inf beside it, or one .cff), its
// writer, and the two ways between a record and a WFD recording: export
// (the recording reader's values into a record) and import (a record into a
// recording through the recording writer).
//
// Texts in a record are UTF-8 whatever the files held. Failures come back as
// false with a message that names the file, the line (or sample) and what is
// wrong; nothing is thrown across this interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Export.h"

struct RODAVEvoINFO;
class CEvent;

namespace comtrade {

enum class Format { Ascii, Binary, Binary32, Float32 };
// "ASCII", "BINARY", "BINARY32", "FLOAT32".
WFDPRINT_API const char* FormatName(Format f);

// How the names of a file are decoded (reading) or encoded (writing).
enum class Encoding {
    Auto,  // reading: UTF-8 when the whole text is valid UTF-8, otherwise GBK
    Utf8,
    Gbk,
    Latin1,  // reading only: ISO-8859-1
};

// A date and time as the configuration states it (no time zone applied).
struct Stamp {
    int day = 1, month = 1, year = 1970;
    int hour = 0, minute = 0;
    std::int64_t nanos = 0;  // seconds and fraction within the minute, ns
    int fracDigits = 6;      // digits the file gave after the decimal point

    // Seconds since 1970-01-01 00:00 of the stated (local) clock, as a count
    // of nanoseconds; only differences between stamps are meaningful.
    std::int64_t Nanos() const;
};

struct AnalogChannel {
    int index = 0;  // An, from 1
    std::string id, phase, circuit, unit;
    double a = 1, b = 0, skew = 0;
    double min = 0, max = 0;
    double primary = 1, secondary = 1;
    char ps = 'S';  // 'P': a*x+b gives primary values, 'S': secondary
};

struct DigitalChannel {
    int index = 0;  // Dn, from 1
    std::string id, phase, circuit;
    int normal = 0;  // y
};

struct RateRun {
    double samp = 0;            // Hz; 0: the time stamps give the times
    std::uint64_t endsamp = 0;  // last sample number of the run (cumulative)
};

struct Config {
    int revision = 2013;  // 1991, 1999 or 2013 (2001 is read as 1999)
    std::string station, device;
    std::vector<AnalogChannel> analog;
    std::vector<DigitalChannel> digital;
    double lineFreq = 50;
    std::vector<RateRun> rates;  // empty: nrates 0
    bool hasCount = true;        // false: nrates 0 without a sample count
    Stamp start, trigger;
    Format format = Format::Binary32;
    double timemult = 1;
    std::string timeCode = "0", localCode = "0";  // 2013
    std::string tmqCode = "F";                    // 2013
    int leapSec = 0;                              // 2013

    // Samples the configuration announces (last endsamp; 0 without a count).
    std::uint64_t Samples() const;
    // The rate of the run that holds sample i (0-based); 0 when timed by stamps.
    double RateAt(std::uint64_t i) const;
    // True when every run has a rate: times come from the rates, not the stamps.
    bool TimedByRates() const;
    // The times of the first n samples from the rates, in seconds from the first.
    void RateTimes(std::size_t n, std::vector<double>& time) const;
    // Bytes of one binary sample (n, time stamp, analog values, status words).
    std::size_t BinaryRecordSize() const;
};

struct Record {
    Config cfg;
    std::string header;  // .hdr text (UTF-8), empty when none
    std::string info;    // .inf text (UTF-8), empty when none
    // Per sample: time in seconds from the start time stamp (the first
    // sample is at 0 when the rates give the times).
    std::vector<double> time;
    // Per channel and sample: a*x+b as the file states it (primary or
    // secondary by the channel's ps); NaN where the file marks the value missing.
    std::vector<std::vector<float>> analog;
    std::vector<std::vector<std::uint8_t>> digital;

    std::size_t Samples() const { return time.size(); }
    // Seconds from the first sample to the trigger.
    double TriggerOffset() const;
    // The channel's factor from the stated value to the secondary value
    // (1 for secondary values or when the ratio is not known).
    double ToSecondary(std::size_t ch) const;
};

struct ReadOptions {
    Encoding encoding = Encoding::Auto;
};

// Reads a record from `path` (a .cfg with its .dat, and .hdr / .inf when
// present, found beside it under the same name with either case of the
// extension; or a .cff). Warnings (a .dat that ends early, channels whose
// values are missing) are appended to `warnings`.
WFDPRINT_API bool ReadRecord(const std::string& path, const ReadOptions& opt, Record& rec, std::string& err,
                             std::vector<std::string>* warnings = nullptr);

// The configuration text alone; `name` is used in messages.
WFDPRINT_API bool ParseConfig(std::string_view text, const std::string& name, const ReadOptions& opt,
                              Config& cfg, std::string& err);
// The samples of `data` (the whole .dat) for `cfg` into rec.time, rec.analog
// and rec.digital. A .dat that ends early is read up to its last whole sample
// with a warning; one that holds more than the configuration announces is
// refused.
WFDPRINT_API bool ParseData(const Config& cfg, std::string_view data, const std::string& name, Record& rec,
                            std::string& err, std::vector<std::string>* warnings = nullptr);

// A whole .cff in memory; `name` is used in messages.
WFDPRINT_API bool ParseCff(std::string_view bytes, const std::string& name, const ReadOptions& opt,
                           Record& rec, std::string& err, std::vector<std::string>* warnings = nullptr);

struct WriteOptions {
    Format format = Format::Binary32;
    int revision = 2013;  // 2013 or 1999
    Encoding encoding = Encoding::Utf8;
};

// The files of a record: .cfg, .dat and .hdr texts, or one .cff.
struct Files {
    std::string cfg, dat, hdr;
    std::string cff;  // only from BuildCff
};

// The record's files in the chosen format. The writer chooses a and b per
// channel so that the largest magnitude fills the format's range; min and
// max are that range. False when the options do not fit (a format the
// revision does not know, a text the encoding cannot carry is replaced,
// not refused).
WFDPRINT_API bool BuildFiles(const Record& rec, const WriteOptions& opt, Files& out, std::string& err);
// The same as one .cff (2013 only).
WFDPRINT_API bool BuildCff(const Record& rec, const WriteOptions& opt, std::string& cff, std::string& err);

// Export: reads the recording at `path` with the recording reader and makes
// a record of what it gives: every chosen analog channel as secondary values,
// every chosen digital channel, the reader's frame times, the rate runs of
// its segment marks, the station, start and trigger times, the .rpt report
// as the header. `task` chooses the channels as a print task does (its file
// name is ignored); null chooses every channel in use. `stop` may be null.
WFDPRINT_API bool RecordingToRecord(const std::string& path, const RODAVEvoINFO* task, Record& rec,
                                    std::string& err, CEvent* stop = nullptr);

// Import: writes `rec` as a recording at `path` through the recording writer
// (and its header text as the recording's .rpt), with a station
// configuration made from the channels: a unit per circuit, voltage and
// current groups with the channels' ratios, COMTRADE channel n as analog
// (digital) channel n - 1 of the recording. At most 96 analog and 192
// digital channels (the rest are named in a warning) and 3 distinct rates.
// `reportPath`, when given, is where the report goes instead of the
// recording's own report name.
WFDPRINT_API bool RecordToRecording(const Record& rec, const std::string& path, std::string& err,
                                    std::vector<std::string>* warnings = nullptr,
                                    const std::string* reportPath = nullptr);

// True when `path` ends in .cfg or .cff (either case).
WFDPRINT_API bool IsComtradePath(std::string_view path);

}  // namespace comtrade
