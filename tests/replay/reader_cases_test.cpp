// The reader's cases (reader_cases.tsv), which the Python package's tests read too: every history
// and settings file of the table read and checked as valdrem_replay reads them, with the answer
// the row names.

#include "reader_cases.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "history.h"
#include "settings.h"

namespace {

// The bytes an input of the table stands for: \n \r \t \\ \xHH and \z{N} (N zero bytes).
std::string Unescape(const std::string& text) {
  std::string bytes;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      bytes += text[i];
      continue;
    }
    const char c = text[++i];
    if (c == 'n') {
      bytes += '\n';
    } else if (c == 'r') {
      bytes += '\r';
    } else if (c == 't') {
      bytes += '\t';
    } else if (c == 'x') {
      bytes += static_cast<char>(std::strtol(text.substr(i + 1, 2).c_str(), nullptr, 16));
      i += 2;
    } else if (c == 'z') {
      const std::size_t close = text.find('}', i);
      bytes.append(static_cast<std::size_t>(std::atoi(text.c_str() + i + 2)), '\0');
      i = close;
    } else {
      bytes += c;
    }
  }
  return bytes;
}

struct Case {
  int line;  // in the table
  std::string kind;
  std::string input;
  std::string history;
  std::string expected;
};

// The fields before the expected answer: kind and input, and the history of a "checked" row.
std::size_t ExpectedField(const std::vector<std::string>& fields) {
  return fields[0] == "checked" ? 3 : 2;
}

std::vector<Case> Cases() {
  std::vector<Case> cases;
  std::istringstream table(ReplayTest::kReaderCases);
  int number = 0;
  for (std::string line; std::getline(table, line);) {
    ++number;
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> fields;
    std::istringstream split(line);
    for (std::string field; std::getline(split, field, '\t');) fields.push_back(field);
    // The expected answer is the rest of the row (several warnings are tab-separated).
    const std::size_t first = ExpectedField(fields);
    Case c{number, fields[0], Unescape(fields[1]), "", ""};
    if (c.kind == "checked") c.history = Unescape(fields[2]);
    for (std::size_t i = first; i < fields.size(); ++i) {
      c.expected += (i == first ? "" : "\t") + fields[i];
    }
    cases.push_back(c);
  }
  return cases;
}

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// What the tool answers for a case, in the table's terms: "error: MESSAGE", "warning: TEXT"
// (each warning), "fine", or "bars: N" with the first bar.
std::vector<std::string> Answer(const Case& c) {
  try {
    if (c.kind == "history") {
      const std::vector<RateInfo> bars = Replay::ReadHistoryBytes(c.input, "bars.csv");
      std::ostringstream out;
      out.precision(17);
      out << "bars: " << bars.size() << ' ' << bars[0].time << ' ' << +bars[0].open << ' '
          << +bars[0].high << ' ' << +bars[0].low << ' ' << +bars[0].close << ' '
          << +bars[0].volume;
      return {out.str()};
    }
    std::istringstream in(c.input);
    const Replay::Settings settings = Replay::ReadSettings(in, "my.settings");
    std::vector<RateInfo> history;
    if (c.kind == "checked") history = Replay::ReadHistoryBytes(c.history, "bars.csv");
    std::vector<std::string> answer;
    for (const Replay::Warning& w :
         Replay::CheckSettings(settings, c.kind == "checked" ? &history : nullptr)) {
      answer.push_back("warning: " + Replay::FormatWarning("my.settings", w));
    }
    if (answer.empty()) answer.push_back("fine");
    return answer;
  } catch (const Replay::InputError& e) {
    return {std::string("error: ") + e.what()};
  }
}

// "bars: N T O H L C V" of the table and of the answer, as numbers.
std::vector<double> Numbers(const std::string& text) {
  std::vector<double> numbers;
  std::istringstream in(text.substr(text.find(':') + 1));
  for (double v; in >> v;) numbers.push_back(v);
  return numbers;
}

TEST(ReaderCases, EveryRowGivesItsAnswer) {
  const std::vector<Case> cases = Cases();
  ASSERT_FALSE(cases.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE("reader_cases.tsv:" + std::to_string(c.line));
    const std::vector<std::string> answer = Answer(c);
    if (StartsWith(c.expected, "bars: ")) {
      EXPECT_EQ(Numbers(answer[0]), Numbers(c.expected)) << answer[0];
      continue;
    }
    // One expected answer per tab-separated part: each the start of one of the tool's.
    std::vector<std::string> expected;
    std::istringstream parts(c.expected);
    for (std::string part; std::getline(parts, part, '\t');) expected.push_back(part);
    EXPECT_EQ(answer.size(), expected.size()) << answer[0] << "\n" << answer.back();
    for (std::size_t i = 0; i < std::min(answer.size(), expected.size()); ++i) {
      EXPECT_TRUE(StartsWith(answer[i], expected[i])) << answer[i];
    }
  }
}

}  // namespace
