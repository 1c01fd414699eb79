// Message texts: where the flag words send them, and how over-long formats and
// messages are cut.
#include <cstdio>

#include "log_fixture.h"

namespace kavro_test {
namespace {

using Texts = std::vector<std::string>;

class LogMessageTest : public LogTest {
 protected:
  void SetUp() override {
    LogTest::SetUp();
    file = std::make_unique<OpenFile>(scratch.Write("log.txt", ""));
  }

  // As a member of the derived class it is destroyed, and so closed, before the base's scratch
  // directory that holds it.
  std::unique_ptr<OpenFile> file;
};

// The component is bound once with both words zero and the words change afterwards, so the cases
// pass only if the helper looks at them anew for each message.
TEST_F(LogMessageTest, BitZeroOfEachFlagWordDecidesAtEachMessage) {
  struct Case {
    int32_t debugWord;
    int32_t fileWord;
    bool toDebugger;
    bool toFile;
  };
  // Only the lowest bit counts: 2 and -2 have it clear, while 3, 5 and -1 have it set.
  const Case cases[] = {
      {0, 0, false, false}, {1, 0, true, false}, {0, 1, false, true},  {1, 1, true, true},
      {2, 2, false, false}, {3, -1, true, true}, {-2, 5, false, true},
  };
  const TimeSpan span;
  LogProbe* probe = CreateBound(0, 0, file->handle());
  std::vector<ExpectedLine> lines;
  uint32_t bytes = 0;
  for (const Case& c : cases) {
    const std::string text =
        "words " + std::to_string(c.debugWord) + "," + std::to_string(c.fileWord);
    SCOPED_TRACE(text);
    factory->SetBoundFlags(c.debugWord, c.fileWord);
    capture.Clear();
    Log(probe, text);
    const std::string message = MessageText(kFirstModuleId, text);
    EXPECT_EQ(capture.Texts(), c.toDebugger ? Texts{message} : Texts{});
    // A message that does not reach the file uses up no number, so the next line's number equals
    // the count of lines so far, and the byte total stays as it was.
    if (c.toFile) {
      lines.push_back({static_cast<int32_t>(lines.size()), message});
      bytes = static_cast<uint32_t>(file->Text().size());
    }
    EXPECT_EQ(LineCounter(), static_cast<int32_t>(lines.size()));
    EXPECT_EQ(BytesWritten(), bytes);
    EXPECT_EQ(file->Text(), span.Expect(file->Text(), lines));
  }
}

TEST_F(LogMessageTest, TheMessageCarriesThreadModuleAndLevelAndExpandsArgumentsOnce) {
  factory->SetLogBinding(1, 0, 0, nullptr, INVALID_HANDLE_VALUE, 0);
  LogProbe* first = CreateFirst();
  LogProbe* second = CreateSecond();
  // The argument has percent signs of its own, which must come out unchanged; a second expansion
  // would look for a value for its %d.
  LogString(first, "value: %s.", "100% sure %d");
  LogString(second, "%s", "");
  LogFormat(first, "50%% off");
  EXPECT_EQ(capture.Texts(),
            (Texts{MessageText(kFirstModuleId, "value: 100% sure %d."),
                   MessageText(kSecondModuleId, ""), MessageText(kFirstModuleId, "50% off")}));
}

TEST_F(LogMessageTest, OverLongFormatsAndMessagesAreCut) {
  const std::string tags =
      "[T" + std::to_string(static_cast<int32_t>(GetCurrentThreadId())) + "][M3][Error]";
  // A caller's format that fills the combined format's 255 characters up to the first
  // `kept` characters of `tail`.
  const auto cutAt = [&tags](const std::string& tail, size_t kept) {
    return std::string(255 - tags.size() - kept, 'p') + tail;
  };
  // Taking the first characters off this full padding, as many as are kept of the tail, leaves
  // exactly what cutAt puts before the tail.
  const std::string padding(255 - tags.size(), 'p');
  const std::string plain(300, 'f');
  const std::string huge(1100, 'h');
  // The expected texts have no closing newline, since the cut takes it off. For the tail "%%%s"
  // with three characters kept, the first two print as one % and the third is dropped as the start
  // of a lost conversion.
  const struct {
    const char* name;
    std::string format;
    const char* argument;
    std::string message;  // the whole message text
  } cases[] = {
      {"a plain format of 300 characters", plain, nullptr, (tags + plain).substr(0, 255)},
      {"a message of more than 1023 characters", "%s", huge.c_str(), (tags + huge).substr(0, 1023)},
      // A cut inside a conversion specification drops it, and reads no argument for it.
      {"cut after the % of %s", cutAt("%s", 1), "never read", tags + padding.substr(1)},
      {"cut inside %-8s", cutAt("%-8s", 3), "never read", tags + padding.substr(3)},
      {"cut between the two % of %%", cutAt("%%s", 1), nullptr, tags + padding.substr(1)},
      {"cut after a whole %%", cutAt("%%s", 2), nullptr, tags + padding.substr(2) + "%"},
      {"cut after %% and a lone %", cutAt("%%%s", 3), "never read", tags + padding.substr(3) + "%"},
      {"cut inside the second of two %s", cutAt("%s%.3s", 4), "one",
       tags + padding.substr(4) + "one"},
  };
  const TimeSpan span;
  LogProbe* probe = CreateBound(1, 1, file->handle());
  std::vector<ExpectedLine> lines;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    capture.Clear();
    if (c.argument != nullptr) {
      LogString(probe, c.format.c_str(), c.argument);
    } else {
      LogFormat(probe, c.format.c_str());
    }
    EXPECT_EQ(capture.Texts(), Texts{c.message});
    lines.push_back({static_cast<int32_t>(lines.size()), c.message});
    EXPECT_EQ(file->Text(), span.Expect(file->Text(), lines));
  }
}

TEST_F(LogTest, TheCutFormatLosesOnlyAnIncompleteConversionAtItsEnd) {
  const auto drop =
      logModule->Export<decltype(&ProbeDropIncompleteConversion)>("ProbeDropIncompleteConversion");
  // A doubled % is complete, so of three in a row only the last goes. In the final case a newline
  // follows the l, so the text does not end inside the conversion and stays as it is.
  const struct {
    const char* format;
    const char* repaired;
  } cases[] = {
      {"", ""},
      {"%", ""},
      {"tag%", "tag"},
      {"tag%-8", "tag"},
      {"tag%08.3l", "tag"},
      {"tag%*", "tag"},
      {"tag%I6", "tag"},
      {"tag%%", "tag%%"},
      {"tag%%%", "tag%%"},
      {"tag%s%.", "tag%s"},
      {"tag%d", "tag%d"},
      {"tag%5s text", "tag%5s text"},
      {"tag%l\n", "tag%l\n"},
  };
  for (const auto& c : cases) {
    // The repair works in place, so it needs a writable copy, here with room for 255 characters
    // and the terminator.
    char format[256] = {};
    std::snprintf(format, sizeof format, "%s", c.format);
    drop(format);
    EXPECT_STREQ(format, c.repaired) << "from " << c.format;
  }
}

}  // namespace
}  // namespace kavro_test
