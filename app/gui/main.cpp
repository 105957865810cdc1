// corvane: the desktop client.
//
//   corvane [--demo] [--no-skin] [--domain HOST[:PORT]] [--main-host HOST[:PORT]]
//           [--shortener-host HOST] [Qt's options, e.g. -platform offscreen] | --help | --version
//
// Start-up makes the process-wide objects, registers the exit routine, opens the main
// window and runs the message loop until the window is closed. The process then ends at
// once: worker threads still running (a login, a listing, a transfer) are not waited for.
#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>

#include "app/skin.h"
#include "app/threads.h"
#include "corvane/version.h"
#include "localservice/local_service.h"
#include "service/endpoints.h"
#include "ui/dialogs/about_window.h"
#include "ui/dialogs/settings_window.h"
#include "ui/gui_options.h"
#include "ui/icons.h"
#include "ui/main/main_window.h"
#include "ui/process_objects.h"
#include "ui/skin_style.h"

namespace {

void set_application_names() {
  QCoreApplication::setApplicationName(QStringLiteral("corvane"));
  QCoreApplication::setApplicationVersion(QString::fromUtf8(corvane::version()));
}

// --help and --version without a window system: they work over ssh without -X and in
// scripts. Qt's own options are unknown to a QCoreApplication, so a parse error is not
// reported here; the help or the version is what was asked for. Returns the exit status.
int answer_help_or_version(int argc, char** argv) {
  QCoreApplication core(argc, argv);
  set_application_names();
  QCommandLineParser parser;
  corvane::add_gui_options(parser);
  parser.parse(QCoreApplication::arguments());
  if (parser.isSet(QStringLiteral("version")))
    std::cout << "corvane " << corvane::version() << "\n";
  else
    std::cout << parser.helpText().toStdString();
  return 0;
}

// Where the demo keeps its space: the user's data directory, else the temporary one.
std::string demo_data_directory() {
  QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  if (base.isEmpty() || !QDir().mkpath(base)) base = QDir::tempPath();
  return (base + QStringLiteral("/corvane/demo")).toStdString();
}

// The exit routine. Worker threads may still be using the process-wide objects (a
// login waiting for its answer, a transfer, the status poll), so they are left as they
// are: running their destructors, or the static destructors of the libraries under
// them, while such a thread works would crash the exit. Output is flushed and the
// process ends without unwinding; the system reclaims the rest.
[[noreturn]] void exit_routine(int status) {
  std::fflush(nullptr);
  std::_Exit(status);
}

}  // namespace

int main(int argc, char** argv) {
  if (corvane::asks_for_help_or_version(argc, argv)) return answer_help_or_version(argc, argv);

  // QApplication takes Qt's own options out of argv first; the rest are ours.
  QApplication app(argc, argv);
  set_application_names();
  QGuiApplication::setDesktopFileName(QStringLiteral("org.corvane.Corvane"));
  QCommandLineParser parser;
  corvane::add_gui_options(parser);
  corvane::GuiOptions args;
  QString option_error;
  if (!corvane::parse_gui_options(parser, QCoreApplication::arguments(), args, option_error)) {
    std::cerr << "corvane: " << option_error.toStdString() << " (see --help)\n";
    return 2;
  }

  corvane::init_pictures();
  // The windows' icon (the tray's too): the installed theme's, else the carried one.
  QApplication::setWindowIcon(corvane::application_icon());
  // The language chosen in the settings window, else the system's (English for an
  // English locale); before any window, so that every one opens in it.
  corvane::set_display_language(corvane::resolve_language(corvane::stored_language_choice()));

  // The process-wide objects: the session values and result lists, the prompter and the
  // three service clients; the skin module lives as long as the process.
  auto* objects = new corvane::ProcessObjects;

  corvane::LocalService* demo_service = nullptr;
  if (args.demo) {
    corvane::LocalService::Options options;
    options.data_dir = demo_data_directory();
    options.seed_demo = true;
    // The local service answers for the hosts given, else for its own under .localhost.
    if (!args.domain.empty()) options.domain = args.domain;
    options.main_host = args.main_host;
    options.shortener_host = args.shortener_host;
    std::string error;
    demo_service = corvane::LocalService::start(options, &error).release();
    if (!demo_service) {
      std::cerr << "corvane: the demo service did not start: " << error << "\n";
      return 1;
    }
    corvane::set_endpoints(corvane::Endpoints{demo_service->domain(), demo_service->main_host(),
                                              demo_service->shortener_host()});
    std::cerr << "corvane: demo service on " << demo_service->domain() << " (data in "
              << options.data_dir << "); log in as demo / demo\n";
  } else {
    corvane::set_endpoints(corvane::resolve_endpoints(args.domain, args.main_host, args.shortener_host));
  }

  // Waiting on the window thread (the status poll's wait) keeps its windows responsive.
  corvane::set_message_pump([] { QCoreApplication::processEvents(); });

  // The skin engine is mapped from the program's own data before the main window exists;
  // the window's creation handler then applies the skin. Without the engine (a build
  // without the cross compiler, an image that does not load) the windows open unskinned.
  const bool skinned = !args.unskinned && corvane::load_skin_engine();
  corvane::MainWindow::Hooks hooks;
  if (skinned) hooks.apply_skin = [] { corvane::apply_carried_skin(); };
  auto* window = new corvane::MainWindow(*objects, hooks);
  QObject::connect(window, &corvane::MainWindow::window_closed, &app, &QCoreApplication::quit,
                   Qt::QueuedConnection);
  window->show();

  const int status = app.exec();
  exit_routine(status);
}
