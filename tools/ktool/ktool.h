// Command groups of ktool. Each group adds its subcommands to the app.
#pragma once

#include <CLI/CLI.hpp>
#include <string>

namespace ktool {

// Exit codes: 0 success, 1 a checked input failed, 2 usage or bad input.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

// A subcommand's result; main returns it.
int& ExitCode();

// The whole input FILE, or standard input for "-". On failure error says why.
bool ReadInput(const std::string& file, std::string& text, std::string& error);
// FILE as messages name it ("<stdin>" for "-").
std::string InputName(const std::string& file);

}  // namespace ktool
