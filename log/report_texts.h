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
// With diagnostics settings on (HOARDEX_OPTIONS, [Hoardex]), these follow the line they
// belong to; the lines above stay as they are, in the same order:
//   after each leak record:  "Number:<n> Stack:<stack id, 0 for none>"
//   a stack, then its frames, innermost first:
//                            "Stack:<id> Depth:<frames>"
//                            "Frame:<i> Module:<module id> Offset:0x<hex>"
//                            (module id 65535: no module; the offset is then the address)
//   a module:                "Module:<id> Base:0x<hex> Size:0x<hex> Link:0x<hex>
//                             Identity:<PDB:<GUID><age> | BuildId:<hex> | -> Path:<path>"
//   stacks not kept:         "Stacks not kept, table full: <n>"
// A leak report with numbers on ends, before its closing separator, with each stack its
// records name, once, then the modules those stacks name. A refused free is followed by
// the stack of the refused call and its modules; so is the line of allocation N at
// break=N when no debugger is attached:
//   "Break at allocation <n>: no debugger present, Stack:<id>"
// A setting left out, one line each, naming the key and where it came from:
//   "Hoardex option ignored: unknown key \"<key>\" in <source>"
//   "Hoardex option ignored: bad value \"<value>\" for key \"<key>\" in <source>"
//   <source>: "HOARDEX_OPTIONS", or "[Hoardex] of <configuration file>"
// Format version 3 adds the heap's integrity and its live view (guards=, fill=,
// quarantine=, check_every=, stats= and the diagnostics interface):
//   a block whose guard bytes changed, one line per side, then, with numbers on and
//   outside a leak report (where the record's own lines come first), its number line,
//   its stack and modules:
//                            "Damaged guard: Creator:0x<8 hex> Size:<n> Location:0x<address>
//                             Side:<front|back> Changed:<bytes> Found:<when>"
//   a freed block written to while it was held back, then, with numbers on, its number
//   line, the stack of its free, and the stacks and modules:
//                            "Written after free: Creator:0x<8 hex> Size:<n>
//                             Location:0x<address> Changed:<bytes> Found:<when>"
//                            "Freed at Stack:<stack id, 0 for none>"
//   <when>: "Free", "Check" (CheckHeap, check_every), "Quarantine" (leaving it),
//   "Report" (the final report)
//   a refused free of a block that was freed before and is still held back, after the
//   refusal line: the block, then, with numbers on, its number line, the stack of its
//   first free, the stacks of its allocation, of its first free and of the refused call,
//   and their modules:
//                            "Freed before: Creator:0x<8 hex> Size:<n> Location:0x<address>"
//   a checkpoint report (ReportSince), the leak report's lines with this count line in
//   place of the leak report's, so that it is never taken for the final one:
//                            "Checkpoint report since mark <mark>, block count = <n>"
//   a statistics table (ReportStatistics), between separators, most bytes first:
//                            "Creator statistics, creator count = <n>"
//                            "Statistics Creator:0x<8 hex> Blocks:<n> Bytes:<n>"
//                            and with stats=1, on the same line:
//                            " Peak:<bytes> Allocations:<n> Allocated:<bytes> Refused:<n>"
//                            "Refused frees of unknown blocks: <n>" (stats=1)
// Format version 4 adds the heap profile (profile=), the leaks told apart
// (reachability=) and the finder of a damaged guard; docs/diagnostics.md gives every field:
//   the profile, between separators, before the final leak report, after the
//   statistics table and after a checkpoint report:
//                            "Heap profile, stack count = <n>"
//                            "Profile At:<Final|Statistics|Mark> Sample:<n>
//                             Counts:<exact|estimate> Calls:<n> Ms:<n> Blocks:<n>
//                             Bytes:<n> Allocations:<n> Allocated:<n> Temporary:<n>
//                             Peak:<n>"
//                            "Profile peak Calls:<n> Ms:<n> Blocks:<n> Bytes:<n>"
//                            "Profile Stack:<id> Allocations:<n> Allocated:<n>
//                             Blocks:<n> Bytes:<n> Peak:<n> Temporary:<n>"
//                            "Profile other Stacks:<n>" and the same figures
//                            "Series Creator:0x<8 hex> Points:<n> Interval:<n>
//                             Blocks:<n> Bytes:<n>", then per point:
//                            "Point Calls:<n> Ms:<n> Blocks:<n> Bytes:<n>"
//                            then the stacks named and their modules
//   in the final leak report, after each record's lines:
//                            "Leak:direct Holds:<blocks> Bytes:<n>"
//                            "Leak:indirect Root:0x<address>"
//   and before its closing separator:
//                            "Direct leak Creator:0x<8 hex> Size:<n> Location:0x<address>
//                             Holds:<blocks> Bytes:<n>"
//                            "Leaks Direct:<n> DirectBytes:<n> Indirect:<n>
//                             IndirectBytes:<n>"
//                            "Leaks not told apart: no memory"
//   with stacks on, after a damaged guard's number line (and inside a leak report after
//   the damaged guard's line), the stack of the Free, the check or the report that found
//   the damage, which the stacks listed after it (or at the report's end) include:
//                            "Found at Stack:<stack id, 0 for none>"
// Numbers are decimal; an address has as many digits as a pointer has nibbles, and so
// have offsets, bases and sizes.
#pragma once

namespace Kavro {
namespace ReportText {

// The version of the format above. Raised whenever a text changes or a line is added,
// so that a reader built for another version knows it at once.
constexpr int kFormatVersion = 4;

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
#define KAVRO_REPORT_NUMBER "Number:"
#define KAVRO_REPORT_STACK "Stack:"
#define KAVRO_REPORT_DEPTH " Depth:"
#define KAVRO_REPORT_FRAME "Frame:"
#define KAVRO_REPORT_FRAME_MODULE " Module:"
#define KAVRO_REPORT_FRAME_OFFSET " Offset:"
#define KAVRO_REPORT_MODULE "Module:"
#define KAVRO_REPORT_MODULE_BASE " Base:"
#define KAVRO_REPORT_MODULE_SIZE " Size:"
#define KAVRO_REPORT_MODULE_LINK " Link:"
#define KAVRO_REPORT_MODULE_IDENTITY " Identity:"
#define KAVRO_REPORT_MODULE_PATH " Path:"
#define KAVRO_REPORT_STACKS_DROPPED "Stacks not kept, table full: "
#define KAVRO_REPORT_BREAK "Break at allocation "
#define KAVRO_REPORT_BREAK_STACK ": no debugger present, Stack:"
#define KAVRO_REPORT_OPTION_IGNORED "Hoardex option ignored: "
#define KAVRO_REPORT_DAMAGED_GUARD "Damaged guard: "
#define KAVRO_REPORT_WRITTEN_AFTER_FREE "Written after free: "
#define KAVRO_REPORT_FREED_BEFORE "Freed before: "
#define KAVRO_REPORT_SIDE " Side:"
#define KAVRO_REPORT_CHANGED " Changed:"
#define KAVRO_REPORT_FOUND " Found:"
#define KAVRO_REPORT_FREED_AT "Freed at Stack:"
#define KAVRO_REPORT_FOUND_AT "Found at Stack:"
#define KAVRO_REPORT_CHECKPOINT "Checkpoint report since mark "
#define KAVRO_REPORT_CHECKPOINT_COUNT ", block count = "
#define KAVRO_REPORT_STATISTICS "Creator statistics, creator count = "
#define KAVRO_REPORT_STATISTICS_LINE "Statistics "
#define KAVRO_REPORT_STAT_BLOCKS " Blocks:"
#define KAVRO_REPORT_STAT_BYTES " Bytes:"
#define KAVRO_REPORT_STAT_PEAK " Peak:"
#define KAVRO_REPORT_STAT_ALLOCATIONS " Allocations:"
#define KAVRO_REPORT_STAT_ALLOCATED " Allocated:"
#define KAVRO_REPORT_STAT_REFUSED " Refused:"
#define KAVRO_REPORT_UNKNOWN_REFUSED "Refused frees of unknown blocks: "
#define KAVRO_REPORT_PROFILE_HEADING "Heap profile, stack count = "
#define KAVRO_REPORT_PROFILE "Profile "
#define KAVRO_REPORT_PROFILE_AT "Profile At:"
#define KAVRO_REPORT_PROFILE_SAMPLE " Sample:"
#define KAVRO_REPORT_PROFILE_COUNTS " Counts:"
#define KAVRO_REPORT_PROFILE_CALLS " Calls:"
#define KAVRO_REPORT_PROFILE_MS " Ms:"
#define KAVRO_REPORT_PROFILE_TEMPORARY " Temporary:"
#define KAVRO_REPORT_PROFILE_PEAK "Profile peak"
#define KAVRO_REPORT_PROFILE_OTHER "Profile other Stacks:"
#define KAVRO_REPORT_SERIES "Series "
#define KAVRO_REPORT_SERIES_POINTS " Points:"
#define KAVRO_REPORT_SERIES_INTERVAL " Interval:"
#define KAVRO_REPORT_POINT "Point"
#define KAVRO_REPORT_LEAK_DIRECT "Leak:direct"
#define KAVRO_REPORT_LEAK_INDIRECT "Leak:indirect"
#define KAVRO_REPORT_HOLDS " Holds:"
#define KAVRO_REPORT_ROOT " Root:"
#define KAVRO_REPORT_DIRECT_LEAK "Direct leak "
#define KAVRO_REPORT_LEAKS_DIRECT "Leaks Direct:"
#define KAVRO_REPORT_LEAKS_DIRECT_BYTES " DirectBytes:"
#define KAVRO_REPORT_LEAKS_INDIRECT " Indirect:"
#define KAVRO_REPORT_LEAKS_INDIRECT_BYTES " IndirectBytes:"
// A stack's figures on a profile line: allocations, bytes allocated, live blocks and
// bytes, bytes at the peak, temporary allocations (decimal digits).
#define KAVRO_REPORT_PROFILE_FIGURES                                                           \
  KAVRO_REPORT_STAT_ALLOCATIONS "%s" KAVRO_REPORT_STAT_ALLOCATED "%s" KAVRO_REPORT_STAT_BLOCKS \
                                "%s" KAVRO_REPORT_STAT_BYTES "%s" KAVRO_REPORT_STAT_PEAK       \
                                "%s" KAVRO_REPORT_PROFILE_TEMPORARY "%s"
// A moment of a series: the clock of calls, milliseconds, live blocks and bytes.
#define KAVRO_REPORT_MOMENT                                                             \
  KAVRO_REPORT_PROFILE_CALLS "%s" KAVRO_REPORT_PROFILE_MS "%s" KAVRO_REPORT_STAT_BLOCKS \
                             "%s" KAVRO_REPORT_STAT_BYTES "%s"
// A block as the integrity lines name it: creator, size, address digits (lower case).
#define KAVRO_REPORT_BLOCK_FIELDS                             \
  KAVRO_REPORT_RECORD_CREATOR "%08x" KAVRO_REPORT_RECORD_SIZE \
                              "%u" KAVRO_REPORT_RECORD_LOCATION KAVRO_REPORT_ADDRESS_PREFIX "%s"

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

// The diagnostics lines (format version 2).
constexpr char kNumberText[] = KAVRO_REPORT_NUMBER;
constexpr char kStackText[] = KAVRO_REPORT_STACK;
constexpr char kDepthText[] = KAVRO_REPORT_DEPTH;
constexpr char kFrameText[] = KAVRO_REPORT_FRAME;
constexpr char kFrameModuleText[] = KAVRO_REPORT_FRAME_MODULE;
constexpr char kFrameOffsetText[] = KAVRO_REPORT_FRAME_OFFSET;
constexpr char kModuleText[] = KAVRO_REPORT_MODULE;
constexpr char kModuleBaseText[] = KAVRO_REPORT_MODULE_BASE;
constexpr char kModuleSizeText[] = KAVRO_REPORT_MODULE_SIZE;
constexpr char kModuleLinkText[] = KAVRO_REPORT_MODULE_LINK;
constexpr char kModuleIdentityText[] = KAVRO_REPORT_MODULE_IDENTITY;
constexpr char kModulePathText[] = KAVRO_REPORT_MODULE_PATH;
constexpr char kStacksDroppedText[] = KAVRO_REPORT_STACKS_DROPPED;
constexpr char kBreakText[] = KAVRO_REPORT_BREAK;
constexpr char kBreakStackText[] = KAVRO_REPORT_BREAK_STACK;
// The identity of a module: a PE's CodeView record, an ELF build-id, or none.
constexpr char kCodeViewIdentityPrefix[] = "PDB:";
constexpr char kBuildIdIdentityPrefix[] = "BuildId:";
constexpr char kNoIdentity[] = "-";
// The module ID of a frame that no module holds.
constexpr unsigned kNoModuleId = 65535;
// Number, stack ID.
constexpr char kBlockProvenanceFormat[] = KAVRO_REPORT_NUMBER "%u " KAVRO_REPORT_STACK "%u";
// Stack ID, its number of frames.
constexpr char kStackFormat[] = KAVRO_REPORT_STACK "%u" KAVRO_REPORT_DEPTH "%u";
// Frame index, module ID, offset digits (lower case).
constexpr char kFrameFormat[] = KAVRO_REPORT_FRAME
    "%u" KAVRO_REPORT_FRAME_MODULE "%u" KAVRO_REPORT_FRAME_OFFSET KAVRO_REPORT_ADDRESS_PREFIX "%s";
// Module ID, base, size and link base digits (lower case), identity, path.
constexpr char kModuleFormat[] =
    KAVRO_REPORT_MODULE "%u" KAVRO_REPORT_MODULE_BASE KAVRO_REPORT_ADDRESS_PREFIX
                        "%s" KAVRO_REPORT_MODULE_SIZE KAVRO_REPORT_ADDRESS_PREFIX
                        "%s" KAVRO_REPORT_MODULE_LINK KAVRO_REPORT_ADDRESS_PREFIX
                        "%s" KAVRO_REPORT_MODULE_IDENTITY "%s" KAVRO_REPORT_MODULE_PATH "%s";
constexpr char kStacksDroppedFormat[] = KAVRO_REPORT_STACKS_DROPPED "%u";
// Allocation number, stack ID.
constexpr char kBreakFormat[] = KAVRO_REPORT_BREAK "%u" KAVRO_REPORT_BREAK_STACK "%u";
// Key, source.
constexpr char kUnknownOptionFormat[] = KAVRO_REPORT_OPTION_IGNORED "unknown key \"%s\" in %s";
// Value, key, source.
constexpr char kBadOptionValueFormat[] =
    KAVRO_REPORT_OPTION_IGNORED "bad value \"%s\" for key \"%s\" in %s";

// The integrity lines and the live view (format version 3).
constexpr char kDamagedGuardText[] = KAVRO_REPORT_DAMAGED_GUARD;
constexpr char kWrittenAfterFreeText[] = KAVRO_REPORT_WRITTEN_AFTER_FREE;
constexpr char kFreedBeforeText[] = KAVRO_REPORT_FREED_BEFORE;
constexpr char kSideText[] = KAVRO_REPORT_SIDE;
constexpr char kChangedText[] = KAVRO_REPORT_CHANGED;
constexpr char kFoundText[] = KAVRO_REPORT_FOUND;
constexpr char kFreedAtText[] = KAVRO_REPORT_FREED_AT;
constexpr char kFoundAtText[] = KAVRO_REPORT_FOUND_AT;
constexpr char kCheckpointText[] = KAVRO_REPORT_CHECKPOINT;
constexpr char kCheckpointCountText[] = KAVRO_REPORT_CHECKPOINT_COUNT;
constexpr char kStatisticsText[] = KAVRO_REPORT_STATISTICS;
constexpr char kStatisticsLineText[] = KAVRO_REPORT_STATISTICS_LINE;
constexpr char kStatBlocksText[] = KAVRO_REPORT_STAT_BLOCKS;
constexpr char kStatBytesText[] = KAVRO_REPORT_STAT_BYTES;
constexpr char kStatPeakText[] = KAVRO_REPORT_STAT_PEAK;
constexpr char kStatAllocationsText[] = KAVRO_REPORT_STAT_ALLOCATIONS;
constexpr char kStatAllocatedText[] = KAVRO_REPORT_STAT_ALLOCATED;
constexpr char kStatRefusedText[] = KAVRO_REPORT_STAT_REFUSED;
constexpr char kUnknownRefusedText[] = KAVRO_REPORT_UNKNOWN_REFUSED;
// The sides of a guard and when damage was found.
constexpr char kFrontSide[] = "front";
constexpr char kBackSide[] = "back";
constexpr char kFoundAtFree[] = "Free";
constexpr char kFoundByCheck[] = "Check";
constexpr char kFoundAtQuarantineExit[] = "Quarantine";
constexpr char kFoundAtReport[] = "Report";
// Block fields, side, bytes changed, when.
constexpr char kDamagedGuardFormat[] =
    KAVRO_REPORT_DAMAGED_GUARD KAVRO_REPORT_BLOCK_FIELDS KAVRO_REPORT_SIDE
    "%s" KAVRO_REPORT_CHANGED "%u" KAVRO_REPORT_FOUND "%s";
// Block fields, bytes changed, when.
constexpr char kWrittenAfterFreeFormat[] =
    KAVRO_REPORT_WRITTEN_AFTER_FREE KAVRO_REPORT_BLOCK_FIELDS KAVRO_REPORT_CHANGED
    "%u" KAVRO_REPORT_FOUND "%s";
// Block fields.
constexpr char kFreedBeforeFormat[] = KAVRO_REPORT_FREED_BEFORE KAVRO_REPORT_BLOCK_FIELDS;
// The stack ID of the block's free.
constexpr char kFreedAtFormat[] = KAVRO_REPORT_FREED_AT "%u";
// The stack ID of the call that found a damaged guard.
constexpr char kFoundAtFormat[] = KAVRO_REPORT_FOUND_AT "%u";
// Mark, block count.
constexpr char kCheckpointFormat[] =
    KAVRO_REPORT_CHECKPOINT "%u" KAVRO_REPORT_CHECKPOINT_COUNT "%d";
// Creator count.
constexpr char kStatisticsFormat[] = KAVRO_REPORT_STATISTICS "%d";
// Creator, current blocks and bytes (decimal digits).
constexpr char kStatisticsLineFormat[] = KAVRO_REPORT_STATISTICS_LINE KAVRO_REPORT_RECORD_CREATOR
    "%08x" KAVRO_REPORT_STAT_BLOCKS "%s" KAVRO_REPORT_STAT_BYTES "%s";
// The same, then peak bytes, allocations, bytes allocated, refused frees.
constexpr char kFullStatisticsLineFormat[] =
    KAVRO_REPORT_STATISTICS_LINE KAVRO_REPORT_RECORD_CREATOR
    "%08x" KAVRO_REPORT_STAT_BLOCKS "%s" KAVRO_REPORT_STAT_BYTES "%s" KAVRO_REPORT_STAT_PEAK
    "%s" KAVRO_REPORT_STAT_ALLOCATIONS "%s" KAVRO_REPORT_STAT_ALLOCATED
    "%s" KAVRO_REPORT_STAT_REFUSED "%s";
constexpr char kUnknownRefusedFormat[] = KAVRO_REPORT_UNKNOWN_REFUSED "%s";

// The heap profile and the leaks told apart (format version 4).
constexpr char kProfileHeadingText[] = KAVRO_REPORT_PROFILE_HEADING;
constexpr char kProfileText[] = KAVRO_REPORT_PROFILE;
constexpr char kProfileAtText[] = KAVRO_REPORT_PROFILE_AT;
constexpr char kProfileSampleText[] = KAVRO_REPORT_PROFILE_SAMPLE;
constexpr char kProfileCountsText[] = KAVRO_REPORT_PROFILE_COUNTS;
constexpr char kProfileCallsText[] = KAVRO_REPORT_PROFILE_CALLS;
constexpr char kProfileMsText[] = KAVRO_REPORT_PROFILE_MS;
constexpr char kProfileTemporaryText[] = KAVRO_REPORT_PROFILE_TEMPORARY;
constexpr char kProfilePeakText[] = KAVRO_REPORT_PROFILE_PEAK;
constexpr char kProfileOtherText[] = KAVRO_REPORT_PROFILE_OTHER;
constexpr char kSeriesText[] = KAVRO_REPORT_SERIES;
constexpr char kSeriesPointsText[] = KAVRO_REPORT_SERIES_POINTS;
constexpr char kSeriesIntervalText[] = KAVRO_REPORT_SERIES_INTERVAL;
constexpr char kPointText[] = KAVRO_REPORT_POINT;
constexpr char kLeakDirectText[] = KAVRO_REPORT_LEAK_DIRECT;
constexpr char kLeakIndirectText[] = KAVRO_REPORT_LEAK_INDIRECT;
constexpr char kHoldsText[] = KAVRO_REPORT_HOLDS;
constexpr char kRootText[] = KAVRO_REPORT_ROOT;
constexpr char kDirectLeakText[] = KAVRO_REPORT_DIRECT_LEAK;
constexpr char kLeaksDirectText[] = KAVRO_REPORT_LEAKS_DIRECT;
constexpr char kLeaksDirectBytesText[] = KAVRO_REPORT_LEAKS_DIRECT_BYTES;
constexpr char kLeaksIndirectText[] = KAVRO_REPORT_LEAKS_INDIRECT;
constexpr char kLeaksIndirectBytesText[] = KAVRO_REPORT_LEAKS_INDIRECT_BYTES;
// When the profile was written, and how its stacks' figures were counted.
constexpr char kProfileAtFinal[] = "Final";
constexpr char kProfileAtStatistics[] = "Statistics";
constexpr char kProfileAtMark[] = "Mark";
constexpr char kCountsExact[] = "exact";
constexpr char kCountsEstimate[] = "estimate";
// Stack count.
constexpr char kProfileHeadingFormat[] = KAVRO_REPORT_PROFILE_HEADING "%d";
// When, sample interval, counts, then the instance's clock, milliseconds, live blocks and
// bytes, allocations, bytes allocated, temporary allocations, peak bytes (decimal digits).
constexpr char kProfileTotalsFormat[] = KAVRO_REPORT_PROFILE_AT
    "%s" KAVRO_REPORT_PROFILE_SAMPLE "%u" KAVRO_REPORT_PROFILE_COUNTS
    "%s" KAVRO_REPORT_MOMENT KAVRO_REPORT_STAT_ALLOCATIONS "%s" KAVRO_REPORT_STAT_ALLOCATED
    "%s" KAVRO_REPORT_PROFILE_TEMPORARY "%s" KAVRO_REPORT_STAT_PEAK "%s";
// The moment of the peak's snapshot.
constexpr char kProfilePeakFormat[] = KAVRO_REPORT_PROFILE_PEAK KAVRO_REPORT_MOMENT;
// Stack ID, its figures.
constexpr char kProfileStackFormat[] =
    KAVRO_REPORT_PROFILE KAVRO_REPORT_STACK "%u" KAVRO_REPORT_PROFILE_FIGURES;
// The number of stacks left out of the list, their figures summed.
constexpr char kProfileOtherFormat[] = KAVRO_REPORT_PROFILE_OTHER "%u" KAVRO_REPORT_PROFILE_FIGURES;
// Creator, points, interval, live blocks and bytes now.
constexpr char kSeriesFormat[] = KAVRO_REPORT_SERIES KAVRO_REPORT_RECORD_CREATOR
    "%08x" KAVRO_REPORT_SERIES_POINTS "%u" KAVRO_REPORT_SERIES_INTERVAL
    "%s" KAVRO_REPORT_STAT_BLOCKS "%s" KAVRO_REPORT_STAT_BYTES "%s";
// A point: its moment.
constexpr char kSeriesPointFormat[] = KAVRO_REPORT_POINT KAVRO_REPORT_MOMENT;
// Blocks and bytes a direct leak holds.
constexpr char kLeakDirectFormat[] =
    KAVRO_REPORT_LEAK_DIRECT KAVRO_REPORT_HOLDS "%s" KAVRO_REPORT_STAT_BYTES "%s";
// The address digits of the direct leak that holds the block.
constexpr char kLeakIndirectFormat[] =
    KAVRO_REPORT_LEAK_INDIRECT KAVRO_REPORT_ROOT KAVRO_REPORT_ADDRESS_PREFIX "%s";
// Block fields, blocks and bytes it holds.
constexpr char kDirectLeakFormat[] =
    KAVRO_REPORT_DIRECT_LEAK KAVRO_REPORT_BLOCK_FIELDS KAVRO_REPORT_HOLDS
    "%s" KAVRO_REPORT_STAT_BYTES "%s";
// Direct blocks and bytes, indirect blocks and bytes.
constexpr char kLeaksSummaryFormat[] =
    KAVRO_REPORT_LEAKS_DIRECT "%s" KAVRO_REPORT_LEAKS_DIRECT_BYTES "%s" KAVRO_REPORT_LEAKS_INDIRECT
                              "%s" KAVRO_REPORT_LEAKS_INDIRECT_BYTES "%s";
constexpr char kLeaksNotToldApartText[] = "Leaks not told apart: no memory";

constexpr char kOptionsVariable[] = "HOARDEX_OPTIONS";
constexpr char kOptionsSection[] = "Hoardex";
constexpr char kOptionsSectionSource[] = "[Hoardex] of ";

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
#undef KAVRO_REPORT_NUMBER
#undef KAVRO_REPORT_STACK
#undef KAVRO_REPORT_DEPTH
#undef KAVRO_REPORT_FRAME
#undef KAVRO_REPORT_FRAME_MODULE
#undef KAVRO_REPORT_FRAME_OFFSET
#undef KAVRO_REPORT_MODULE
#undef KAVRO_REPORT_MODULE_BASE
#undef KAVRO_REPORT_MODULE_SIZE
#undef KAVRO_REPORT_MODULE_LINK
#undef KAVRO_REPORT_MODULE_IDENTITY
#undef KAVRO_REPORT_MODULE_PATH
#undef KAVRO_REPORT_STACKS_DROPPED
#undef KAVRO_REPORT_BREAK
#undef KAVRO_REPORT_BREAK_STACK
#undef KAVRO_REPORT_OPTION_IGNORED
#undef KAVRO_REPORT_DAMAGED_GUARD
#undef KAVRO_REPORT_WRITTEN_AFTER_FREE
#undef KAVRO_REPORT_FREED_BEFORE
#undef KAVRO_REPORT_SIDE
#undef KAVRO_REPORT_CHANGED
#undef KAVRO_REPORT_FOUND
#undef KAVRO_REPORT_FREED_AT
#undef KAVRO_REPORT_CHECKPOINT
#undef KAVRO_REPORT_CHECKPOINT_COUNT
#undef KAVRO_REPORT_STATISTICS
#undef KAVRO_REPORT_STATISTICS_LINE
#undef KAVRO_REPORT_STAT_BLOCKS
#undef KAVRO_REPORT_STAT_BYTES
#undef KAVRO_REPORT_STAT_PEAK
#undef KAVRO_REPORT_STAT_ALLOCATIONS
#undef KAVRO_REPORT_STAT_ALLOCATED
#undef KAVRO_REPORT_STAT_REFUSED
#undef KAVRO_REPORT_UNKNOWN_REFUSED
#undef KAVRO_REPORT_BLOCK_FIELDS
#undef KAVRO_REPORT_PROFILE_HEADING
#undef KAVRO_REPORT_PROFILE
#undef KAVRO_REPORT_PROFILE_AT
#undef KAVRO_REPORT_PROFILE_SAMPLE
#undef KAVRO_REPORT_PROFILE_COUNTS
#undef KAVRO_REPORT_PROFILE_CALLS
#undef KAVRO_REPORT_PROFILE_MS
#undef KAVRO_REPORT_PROFILE_TEMPORARY
#undef KAVRO_REPORT_PROFILE_PEAK
#undef KAVRO_REPORT_PROFILE_OTHER
#undef KAVRO_REPORT_SERIES
#undef KAVRO_REPORT_SERIES_POINTS
#undef KAVRO_REPORT_SERIES_INTERVAL
#undef KAVRO_REPORT_POINT
#undef KAVRO_REPORT_LEAK_DIRECT
#undef KAVRO_REPORT_LEAK_INDIRECT
#undef KAVRO_REPORT_HOLDS
#undef KAVRO_REPORT_ROOT
#undef KAVRO_REPORT_DIRECT_LEAK
#undef KAVRO_REPORT_LEAKS_DIRECT
#undef KAVRO_REPORT_LEAKS_DIRECT_BYTES
#undef KAVRO_REPORT_LEAKS_INDIRECT
#undef KAVRO_REPORT_LEAKS_INDIRECT_BYTES
#undef KAVRO_REPORT_PROFILE_FIGURES
#undef KAVRO_REPORT_MOMENT

}  // namespace ReportText
}  // namespace Kavro
