#include "platform/system_language.h"

#include <cstdlib>

namespace fv {

int language_id_from_locale(std::string_view locale)
{
    if (locale.substr(0, 2) != "de" || (locale.size() > 2 && locale[2] != '_' && locale[2] != '.' && locale[2] != '@'))
        return 1033;
    const std::string_view region = locale.size() >= 5 && locale[2] == '_' ? locale.substr(3, 2) : "";
    if (region == "AT")
        return 3079;
    if (region == "CH")
        return 2055;
    if (region == "LU")
        return 4103;
    if (region == "LI")
        return 5127;
    return 1031;
}

int system_default_language_id()
{
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value)
            return language_id_from_locale(value);
    }
    return 1033;
}

}  // namespace fv
