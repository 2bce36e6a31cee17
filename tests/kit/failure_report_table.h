// The table of second lines in the README's section on the failure report,
// as a user reads it: tests hold the code to it, so that the two cannot drift
// apart unseen.
#ifndef CFGRENUM_TESTS_FAILURE_REPORT_TABLE_H_
#define CFGRENUM_TESTS_FAILURE_REPORT_TABLE_H_

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace cfgrenum {

struct FailureReportRow {
  std::string second_line;          // "File not found."
  std::vector<std::string> errnos;  // the names in its last column: "ENOENT"
  bool any_other_errno = false;     // the row for every errno that no other row names
  std::string linux_source;         // the last column as it stands
};

// The rows of the table under "## The failure report" in the README at
// `path`; none when there is no such table.
inline std::vector<FailureReportRow> ReadFailureReportTable(const std::string& path) {
  std::ifstream readme(path);
  std::vector<FailureReportRow> rows;
  bool in_section = false;
  bool in_table = false;
  int lines_of_table = 0;
  for (std::string line; std::getline(readme, line);) {
    if (line.starts_with("## ")) {
      if (in_section) break;
      in_section = line == "## The failure report";
      continue;
    }
    if (!in_section) continue;
    if (!line.starts_with("|")) {
      if (in_table) break;
      continue;
    }
    in_table = true;
    if (++lines_of_table <= 2) continue;  // the heading and the line under it
    std::vector<std::string> cells;
    std::istringstream cell_stream(line.substr(1));
    for (std::string cell; std::getline(cell_stream, cell, '|');) {
      const std::size_t first = cell.find_first_not_of(' ');
      const std::size_t last = cell.find_last_not_of(' ');
      cells.push_back(first == std::string::npos ? "" : cell.substr(first, last - first + 1));
    }
    if (cells.size() < 3) continue;
    FailureReportRow row{cells[0], {}, cells[2].find("any other") != std::string::npos, cells[2]};
    static const std::regex kErrnoName("`(E[A-Z0-9]+)`");
    for (std::sregex_iterator name(cells[2].begin(), cells[2].end(), kErrnoName), end; name != end;
         ++name) {
      row.errnos.push_back((*name)[1].str());
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace cfgrenum

#endif  // CFGRENUM_TESTS_FAILURE_REPORT_TABLE_H_
