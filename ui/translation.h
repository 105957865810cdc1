#pragma once
// The language the windows show their fixed texts in. Chinese is the program's own
// language: its texts are GBK constants, and they stay so wherever they are compared,
// stored or sent. Only what a widget shows passes through display_text(), which looks
// the Chinese text up in the English translation (ui/translations/corvane_en.ts) when
// English is chosen. Texts made of a fixed part and a name, and texts that came from
// the service, have no entry and are shown as they are.
#include <QString>
#include <string>
#include <string_view>

namespace corvane {

enum class Language { chinese, english };

// The user's choice in the settings: the system's language, or one of the two.
enum class LanguageChoice { system, chinese, english };

// The stored value of the choice ("", "zh", "en") and back; anything else is the system's.
LanguageChoice language_choice_from_setting(std::string_view value);
std::string language_setting(LanguageChoice choice);

// English when the locale the environment names (LC_ALL, else LC_MESSAGES, else LANG)
// is an English one ("en", "en_US.UTF-8"...), Chinese otherwise.
Language system_language();
Language resolve_language(LanguageChoice choice);

// GUI thread. Shows the fixed texts in language from now on; every widget gets a
// LanguageChange event, so those showing fixed texts show them again.
void set_display_language(Language language);
Language display_language();

// The text to show for a fixed text: its translation in the display language when
// there is one, else the text itself.
QString display_text(std::string_view gbk);
QString display_text(const char* gbk);
QString display_text(const std::string& gbk);
QString display_text(const QString& chinese);

}  // namespace corvane
