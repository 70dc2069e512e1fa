// The system's default language, as a Windows language identifier.
#pragma once

#include <string_view>

namespace fv {

// 1031 German (Germany) for de_DE and a bare de, 3079 Austria, 2055
// Switzerland, 4103 Luxembourg, 5127 Liechtenstein; 1033 for anything else,
// German of other territories (de_BE, de_IT) included.
int language_id_from_locale(std::string_view locale);

// From LC_ALL, else LC_MESSAGES, else LANG.
int system_default_language_id();

}  // namespace fv
