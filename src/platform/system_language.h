// The system's default language, as a Windows language identifier.
#pragma once

#include <string_view>

namespace fv {

// 1031 German (Germany) for de_DE and a bare de, 3079 Austria, 2055
// Switzerland, 4103 Luxembourg, 5127 Liechtenstein; 1033 for anything else,
// German of other territories (de_BE, de_IT) included.
int language_id_from_locale(std::string_view locale);

// The language as gettext chooses it: from language_list (LANGUAGE, a
// colon list such as "fr:de_DE:en", whose first German or English entry
// decides), else from locale (the first of LC_ALL, LC_MESSAGES, LANG that is
// set); a locale of C or POSIX, or none, means English and LANGUAGE is then
// ignored.
int language_id_from_environment(std::string_view language_list, std::string_view locale);

// From the environment, by language_id_from_environment.
int system_default_language_id();

}  // namespace fv
