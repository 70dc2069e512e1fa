/*
 * Keeps the window's choices in an INI file between starts. Fixed tables pair file keys with
 * struct members, and one pair of loops reads and writes every plain switch and number through
 * them; choices that need translating, such as formats, types, target and language, go through the
 * same key constants by hand. Loading starts from default-constructed choices and replaces only
 * what the file states legibly, so a missing key costs nothing. Saving is the mirror image, so a
 * change to a key or its spelling has to be made on both sides.
 */
#include "ui/window_memory.h"

#include "platform/errors.h"
#include "run/name_pattern.h"
#include "ui/file_system_text.h"
#include "ui/quality_dialog.h"

#include <QSettings>
#include <QStandardPaths>
#include <QStringList>

#include <algorithm>

namespace fv::ui {

namespace {

// Ties a key to a member through a pointer to member, so that one loop serves RunSettings and
// SizeControls alike. A new switch needs only a new table row to be both loaded and saved.
template <class Choices>
struct BoolKey {
    const char* key;
    bool Choices::*setting;
};
// A slash in a key makes an INI group: "options/fast" is stored as fast under [options], while
// "subfolders" lands in the general section.
constexpr BoolKey<RunSettings> bool_keys[]{
    {"subfolders", &RunSettings::include_subfolders},
    {"options/auto_orient", &RunSettings::auto_orient},
    {"options/only_shrink", &RunSettings::only_shrink},
    {"options/keep_going", &RunSettings::keep_going},
    {"options/keep_times", &RunSettings::keep_times},
    {"options/fast", &RunSettings::fast},
    {"options/keep_transparency", &RunSettings::keep_transparency},
};
constexpr BoolKey<SizeControls> size_bool_keys[]{
    {"fixed_size", &SizeControls::fixed_size},
    {"width_on", &SizeControls::x_on},
    {"height_on", &SizeControls::y_on},
};
// Keeping the metadata and stripping it, kept as two choices; strip wins over keep.
constexpr const char* keep_metadata_key = "options/keep_metadata";
constexpr const char* strip_metadata_key = "options/strip_metadata";

// Both bounds are inclusive. They are applied on reading only; writing stores the member as it is.
template <class Choices>
struct IntKey {
    const char* key;
    int Choices::*setting;
    int low, high;
};
constexpr IntKey<RunSettings> int_keys[]{
    {"options/quality", &RunSettings::quality, lowest_quality, highest_quality},
};
constexpr IntKey<SizeControls> size_int_keys[]{
    {"percent", &SizeControls::percentage, 1, 99},
    {"width", &SizeControls::x_length, 1, 32768},
    {"height", &SizeControls::y_length, 1, 32768},
};

constexpr const char* folder_key = "folder";
constexpr const char* name_key = "name";
constexpr const char* types_key = "types";
constexpr const char* target_key = "target";
constexpr const char* output_folder_key = "output_folder";
constexpr const char* language_key = "language";
// The result format by its extension, "original" for each source's own.
constexpr const char* save_as_key = "options/save_as";
// Kilobytes, 0 for no limit.
constexpr const char* size_limit_key = "options/size_limit_kb";
// Empty for the default names.
constexpr const char* name_pattern_key = "options/name_pattern";

QString key(const char* latin1) { return QString::fromLatin1(latin1); }

// A hand-edited file may hold anything; what is not plainly true or false keeps the fallback.
bool read_bool(const QSettings& file, const char* name, bool fallback)
{
    // A missing key gives an empty string here and so the fallback. The comparison is exact:
    // "True" or "1" keep the fallback too.
    const QString value = file.value(key(name)).toString();
    if (value == QLatin1String("true"))
        return true;
    if (value == QLatin1String("false"))
        return false;
    return fallback;
}

// A number out of range is pulled to the nearest bound, while text that is no int gives the
// fallback. With the width's bounds of 1 and 32768, "40000" becomes 32768 and "0" becomes 1, but
// "12.5" or an empty value keeps the fallback.
int read_int(const QSettings& file, const char* name, int low, int high, int fallback)
{
    bool ok = false;
    const int value = file.value(key(name)).toString().toInt(&ok);
    return ok ? std::clamp(value, low, high) : fallback;
}

// Each member's present value is its own fallback, so the defaults must be in place before the
// call. The arrays are taken by reference to let the compiler deduce their lengths.
template <class Choices, std::size_t bools, std::size_t ints>
void read_values(const QSettings& file, const BoolKey<Choices> (&bool_entries)[bools],
                 const IntKey<Choices> (&int_entries)[ints], Choices& choices)
{
    for (const BoolKey<Choices>& entry : bool_entries)
        choices.*entry.setting = read_bool(file, entry.key, choices.*entry.setting);
    for (const IntKey<Choices>& entry : int_entries)
        choices.*entry.setting = read_int(file, entry.key, entry.low, entry.high, choices.*entry.setting);
}

template <class Choices, std::size_t bools, std::size_t ints>
void write_values(QSettings& file, const BoolKey<Choices> (&bool_entries)[bools],
                  const IntKey<Choices> (&int_entries)[ints], const Choices& choices)
{
    for (const BoolKey<Choices>& entry : bool_entries)
        file.setValue(key(entry.key), choices.*entry.setting);
    for (const IntKey<Choices>& entry : int_entries)
        file.setValue(key(entry.key), choices.*entry.setting);
}

// Only a format the menu offers; anything else leaves each result in its own.
std::string read_result_format(const QSettings& file)
{
    const std::string name = file.value(key(save_as_key)).toString().toStdString();
    // The name is looked up again on each load, so the "original" that save_choices writes for an
    // empty format comes back as empty as long as no table row bears that name.
    const std::optional<std::size_t> row = format_named(format_table(), name, false);
    if (!row || !format_table()[*row].holds.written)
        return {};
    return name;
}

// A pattern that a run would refuse (edited by hand) gives the default names.
std::string read_name_pattern(const QSettings& file)
{
    const std::string pattern = file_system_text(file.value(key(name_pattern_key)).toString());
    try {
        // An empty pattern stands for the default names and skips the check. For others the check
        // reports a refusal by throwing; the Error is dropped here, so a bad pattern never stops
        // the loading.
        if (!pattern.empty())
            check_name_pattern(pattern, Language::english);
        return pattern;
    } catch (const Error&) {
        return {};
    }
}

// "all" and the names of the chosen types, as the file holds them.
TypeSelection read_types(const QSettings& file)
{
    // An unquoted comma list in the file reads back as a list.
    const QStringList names = file.value(key(types_key)).toStringList().join(QLatin1Char(',')).split(
        QLatin1Char(','), Qt::SkipEmptyParts);
    // Cleared first, so that it ends up true only when the list says "all". Names the format table
    // does not know are passed over.
    TypeSelection types;
    types.all = false;
    for (const QString& name : names) {
        const std::string type = name.trimmed().toStdString();
        if (type == "all")
            types.all = true;
        else if (const std::optional<std::size_t> row = format_named(format_table(), type, false))
            types.choose(*row);
    }
    return types;
}

QString types_text(const TypeSelection& types)
{
    QStringList names;
    if (types.all)
        names.append(QStringLiteral("all"));
    // Types are stored by name, not by row number, so the file does not depend on the table's
    // order. Single types are written even beside "all", so they are still chosen after a reload.
    for (std::size_t row = 0; row < format_table().size(); ++row)
        if (types.chosen.test(row))
            names.append(QString::fromUtf8(format_table()[row].name.data(),
                                           static_cast<qsizetype>(format_table()[row].name.size())));
    return names.join(QLatin1Char(','));
}

}  // namespace

QString default_choices_file()
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    // Without this check an empty location would turn into a path directly under the root folder.
    if (config.isEmpty())
        return {};
    return config + QStringLiteral("/fotos-verkleinern/fotos-verkleinern.conf");
}

RememberedChoices load_choices(const QString& path)
{
    RememberedChoices choices;
    RunSettings& settings = choices.settings;
    QSettings file(path, QSettings::IniFormat);
    settings.source_folder = file_system_text(file.value(key(folder_key)).toString());
    // Asking for the key first tells a text the user emptied, which is kept empty, from one never
    // saved, which keeps the default.
    if (file.contains(key(name_key)))
        settings.name_text = file_system_text(file.value(key(name_key)).toString());
    // A key that is present but empty means that no type is chosen; only a missing key leaves the
    // default selection.
    if (file.contains(key(types_key)))
        settings.types = read_types(file);
    // Any other value, including the "folder" that save_choices writes, leaves the default output
    // mode.
    const QString target = file.value(key(target_key)).toString();
    if (target == QLatin1String("prefix"))
        settings.output_mode = OutputMode::prefix;
    else if (target == QLatin1String("output"))
        settings.output_mode = OutputMode::output_folder;
    settings.output_folder = file_system_text(file.value(key(output_folder_key)).toString());
    read_values(file, bool_keys, int_keys, settings);
    read_values(file, size_bool_keys, size_int_keys, choices.size);
    // Derived from the controls, so it has to follow their reading. With fixed_size and width_on
    // true, height_on false and a width of 800, the run gets Lengths of 800 and no height.
    settings.size = choices.size.size();
    // With neither key true the default policy stays; save_choices writes both as false for such a
    // policy.
    if (read_bool(file, strip_metadata_key, false))
        settings.metadata = MetadataPolicy::none;
    else if (read_bool(file, keep_metadata_key, false))
        settings.metadata = MetadataPolicy::all;
    settings.result_format = read_result_format(file);
    // Stored in kilobytes, held in bytes: 500 becomes 512000, and 0 stays 0 for no limit. The
    // value is widened before the multiplication, so the product is not formed in int.
    settings.max_size = std::uint64_t(read_int(file, size_limit_key, 0, largest_size_limit_kb, 0)) * 1024;
    settings.name_pattern = read_name_pattern(file);
    const QString language = file.value(key(language_key)).toString();
    // Only a known code counts as the user's choice; otherwise language_chosen stays false and the
    // language keeps its default.
    if (language == QLatin1String("de") || language == QLatin1String("en")) {
        settings.language = language == QLatin1String("de") ? Language::german : Language::english;
        choices.language_chosen = true;
    }
    choices.sizes = read_named_sizes(file);
    return choices;
}

// The size is saved from the controls alone; settings.size is not looked at, since load_choices
// derives it again.
void save_choices(const QString& path, const RunSettings& settings, const SizeControls& size, bool language_chosen,
                  const std::optional<std::vector<NamedSize>>& sizes)
{
    // Opens the existing file and changes it key by key, so entries not touched below stay.
    // Changes are written out at the latest when this object is destroyed.
    QSettings file(path, QSettings::IniFormat);
    file.setValue(key(folder_key), from_file_system(settings.source_folder));
    file.setValue(key(name_key), from_file_system(settings.name_text));
    file.setValue(key(types_key), types_text(settings.types));
    file.setValue(key(target_key), settings.output_mode == OutputMode::prefix          ? QStringLiteral("prefix")
                                   : settings.output_mode == OutputMode::output_folder ? QStringLiteral("output")
                                                                                        : QStringLiteral("folder"));
    file.setValue(key(output_folder_key), from_file_system(settings.output_folder));
    // Replacing the originals is asked for each time the program starts, never kept.
    file.remove(QStringLiteral("options/replace"));
    write_values(file, bool_keys, int_keys, settings);
    write_values(file, size_bool_keys, size_int_keys, size);
    file.setValue(key(keep_metadata_key), settings.metadata == MetadataPolicy::all);
    file.setValue(key(strip_metadata_key), settings.metadata == MetadataPolicy::none);
    file.setValue(key(save_as_key), settings.result_format.empty() ? QStringLiteral("original")
                                                                   : QString::fromStdString(settings.result_format));
    const QualityChoice quality = quality_of(settings);
    // A limit that is switched off is stored as 0 whatever number the choice still carries.
    file.setValue(key(size_limit_key), quality.limit_on ? quality.limit_kb : 0);
    file.setValue(key(name_pattern_key), from_file_system(settings.name_pattern));
    // Removing the key, rather than writing the current language, keeps a language the user did
    // not pick from being loaded as chosen next time.
    if (language_chosen)
        file.setValue(key(language_key),
                      settings.language == Language::german ? QStringLiteral("de") : QStringLiteral("en"));
    else
        file.remove(key(language_key));
    // Without a list nothing is written or removed, so sizes already in the file stay there.
    if (sizes)
        write_named_sizes(file, *sizes);
}

}  // namespace fv::ui
