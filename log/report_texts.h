// The texts of the allocator's reports: the log helper's tags and log file lines, and
// the allocator's own messages. A reader parses them (hoardex-leaks, and whoever reads
// the logs), so they are a wire format, written down here once and shared by the writer
// (the log helper, the allocator), the reader (tools/leaks), the benchmark that
// generates logs and the tests that build expected lines. Plain C++ and nothing else,
// so that a reader outside the module includes it as it stands.
//
// A message:       "[T<thread>][M<module>][<level>]<text>\n"  (the debugger output)
// A log file line: "<number>\t<hh>:<mm>:<ss>\t[P<process>]<message>"
// The allocator's texts, at level "Error":
//   "=====================================================================" (69 '=')
//   "Detect memory leak, block count = <n>"
//   "Creator:0x<8 hex> Size:<unsigned> Location:0x<address, lower-case hex>"
//   "Try to free memory not alloced by me. pMemory=0x<address, upper-case hex>"
//   "Memory alloc fail!"
// Numbers are decimal; an address has as many digits as a pointer has nibbles.
#pragma once

namespace Kavro {
namespace ReportText {

// The version of the format above. Raised whenever a text changes or a line is added,
// so that a reader built for another version knows it at once.
constexpr int kFormatVersion = 1;

// The pieces the lines are made of, for a reader that takes a line apart.
#define KAVRO_REPORT_PROCESS_TAG "[P"
#define KAVRO_REPORT_THREAD_TAG "[T"
#define KAVRO_REPORT_MODULE_TAG "][M"
#define KAVRO_REPORT_LEVEL_TAG "]["
#define KAVRO_REPORT_TAG_END "]"
#define KAVRO_REPORT_FIELD_SEPARATOR "\t"
#define KAVRO_REPORT_TIME_SEPARATOR ":"
#define KAVRO_REPORT_ADDRESS_PREFIX "0x"
#define KAVRO_REPORT_BLOCK_COUNT "Detect memory leak, block count = "
#define KAVRO_REPORT_RECORD_CREATOR "Creator:0x"
#define KAVRO_REPORT_RECORD_SIZE " Size:"
#define KAVRO_REPORT_RECORD_LOCATION " Location:"
#define KAVRO_REPORT_REFUSED_FREE "Try to free memory not alloced by me. pMemory="

constexpr char kProcessTag[] = KAVRO_REPORT_PROCESS_TAG;
constexpr char kThreadTag[] = KAVRO_REPORT_THREAD_TAG;
constexpr char kModuleTag[] = KAVRO_REPORT_MODULE_TAG;
constexpr char kLevelTag[] = KAVRO_REPORT_LEVEL_TAG;
constexpr char kTagEnd[] = KAVRO_REPORT_TAG_END;
constexpr char kFieldSeparator[] = KAVRO_REPORT_FIELD_SEPARATOR;
constexpr char kTimeSeparator[] = KAVRO_REPORT_TIME_SEPARATOR;
constexpr char kAddressPrefix[] = KAVRO_REPORT_ADDRESS_PREFIX;

// The one level the allocator logs at, and its tag as it ends the tags.
constexpr char kErrorLevel[] = "Error";
constexpr char kErrorLevelTag[] = KAVRO_REPORT_LEVEL_TAG "Error" KAVRO_REPORT_TAG_END;

// The log helper's formats. A message: thread id, module id, level, the caller's format
// (joined into one format, which the caller's arguments then fill). A log file line:
// line number, hours, minutes, seconds of the local time, process id, the message.
constexpr char kMessageFormat[] = KAVRO_REPORT_THREAD_TAG
    "%d" KAVRO_REPORT_MODULE_TAG "%d" KAVRO_REPORT_LEVEL_TAG "%s" KAVRO_REPORT_TAG_END "%s\n";
constexpr char kFileLineFormat[] =
    "%d" KAVRO_REPORT_FIELD_SEPARATOR "%02d" KAVRO_REPORT_TIME_SEPARATOR
    "%02d" KAVRO_REPORT_TIME_SEPARATOR "%02d" KAVRO_REPORT_FIELD_SEPARATOR KAVRO_REPORT_PROCESS_TAG
    "%d" KAVRO_REPORT_TAG_END "%s";
// A failed seek to the end of the log file, sent to the debugger output untagged.
constexpr char kSeekFailureFormat[] = "Set log file pointer at end fail , error id = %d !\n";

// The allocator's texts. The leak report: a separator, the block count, one line per
// block still recorded, lowest address first, and the separator again.
constexpr char kLeakSeparator[] =
    "=====================================================================";
constexpr char kBlockCountText[] = KAVRO_REPORT_BLOCK_COUNT;
constexpr char kBlockCountFormat[] = KAVRO_REPORT_BLOCK_COUNT "%d";
constexpr char kRecordCreatorText[] = KAVRO_REPORT_RECORD_CREATOR;
constexpr char kRecordSizeText[] = KAVRO_REPORT_RECORD_SIZE;
constexpr char kRecordLocationText[] = KAVRO_REPORT_RECORD_LOCATION;
// Creator id, size (unsigned), address digits (lower case).
constexpr char kRecordFormat[] =
    KAVRO_REPORT_RECORD_CREATOR "%08x" KAVRO_REPORT_RECORD_SIZE
                                "%u" KAVRO_REPORT_RECORD_LOCATION KAVRO_REPORT_ADDRESS_PREFIX "%s";
// A pointer the allocator did not hand out: its address digits (upper case).
constexpr char kRefusedFreeText[] = KAVRO_REPORT_REFUSED_FREE;
constexpr char kRefusedFreeFormat[] = KAVRO_REPORT_REFUSED_FREE KAVRO_REPORT_ADDRESS_PREFIX "%s";
constexpr char kAllocFailureText[] = "Memory alloc fail!";

static_assert(sizeof kLeakSeparator == 69 + 1, "the separator is 69 '=' characters");

#undef KAVRO_REPORT_PROCESS_TAG
#undef KAVRO_REPORT_THREAD_TAG
#undef KAVRO_REPORT_MODULE_TAG
#undef KAVRO_REPORT_LEVEL_TAG
#undef KAVRO_REPORT_TAG_END
#undef KAVRO_REPORT_FIELD_SEPARATOR
#undef KAVRO_REPORT_TIME_SEPARATOR
#undef KAVRO_REPORT_ADDRESS_PREFIX
#undef KAVRO_REPORT_BLOCK_COUNT
#undef KAVRO_REPORT_RECORD_CREATOR
#undef KAVRO_REPORT_RECORD_SIZE
#undef KAVRO_REPORT_RECORD_LOCATION
#undef KAVRO_REPORT_REFUSED_FREE

}  // namespace ReportText
}  // namespace Kavro
