// The window's choices kept from one start to the next, in an INI file in the
// user's config folder.
#pragma once

#include "run/run_settings.h"

#include <QString>

namespace fv::ui {

struct RememberedChoices {
    // Every choice the window shows; the source folder is empty when none was
    // kept. Values that cannot be read come back as the first start's.
    RunSettings settings;
    // Whether the user picked settings.language; otherwise the locale decides
    // at each start.
    bool language_chosen = false;
};

// fotos-verkleinern/fotos-verkleinern.conf in the user's config folder
// ($XDG_CONFIG_HOME, else ~/.config); empty when there is none.
QString default_choices_file();

// A missing or unreadable file gives the first start's choices.
RememberedChoices load_choices(const QString& file);
void save_choices(const QString& file, const RunSettings& settings, bool language_chosen);

}  // namespace fv::ui
