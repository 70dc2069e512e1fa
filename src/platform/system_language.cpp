#include "platform/system_language.h"

#include <cstdlib>

namespace fv {

int language_id_from_locale(std::string_view locale)
{
    // language[_territory][.codeset][@modifier]
    const std::string_view name = locale.substr(0, locale.find_first_of(".@"));
    const std::size_t underscore = name.find('_');
    if (name.substr(0, underscore) != "de")
        return 1033;
    if (underscore == std::string_view::npos)
        return 1031;
    const std::string_view territory = name.substr(underscore + 1);
    if (territory == "DE")
        return 1031;
    if (territory == "AT")
        return 3079;
    if (territory == "CH")
        return 2055;
    if (territory == "LU")
        return 4103;
    if (territory == "LI")
        return 5127;
    return 1033;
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
