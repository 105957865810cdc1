/*
 * Declares the client's options on a QCommandLineParser, reads the parsed values into GuiOptions,
 * and checks raw argv for help or version before any QApplication exists. add_gui_options must run
 * on the parser before parse_gui_options, which reads the same option names. Help and version are
 * answered by the caller.
 */
#include "ui/gui_options.h"

#include <cstring>

namespace corvane {

void add_gui_options(QCommandLineParser& parser) {
  parser.setApplicationDescription(QStringLiteral(
      "The Corvane desktop client.\n\n"
      "Qt's own options work too, for example -platform offscreen, -style NAME or\n"
      "-display HOST:N (see the QApplication and QGuiApplication documentation)."));
  parser.addHelpOption();
  parser.addVersionOption();
  parser.addOption({QStringLiteral("demo"),
                    QStringLiteral("Run the local stand-in of the service inside the program, with a "
                                   "demo space (log in as demo / demo); its data stays in the user's "
                                   "data directory between runs. The host options then name the hosts "
                                   "it answers for (default corvane.localhost).")});
  parser.addOption({QStringLiteral("domain"),
                    QStringLiteral("The service's domain (default corvane.example, or $CORVANE_DOMAIN)."),
                    QStringLiteral("HOST[:PORT]")});
  parser.addOption({QStringLiteral("main-host"),
                    QStringLiteral("Back end and registration host (default www.DOMAIN)."),
                    QStringLiteral("HOST[:PORT]")});
  parser.addOption({QStringLiteral("shortener-host"),
                    QStringLiteral("Address shortener (default s.DOMAIN)."), QStringLiteral("HOST")});
  parser.addOption({QStringLiteral("no-skin"), QStringLiteral("Open the windows without the skin.")});
}

bool parse_gui_options(QCommandLineParser& parser, const QStringList& arguments,
                       GuiOptions& options, QString& error) {
  // parse rather than process: an error comes back as text instead of ending the program.
  if (!parser.parse(arguments)) {
    error = parser.errorText();
    return false;
  }
  // No positional arguments are taken. The first stray one is named in the error.
  if (!parser.positionalArguments().isEmpty()) {
    error = QStringLiteral("unexpected argument ") + parser.positionalArguments().front();
    return false;
  }
  options.demo = parser.isSet(QStringLiteral("demo"));
  options.unskinned = parser.isSet(QStringLiteral("no-skin"));
  // An option that is not set reads as an empty string, leaving defaults to whoever reads
  // GuiOptions. toStdString yields UTF-8.
  options.domain = parser.value(QStringLiteral("domain")).toStdString();
  options.main_host = parser.value(QStringLiteral("main-host")).toStdString();
  options.shortener_host = parser.value(QStringLiteral("shortener-host")).toStdString();
  return true;
}

bool asks_for_help_or_version(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    // Everything after "--" counts as an argument, so a "--help" there does not count.
    if (std::strcmp(a, "--") == 0) return false;
    // Only exact matches count. The check stops at the first help or version name, whatever else
    // argv holds.
    for (const char* name : {"-h", "--help", "-?", "--help-all", "-v", "--version"})
      if (std::strcmp(a, name) == 0) return true;
  }
  return false;
}

}  // namespace corvane
