// The consistency check of a Jet 4 file: what a writer must keep in agreement and lenient
// readers never verify. Row counts against the rows found, owned-pages maps against the data
// pages naming each table, the free-space field of every data page, the global map against
// the pages in use and beyond the end of the file, and every index of every table (see
// jet/index_check.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace jet {

struct CheckReport {
  struct Table {
    std::string name;
    std::uint32_t tdef_page = 0;
    std::uint64_t rows = 0;  // live rows found on its pages
    std::uint32_t data_pages = 0;
  };
  std::uint32_t pages = 0;
  std::vector<Table> tables;
  std::vector<std::string> problems;  // empty when the file is consistent
};

// Reads the file (never writes it) and reports every problem found; a file that cannot be
// read at all is one problem.
CheckReport CheckDatabaseReport(const std::string& path);
std::vector<std::string> CheckDatabase(const std::string& path);

}  // namespace jet
