// The window's choices kept from one start to the next, in an INI file in the
// user's config folder.
#pragma once

#include "run/run_settings.h"
#include "ui/named_sizes.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

namespace fv::ui {

// What the size controls show, also what does not count at the moment (the
// lengths while their boxes are off, the percentage while the size is fixed).
struct SizeControls {
    int percentage = 50;  // 1..99
    bool fixed_size = false;
    bool x_on = false;
    std::int32_t x_length = 800;  // 1..32768
    bool y_on = false;
    std::int32_t y_length = 600;  // 1..32768

    // The size a run gets from them.
    SizeChoice size() const
    {
        if (!fixed_size)
            return Percentage{percentage};
        return Lengths{x_on ? std::optional(x_length) : std::nullopt, y_on ? std::optional(y_length) : std::nullopt};
    }
};

struct RememberedChoices {
    // Every choice the window shows; the source folder is empty when none was
    // kept. Values that cannot be read come back as the first start's.
    RunSettings settings;
    SizeControls size;
    // Whether the user picked settings.language; otherwise the locale decides
    // at each start.
    bool language_chosen = false;
    // The list of named sizes once the user has changed it; until then the
    // ready-made sizes in the window's language.
    std::optional<std::vector<NamedSize>> sizes;
};

// fotos-verkleinern/fotos-verkleinern.conf in the user's config folder
// ($XDG_CONFIG_HOME, else ~/.config); empty when there is none.
QString default_choices_file();

// A missing or unreadable file gives the first start's choices.
RememberedChoices load_choices(const QString& file);
void save_choices(const QString& file, const RunSettings& settings, const SizeControls& size, bool language_chosen,
                  const std::optional<std::vector<NamedSize>>& sizes);

}  // namespace fv::ui
