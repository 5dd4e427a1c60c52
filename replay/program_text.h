// The replay program's names and messages as UTF-8 text. On Windows the command line is read in
// UTF-16, files are opened by their UTF-16 names and the console is written in UTF-16, so that a
// folder named outside the ANSI code page (Трейдер) works as any other; elsewhere the bytes pass
// as they are.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace Replay {

// The program's arguments, its name first, in UTF-8.
std::vector<std::string> ProgramArguments(int argc, char** argv);

// The file of a UTF-8 name, for std::ifstream and std::ofstream.
std::filesystem::path FilePath(const std::string& utf8);

// Makes std::cout and std::cerr show UTF-8 text on a console as it is meant (Windows consoles);
// what goes to a file or a pipe stays UTF-8. Call once, before the first output.
void UseUtf8Console();

}  // namespace Replay
