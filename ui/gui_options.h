#pragma once
// The desktop client's own command-line options, read with QCommandLineParser after
// QApplication has taken Qt's (-platform, -style, -display, ...), so both kinds work:
//
//   corvane [--demo] [--no-skin] [--domain HOST[:PORT]] [--main-host HOST[:PORT]]
//           [--shortener-host HOST] [Qt's options] | --help | --version
#include <QCommandLineParser>
#include <QString>
#include <QStringList>
#include <string>

namespace corvane {

struct GuiOptions {
  bool demo = false;
  bool unskinned = false;
  std::string domain, main_host, shortener_host;  // UTF-8 as given
};

// Declares the options (with --help and --version) on parser, with the help's texts.
void add_gui_options(QCommandLineParser& parser);

// Reads arguments (the program's name first, Qt's own options already taken out) into
// options. False with error set for an unknown option, a missing value or a stray
// argument. --help and --version are left to the caller (parser.isSet).
bool parse_gui_options(QCommandLineParser& parser, const QStringList& arguments,
                       GuiOptions& options, QString& error);

// Whether argv asks only for the help or the version: those are answered without
// opening the window system, so that they work without a display too.
bool asks_for_help_or_version(int argc, char** argv);

}  // namespace corvane
