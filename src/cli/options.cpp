/*
 * Turns the command line into the Options that a run starts from, and refuses what cannot be read
 * or does not go together. parse_options drives getopt_long over a writable copy of the arguments
 * and stores each value in the settings or in a local, with the helpers before it turning text
 * into numbers, byte counts, sizes and types. After the loop it collects the paths, checks the
 * combinations and only then settles size and metadata from the locals. Refusals leave as
 * UsageError in the language in force at that moment, so --lang changes only the messages after
 * it. getopt keeps its state in global variables, so two parses must not run at the same time.
 */
#include "cli/options.h"

#include "formats/format_table.h"
#include "messages/command_line_texts.h"
#include "run/name_pattern.h"
#include "run/size_geometry.h"

#include <algorithm>
#include <charconv>
#include <getopt.h>
#include <vector>

namespace fv::cli {

namespace {

// The language is that of the messages so far: the locale's, or --lang's once it was read.
[[noreturn]] void usage(Language language, std::string text) { throw UsageError{std::move(text), language}; }
// Copies the text into a string of its own, so the error does not depend on what the view points
// to.
[[noreturn]] void usage(Language language, std::string_view text) { usage(language, std::string(text)); }

// The whole text has to be the number: from_chars skips no blanks and takes no plus sign, so
// "12x", " 5", "+5" and an empty text are refused. A number too large for int comes back as an
// error, and both bounds are included.
int whole_number(Language language, std::string_view option, std::string_view text, int low, int high)
{
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < low || value > high)
        usage(language, whole_number_refused_text(language, option, low, high, text));
    return value;
}

// Bytes, or with K or M (1024 and 1024 × 1024) behind the number, as KB
// and MB too, in either case.
std::uint64_t byte_count(Language language, std::string_view option, std::string_view text)
{
    // The B is taken off first and the K or M after it: "500KB" becomes "500K", then "500" with a
    // unit of 1024, which gives 512000. "500B" finds no K or M, gets its B back and is refused as
    // no number.
    std::uint64_t unit = 1;
    std::string_view number = text;
    if (number.size() > 1 && (number.back() == 'B' || number.back() == 'b'))
        number.remove_suffix(1);
    if (!number.empty() && (number.back() == 'K' || number.back() == 'k'))
        unit = 1024;
    else if (!number.empty() && (number.back() == 'M' || number.back() == 'm'))
        unit = 1024 * 1024;
    if (unit != 1)
        number.remove_suffix(1);
    else if (number.size() != text.size())
        number = text;  // a bare B is no unit of ours
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    constexpr std::uint64_t largest = std::uint64_t{1} << 40;  // a terabyte is no size for one picture
    // The limit is divided instead of the value being multiplied, so the product below cannot
    // overflow. With M the limit is 1048576: 1048576M passes and 1048577M does not. Zero is
    // refused as well.
    if (error != std::errc() || end != number.data() + number.size() || value == 0 || value > largest / unit)
        usage(language, byte_count_refused_text(language, option, text));
    return value * unit;
}

// The type names, "jpg,png,gif,…", in the table's order.
std::string type_names()
{
    std::string names;
    for (const FormatRow& row : format_table())
        names.append(names.empty() ? "" : ",").append(row.name);
    return names;
}

// The result formats in the order they are offered.
std::vector<std::string_view> result_format_names()
{
    std::vector<std::string_view> names;
    // result_formats gives row numbers, which are looked up in the same table.
    for (const std::size_t row : result_formats(format_table()))
        names.push_back(format_table()[row].name);
    return names;
}

// A size of --size, or of --fit and --fill, which take WIDTHxHEIGHT alone.
SizeChoice size_value(Language language, std::string_view option, std::string_view text, SizeKind box_kind)
{
    // --size passes SizeKind::percent only as a mark that any kind of size will do; the other two
    // options pass the kind they want as the result.
    const bool box = box_kind != SizeKind::percent;
    try {
        SizeGeometry geometry = parse_size_geometry(text, language);
        // Caught by the handler just below, which for --fit and --fill replaces the reason with
        // one text about box sizes.
        if (box && geometry.kind != SizeKind::fit)
            throw Error(SizeGeometryFailure::not_a_size);
        // WIDTHxHEIGHT is read as a fit at first, so --fill changes the kind here.
        if (box)
            geometry.kind = box_kind;
        return size_choice(geometry);
    } catch (const Error& refused) {
        // --size accepts several forms, so the parser's own reason is shown to say what was wrong.
        if (!box)
            usage(language, option_value_refused_text(option, refused.what()));
        usage(language, box_size_refused_text(language, option, text));
    }
}

// Walks the list from comma to comma: "jpg,png" yields "jpg", then "png" with no comma left, which
// empties the text and ends the loop. A comma at the very end is accepted. One unknown name
// refuses the whole list.
TypeSelection type_list(Language language, std::string_view text)
{
    // A default TypeSelection stands for all types, which is why the flag has to be cleared before
    // single ones are chosen.
    if (text == "all")
        return {};
    TypeSelection types;
    types.all = false;
    while (!text.empty()) {
        const auto comma = text.find(',');
        const std::string_view type = text.substr(0, comma);
        // The other extensions of a type name it too; "all" stands alone.
        const std::optional<std::size_t> row = format_named(format_table(), type);
        if (!row)
            usage(language, types_refused_text(language, type_names(), type));
        types.choose(*row);
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    }
    return types;
}

// Every option's code: its short letter where it has one.
enum : int {
    // Starts above every character code, so an option without a letter cannot be mistaken for a
    // short one.
    option_folder = 256,
    option_prefix,
    option_lang,
    option_auto_orient,
    option_keep_metadata,
    option_strip,
    option_only_shrink,
    option_keep_going,
    option_keep_times,
    option_version,
    option_fast,
    option_max_megapixels,
    option_max_animation_megapixels,
    option_files_from,
    option_update,
    option_replace,
    option_overwrite,
    option_to,
    option_keep_transparency,
    option_quality,
    option_max_size,
    option_fit,
    option_fill,
    option_name_pattern,
    option_follow_links,
};

// The leading ":" makes getopt report a missing value apart from an unknown option.
constexpr const char* short_options = ":rt:o:p:x:y:s:j:qh0";

// Without a flag pointer getopt_long returns the last column, so a long option and its letter
// arrive at the same case in parse_options. A new option needs a row here and a case there, and a
// letter also has to appear in short_options, with ":" if it takes a value. The row of nulls ends
// the table for getopt and for the loops below.
const ::option long_options[] = {
    {"subfolders", no_argument, nullptr, 'r'},
    {"follow-links", no_argument, nullptr, option_follow_links},
    {"types", required_argument, nullptr, 't'},
    {"folder", required_argument, nullptr, option_folder},
    {"prefix", required_argument, nullptr, option_prefix},
    {"output", required_argument, nullptr, 'o'},
    {"percent", required_argument, nullptr, 'p'},
    {"width", required_argument, nullptr, 'x'},
    {"height", required_argument, nullptr, 'y'},
    {"fit", required_argument, nullptr, option_fit},
    {"fill", required_argument, nullptr, option_fill},
    {"size", required_argument, nullptr, 's'},
    {"name", required_argument, nullptr, option_name_pattern},
    {"jobs", required_argument, nullptr, 'j'},
    {"fast", no_argument, nullptr, option_fast},
    {"max-megapixels", required_argument, nullptr, option_max_megapixels},
    {"max-animation-megapixels", required_argument, nullptr, option_max_animation_megapixels},
    {"lang", required_argument, nullptr, option_lang},
    {"auto-orient", no_argument, nullptr, option_auto_orient},
    {"keep-metadata", no_argument, nullptr, option_keep_metadata},
    {"strip", no_argument, nullptr, option_strip},
    {"only-shrink", no_argument, nullptr, option_only_shrink},
    {"keep-going", no_argument, nullptr, option_keep_going},
    {"keep-times", no_argument, nullptr, option_keep_times},
    {"update", no_argument, nullptr, option_update},
    {"replace", no_argument, nullptr, option_replace},
    {"overwrite", no_argument, nullptr, option_overwrite},
    {"to", required_argument, nullptr, option_to},
    {"keep-transparency", no_argument, nullptr, option_keep_transparency},
    {"quality", required_argument, nullptr, option_quality},
    {"max-size", required_argument, nullptr, option_max_size},
    {"files-from", required_argument, nullptr, option_files_from},
    {"null", no_argument, nullptr, '0'},
    {"quiet", no_argument, nullptr, 'q'},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, option_version},
    {nullptr, 0, nullptr, 0},
};

// Gives null for a code that is not in the table, such as an unknown letter that getopt left in
// optopt.
const ::option* long_option(int code)
{
    for (const ::option* o = long_options; o->name != nullptr; ++o) {
        if (o->val == code)
            return o;
    }
    return nullptr;
}

// The option as the user wrote it: the long name when a long form was used.
std::string option_name(int code, bool long_form)
{
    // The table's full name is used even when the user shortened it: --wid is reported as --width,
    // while -x stays -x.
    const ::option* o = long_option(code);
    if (long_form && o != nullptr)
        return std::string("--") + o->name;
    // Only a code that is a letter makes sense here; the codes from 256 up exist as long options
    // alone.
    return std::string{'-', static_cast<char>(code)};
}

// Why getopt refused the argument it stopped at.
[[noreturn]] void refused(Language language, int result, const char* argument)
{
    const std::string_view typed = argument != nullptr ? argument : "";
    const bool long_form = typed.starts_with("--");
    // getopt returns ':' for a missing value and leaves the option's code in optopt.
    if (result == ':')
        usage(language, option_needs_value_text(language, option_name(::optopt, long_form)));
    // A known long option ends up here when it was given a value it does not take, as in
    // --strip=1.
    if (::optopt != 0 && long_option(::optopt) != nullptr && long_form)
        usage(language, option_takes_no_value_text(language, option_name(::optopt, true)));
    // Named from optopt and not from the argument, because in a cluster such as -rz only the z is
    // unknown.
    if (::optopt != 0)
        usage(language, unknown_option_text(language, option_name(::optopt, false)));
    // Cuts the name out between the dashes and a possible "=": "--fi=3" gives "fi". Without an "="
    // the count becomes huge and substr stops at the end of the text.
    const std::string_view name = long_form ? typed.substr(2, typed.find('=') - 2) : std::string_view();
    // getopt accepts a shortened long name if only one option fits, so the candidates are counted
    // again to tell ambiguous from unknown. "fi" fits --fit, --fill and --files-from.
    int matches = 0;
    for (const ::option* o = long_options; o->name != nullptr; ++o)
        matches += std::string_view(o->name).starts_with(name) ? 1 : 0;
    // Every option starts with an empty name, so that case must not count as ambiguous.
    if (!name.empty() && matches > 1)
        usage(language, ambiguous_option_text(language, name));
    usage(language, unknown_option_text(language, typed));
}

}  // namespace

// Throws UsageError at the first refusal. An option with a single value that is given again
// replaces the earlier one: -p 50 -p 30 means 30, and a second -t starts a new selection instead
// of adding to the first.
Options parse_options(std::span<const std::string_view> arguments, Language default_language)
{
    Options options;
    RunSettings& settings = options.settings;
    // The language of the messages so far, also of a usage error.
    Language& language = settings.language;
    // The name refers to the field in settings, so --lang changes the messages here and those of
    // the later run in one step.
    language = default_language;
    // Remember that an option was given, whatever its value: -p with the default percentage beside
    // -x is still a contradiction.
    bool folder_given = false, prefix_given = false, output_given = false, percent_given = false;
    bool keep_metadata = false, strip_metadata = false;
    int percent = Percentage{}.percent;
    Lengths lengths;
    // A size of --fit or --fill, or the first of --size, and the option that gave it.
    std::optional<SizeChoice> chosen_size;
    // Kept as typed, "-s" or "--size", since it is quoted in the messages about conflicts.
    std::string chosen_by;
    // Every --size, in order.
    std::vector<LabelledSize> listed_sizes;

    // getopt works on a C argument vector, which it reorders.
    std::vector<std::string> storage{"verkleinern"};
    // getopt starts at the second element, so a program name has to come first.
    storage.insert(storage.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // The pointers are taken only once storage is complete; adding a string later could move the
    // others and leave argv pointing at freed memory.
    for (std::string& argument : storage)
        argv.push_back(argument.data());
    // A C argument vector ends in a null pointer, which argc does not count.
    argv.push_back(nullptr);
    const int argc = static_cast<int>(storage.size());

    ::optind = 0;  // a fresh start, also for a second parse
    ::opterr = 0;
    for (;;) {
        // Reset in each round, because getopt_long writes the index only for a long option; a
        // stale one would make a short option look like a long one.
        int index = -1;
        const int code = ::getopt_long(argc, argv.data(), short_options, long_options, &index);
        if (code == -1)
            break;
        // optind already points past the argument that was refused, hence the step back.
        if (code == '?' || code == ':')
            refused(language, code, argv[static_cast<std::size_t>(::optind - 1)]);
        const std::string name = option_name(code, index >= 0);
        // optarg is null for an option without a value. The view points into storage, so whatever
        // is kept gets copied into a string.
        const std::string_view value = ::optarg != nullptr ? ::optarg : "";
        switch (code) {
        case 'r': settings.include_subfolders = true; break;
        case option_follow_links: settings.follow_links = true; break;
        case 't': settings.types = type_list(language, value); break;
        // --folder and --prefix share name_text and output_mode, so the later one overwrites the
        // earlier; the flags let the check after the loop refuse the pair.
        case option_folder:
            folder_given = true;
            settings.output_mode = OutputMode::new_folder;
            settings.name_text = std::string(value);
            break;
        case option_prefix:
            prefix_given = true;
            settings.output_mode = OutputMode::prefix;
            settings.name_text = std::string(value);
            break;
        case 'o':
            if (value.empty())
                usage(language, output_needs_folder_text(language, name));
            output_given = true;
            settings.output_mode = OutputMode::output_folder;
            settings.output_folder = std::string(value);
            break;
        case 'p':
            // Only one percent sign is taken off: "50%%" leaves "50%" and is refused.
            percent_given = true;
            // "50%" as the window writes it.
            percent = whole_number(language, name, value.ends_with('%') ? value.substr(0, value.size() - 1) : value,
                                   1, 99);
            break;
        case 'x':
            lengths.width = whole_number(language, name, value, 1, 32768);
            break;
        case 'y':
            lengths.height = whole_number(language, name, value, 1, 32768);
            break;
        case option_fit:
        case option_fill:
        case 's': {
            // --size may be given again for more results of each source; --fit and --fill stand alone.
            const bool again = code == 's' && !listed_sizes.empty();
            // The first size of any kind sets chosen_size, and only a second --size may follow it.
            // So --fit after --fit is told to be given once, and --fit beside --size, in either
            // order, is refused as a pair.
            if (chosen_size && !again && chosen_by == name)
                usage(language, size_given_once_text(language, name));
            if (chosen_size && !again)
                usage(language, not_with_text(language, chosen_by, {name}));
            const SizeChoice size = size_value(language, name, value,
                                               code == 's' ? SizeKind::percent : code == option_fit ? SizeKind::fit : SizeKind::fill);
            if (code == 's') {
                // The label is made from the parsed size rather than the typed text, so two
                // spellings with the same label count as one size.
                const std::string label = size_label(size_geometry_of(size));
                // Two results of one size would take one name.
                if (std::ranges::any_of(listed_sizes, [&](const LabelledSize& listed) { return listed.label == label; }))
                    usage(language, size_given_twice_text(language, name, value));
                listed_sizes.push_back({size, label});
            }
            // Further sizes only lengthen the list; chosen_size stays with the first.
            if (!again) {
                chosen_size = size;
                chosen_by = name;
            }
            break;
        }
        case option_name_pattern:
            try {
                check_name_pattern(value, language);
            } catch (const Error& refused) {
                // The option has no short letter, so its name can be written out here.
                usage(language, option_value_refused_text("--name", refused.what()));
            }
            settings.name_pattern = std::string(value);
            break;
        // The lower bound of 1 makes the conversion to unsigned harmless.
        case 'j': settings.jobs = static_cast<unsigned>(whole_number(language, name, value, 1, 256)); break;
        case option_fast: settings.fast = true; break;
        case option_max_megapixels:
            settings.max_megapixels = static_cast<unsigned>(whole_number(language, name, value, 1, 1'000'000));
            break;
        case option_max_animation_megapixels:
            settings.max_animation_megapixels =
                static_cast<unsigned>(whole_number(language, name, value, 1, 1'000'000));
            break;
        case option_lang:
            if (value == "de")
                language = Language::german;
            else if (value == "en")
                language = Language::english;
            else
                usage(language, language_refused_text(language, value));
            break;
        case option_auto_orient: settings.auto_orient = true; break;
        // Both metadata options wait in locals, because their conflict can only be judged once
        // everything has been read.
        case option_keep_metadata: keep_metadata = true; break;
        case option_strip: strip_metadata = true; break;
        case option_only_shrink: settings.only_shrink = true; break;
        case option_keep_going: settings.keep_going = true; break;
        case option_keep_times: settings.keep_times = true; break;
        case option_update: settings.update = true; break;
        case option_replace: settings.replace = true; break;
        case option_overwrite: settings.overwrite = true; break;
        case option_to: {
            // Every name --types knows (jpeg, heif): the results take the row's own extension.
            const std::optional<std::size_t> row = format_named(format_table(), value);
            // A type that can be read but not written is known to the table, yet is refused as a
            // result format.
            if (!row || !format_table()[*row].holds.written)
                usage(language, result_format_refused_text(language, result_format_names(), value));
            settings.result_format = std::string(format_table()[*row].name);
            break;
        }
        case option_keep_transparency: settings.keep_transparency = true; break;
        case option_quality: settings.quality = whole_number(language, name, value, 1, 100); break;
        case option_max_size: settings.max_size = byte_count(language, name, value); break;
        case option_files_from:
            if (value.empty())
                usage(language, files_from_needs_file_text(language));
            options.files_from = std::string(value);
            break;
        case '0': options.null_separated = true; break;
        case 'q': options.quiet = true; break;
        case 'h': options.help = true; break;
        case option_version: options.version = true; break;
        // Reached by an option that stands in the table but has no case of its own.
        default: usage(language, unknown_option_text(language, name));
        }
    }

    // getopt has moved the arguments that are no options to the end, and optind names the first of
    // them. What follows a bare "--" is among them too, even if it starts with a dash.
    for (int i = ::optind; i < argc; ++i) {
        std::string path = argv[static_cast<std::size_t>(i)];
        // An empty operand, often an unset shell variable in quotes, is refused here instead of
        // being passed on as a path.
        if (path.empty())
            usage(language, empty_path_text(language));
        settings.sources.push_back(std::move(path));
    }

    // Each source has one result, in its place, by its own name.
    if (settings.replace && listed_sizes.size() > 1)
        usage(language, replace_with_several_sizes_text(language));
    if (settings.replace && !settings.name_pattern.empty())
        usage(language, not_with_text(language, "--replace", {"--name"}));
    // Which results are there already is known before anything is decoded; their sizes are not.
    if (settings.update && names_result_size(settings.name_pattern))
        usage(language, update_with_result_size_text(language));
    if (settings.replace && settings.update)
        usage(language, not_with_text(language, "--replace", {"--update"}));
    // A result in its source's place never takes another file's name.
    if (settings.replace && settings.overwrite)
        usage(language, not_with_text(language, "--replace", {"--overwrite"}));
    if (settings.replace && (folder_given || prefix_given))
        usage(language, not_with_text(language, "--replace", {"--folder", "--prefix"}));
    // One place for the results: the output folder, or beside each source.
    if (output_given && (folder_given || prefix_given || settings.replace))
        usage(language, not_with_text(language, "--output", {"--folder", "--prefix", "--replace"}));
    if (folder_given && prefix_given)
        usage(language, folder_with_prefix_text(language));
    // One of the two lengths is enough to choose fixed sizes.
    const bool fixed_size = lengths.width || lengths.height;
    if (percent_given && fixed_size)
        usage(language, not_with_text(language, "--percent", {"--width", "--height"}));
    // chosen_by is whichever of --size, --fit and --fill was used, so one check serves all three.
    if (chosen_size && (percent_given || fixed_size))
        usage(language, not_with_text(language, chosen_by, {"--percent", "--width", "--height"}));
    if (keep_metadata && strip_metadata)
        usage(language, keep_metadata_with_strip_text(language));
    if (options.null_separated && !options.files_from)
        usage(language, null_without_files_from_text(language));
    // With --files-from the sources stay empty, so that the caller can tell a list without paths
    // from a command line without any.
    if (settings.sources.empty() && !options.files_from)
        settings.sources.push_back(".");
    // A single --size travels in settings.size alone. With two or more, settings.size holds the
    // first and sizes holds them all, the first included.
    if (listed_sizes.size() > 1)
        settings.sizes = std::move(listed_sizes);
    // The checks above let at most one way of giving a size through, so the order of these
    // branches decides nothing. With none given, percent still has its default.
    if (chosen_size)
        settings.size = *chosen_size;
    else if (fixed_size)
        settings.size = lengths;
    else
        settings.size = Percentage{percent};
    // Both flags at once were refused above; with neither, the policy is appearance.
    settings.metadata = strip_metadata  ? MetadataPolicy::none
                        : keep_metadata ? MetadataPolicy::all
                                        : MetadataPolicy::appearance;
    return options;
}

std::string help_text(Language language) { return std::string(verkleinern_help_text(language)); }

std::string version_text() { return verkleinern_version_text(FV_VERSION); }

}  // namespace fv::cli
