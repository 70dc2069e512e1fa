/*
 * Turns locale settings into a Windows language identifier in three layers. The outermost reads
 * the environment, the next weighs the LANGUAGE list against the locale, and the innermost maps
 * one locale name to a number. The two inner layers depend on their arguments alone, so they give
 * the same answer whatever the process's environment holds.
 */
#include "platform/system_language.h"

#include <cstdlib>

namespace fv {

int language_id_from_locale(std::string_view locale)
{
    // language[_territory][.codeset][@modifier]
    const std::string_view name = locale.substr(0, locale.find_first_of(".@"));
    const std::size_t underscore = name.find('_');
    // Without an underscore the count is npos and the whole name is compared; "de_AT.UTF-8" has
    // become "de_AT" by here and gives 3079.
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

namespace {

std::string_view environment(const char* name)
{
    const char* value = std::getenv(name);
    // A string_view must not be built from null, so an unset variable reads as empty.
    return value != nullptr ? value : "";
}

}  // namespace

int language_id_from_environment(std::string_view language_list, std::string_view locale)
{
    // As gettext: the C locale shows untranslated texts, whatever LANGUAGE says.
    if (locale.empty() || locale == "C" || locale == "POSIX" || locale.starts_with("C."))
        return 1033;
    if (language_list.empty())
        return language_id_from_locale(locale);
    // The first entry the program has texts for decides; English needs none.
    while (!language_list.empty()) {
        const std::size_t colon = language_list.find(':');
        const std::string_view entry = language_list.substr(0, colon);
        const std::string_view language = entry.substr(0, entry.find_first_of("_.@"));
        if (language == "de" || language == "en")
            return language_id_from_locale(entry);
        // With "fr:de_AT:en" the first turn drops "fr" and the second returns 3079. Empty entries
        // are passed over likewise.
        language_list = colon == std::string_view::npos ? std::string_view() : language_list.substr(colon + 1);
    }
    return 1033;
}

int system_default_language_id()
{
    std::string_view locale;
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        locale = environment(name);
        if (!locale.empty())
            break;
    }
    return language_id_from_environment(environment("LANGUAGE"), locale);
}

}  // namespace fv
