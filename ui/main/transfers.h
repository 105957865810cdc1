#pragma once
// Transfer tasks: what the task list needs besides the MainWindow routines that run the
// tasks. The speed text is Qt-free; the hooks let tests see what the task
// list would open without starting a program.
#include <cstdint>
#include <functional>
#include <string>

namespace corvane {

// Opens a directory (GBK path) in the desktop's file manager. Tests replace it so that
// no program starts; an empty hook brings back the desktop's.
using OpenDirectoryHook = std::function<void(const std::string& gbk_directory)>;
void set_open_directory_hook(OpenDirectoryHook hook);
void open_directory(const std::string& gbk_directory);

// Opens a file (GBK path) with the desktop's program for it; replaced like the above.
using OpenFileHook = std::function<void(const std::string& gbk_file)>;
void set_open_file_hook(OpenFileHook hook);
void open_file(const std::string& gbk_file);

// A speed for the task list's speed column: one decimal, "512.0 KB/s".
std::string speed_text(double kb_per_second);

}  // namespace corvane
