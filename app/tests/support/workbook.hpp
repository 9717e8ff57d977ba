// Workbooks read back by an independent reader (openpyxl, through the core tests' script).
#pragma once

#include <filesystem>

#include <nlohmann/json.hpp>

namespace tolvane::test {

// The workbook as the script prints it: {"sheets": [{"name", "state", "cells": {"A1": {"value", ...}}, ...}]}.
// Fails the test when the reader cannot open it.
nlohmann::json read_workbook(const std::filesystem::path& path);

}  // namespace tolvane::test
