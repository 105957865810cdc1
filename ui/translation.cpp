#include "ui/translation.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTranslator>
#include <cstdlib>

#include "ui/qt_text.h"

namespace corvane {

namespace {

// All fixed texts share one context: the same Chinese text means the same thing
// wherever it is shown.
constexpr const char* CONTEXT = "Corvane";

struct Translation {
  QTranslator english;
  bool loaded = false;
  Language language = Language::chinese;
};

Translation& translation() {
  static Translation t;
  return t;
}

bool english_locale(const char* name) {
  return name[0] == 'e' && name[1] == 'n' && (name[2] == '\0' || name[2] == '_' || name[2] == '.' || name[2] == '@');
}

}  // namespace

LanguageChoice language_choice_from_setting(std::string_view value) {
  if (value == "zh") return LanguageChoice::chinese;
  if (value == "en") return LanguageChoice::english;
  return LanguageChoice::system;
}

std::string language_setting(LanguageChoice choice) {
  switch (choice) {
    case LanguageChoice::chinese: return "zh";
    case LanguageChoice::english: return "en";
    case LanguageChoice::system: break;
  }
  return {};
}

Language system_language() {
  // The first of these that is set decides, as for any program's messages.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value && *value) return english_locale(value) ? Language::english : Language::chinese;
  }
  // Nothing set (a desktop that keeps the language elsewhere): ask the system's locale.
  return QLocale::system().language() == QLocale::English ? Language::english : Language::chinese;
}

Language resolve_language(LanguageChoice choice) {
  switch (choice) {
    case LanguageChoice::chinese: return Language::chinese;
    case LanguageChoice::english: return Language::english;
    case LanguageChoice::system: break;
  }
  return system_language();
}

void set_display_language(Language language) {
  Translation& t = translation();
  if (!t.loaded) t.loaded = t.english.load(QStringLiteral(":/i18n/corvane_en.qm"));
  if (language == t.language) return;
  t.language = language;
  // Installing or removing a translator posts every window a LanguageChange event; they
  // are delivered now, so that the windows show the new language when this returns.
  if (language == Language::english)
    QCoreApplication::installTranslator(&t.english);
  else
    QCoreApplication::removeTranslator(&t.english);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
}

Language display_language() { return translation().language; }

QString display_text(const QString& chinese) {
  const Translation& t = translation();
  if (t.language != Language::english || !t.loaded || chinese.isEmpty()) return chinese;
  const QString english = t.english.translate(CONTEXT, chinese.toUtf8().constData());
  return english.isEmpty() ? chinese : english;
}

QString display_text(std::string_view gbk) { return display_text(to_qt(gbk)); }
QString display_text(const char* gbk) { return display_text(std::string_view(gbk)); }
QString display_text(const std::string& gbk) { return display_text(std::string_view(gbk)); }

}  // namespace corvane
