/*
 * Answers the service's questions at the terminal. Prompts go to standard error, and answers come
 * one line at a time through platform::read_console_line. Each answer is converted from the
 * terminal's encoding to GBK before it is stored in the SessionState. A captcha image is written
 * to a temporary file whose path is shown, and the file is removed once the answer has been read.
 * An empty line or a failed read cancels a question.
 */
#include "cli/terminal_prompter.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "cli/cli.h"
#include "platform/console.h"
#include "platform/private_files.h"
#include "platform/terminal.h"
#include "service/captcha.h"

namespace corvane::cli {

namespace {

// A file name ending that lets an image viewer recognise the picture.
std::string image_suffix(const std::string& bytes) {
  // Picks the suffix from the image's leading bytes; anything unrecognised gets .img.
  if (bytes.rfind("\x89PNG", 0) == 0) return ".png";
  if (bytes.rfind("BM", 0) == 0) return ".bmp";
  if (bytes.rfind("GIF8", 0) == 0) return ".gif";
  if (bytes.rfind("\xFF\xD8", 0) == 0) return ".jpg";
  return ".img";
}

std::filesystem::path save_image(const std::string& bytes) {
  return platform::write_temporary_file("corvane-captcha-", image_suffix(bytes), bytes);
}

}  // namespace

bool TerminalPrompter::read_line(std::string& line) {
  return platform::read_console_line(line) == platform::ConsoleLine::line;
}

void TerminalPrompter::ask_captcha(SessionState& state) {
  while (true) {
    std::string image = load_captcha_image(state);
    // A new image is loaded on every round, so a retry after a wrong-length answer shows a fresh
    // captcha.
    std::filesystem::path path = image.empty() ? std::filesystem::path() : save_image(image);
    if (path.empty())
      warn("captcha: the image could not be loaded; press Enter alone to cancel");
    else
      warn("captcha: the image is in " + path.string());
    std::cerr << "captcha (4 characters, empty line cancels): " << std::flush;
    std::string answer;
    bool got = read_line(answer);
    if (!path.empty()) std::filesystem::remove(path);
    if (!got || answer.empty()) {
      state.set_captcha_answer("");
      return;
    }
    std::string gbk = from_terminal(answer);
    // The length is counted in bytes of the converted GBK text, not in typed characters.
    if (gbk.size() == 4) {
      state.set_captcha_answer(gbk);
      return;
    }
    warn("captcha: the answer must be exactly 4 characters; a new image follows");
  }
}

void TerminalPrompter::ask_access_password(SessionState& state) {
  platform::EchoOff quiet;  // a password is never shown, the access password neither
  std::cerr << "access password (empty line cancels): " << std::flush;
  std::string answer;
  if (!read_line(answer)) answer.clear();
  // With echo off, the Enter key was not echoed, so this newline ends the prompt line.
  if (quiet.active()) std::cerr << "\n";
  state.set_access_password(from_terminal(answer));
}

bool TerminalPrompter::show_message(const std::string& text, const std::string& title,
                                    MessageButtons buttons) {
  std::string caption = title.empty() ? std::string(DEFAULT_MESSAGE_TITLE) : title;
  warn(to_terminal(caption) + " " + to_terminal(text));
  if (buttons == MessageButtons::ok) return true;
  std::cerr << "[y/N] " << std::flush;
  std::string answer;
  if (!read_line(answer)) return false;
  // Only y, Y or yes confirm; any other answer, or a failed read, means no.
  return answer == "y" || answer == "Y" || answer == "yes";
}

}  // namespace corvane::cli
