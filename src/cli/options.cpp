#include "cli/options.h"

#include "formats/format_table.h"
#include "run/name_pattern.h"
#include "run/size_geometry.h"

#include <algorithm>
#include <charconv>
#include <getopt.h>
#include <vector>

namespace fv::cli {

namespace {

// A text in the language of the messages so far: the locale's, or --lang's once it was read.
std::string say(Language language, std::string english, std::string german)
{
    return language == Language::german ? std::move(german) : std::move(english);
}

[[noreturn]] void usage(Language language, std::string text) { throw UsageError{std::move(text), language}; }

std::string quoted(std::string_view text)
{
    std::string in_quotes(1, '"');
    in_quotes.append(text);
    return in_quotes += '"';
}

int whole_number(Language language, std::string_view option, std::string_view text, int low, int high)
{
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    const std::string o(option), from = std::to_string(low), to = std::to_string(high);
    if (error != std::errc() || end != text.data() + text.size() || value < low || value > high)
        usage(language, say(language, o + " takes a whole number from " + from + " to " + to + ", not " + quoted(text),
                  o + " verlangt eine ganze Zahl von " + from + " bis " + to + ", nicht " + quoted(text)));
    return value;
}

// Bytes, or with K or M (1024 and 1024 × 1024) behind the number, as KB
// and MB too, in either case.
std::uint64_t byte_count(Language language, std::string_view option, std::string_view text)
{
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
    if (error != std::errc() || end != number.data() + number.size() || value == 0 || value > largest / unit)
        usage(language, say(language, std::string(option) + " takes a size in bytes, or with K or M (500K, 2M), not " + quoted(text),
                  std::string(option) + " verlangt eine Größe in Bytes oder mit K oder M (500K, 2M), nicht " +
                      quoted(text)));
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

// The result formats, "jpg, png, … or gif" (German "oder"), in the order they are offered.
std::string result_format_names(Language language)
{
    const std::vector<std::size_t> rows = result_formats(format_table());
    std::string names;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i > 0)
            names += i + 1 < rows.size() ? ", " : say(language, " or ", " oder ");
        names += format_table()[rows[i]].name;
    }
    return names;
}

// A size of --size, or of --fit and --fill, which take WIDTHxHEIGHT alone.
SizeChoice size_value(Language language, std::string_view option, std::string_view text, SizeKind box_kind)
{
    const bool box = box_kind != SizeKind::percent;
    try {
        SizeGeometry geometry = parse_size_geometry(text, language);
        if (box && geometry.kind != SizeKind::fit)
            throw Error(SizeGeometryFailure::not_a_size);
        if (box)
            geometry.kind = box_kind;
        return size_choice(geometry);
    } catch (const Error& refused) {
        const std::string o(option);
        if (!box)
            usage(language, o + ": " + refused.what());
        usage(language, say(language, o + " takes WIDTHxHEIGHT of 1..32768 pixels each, not " + quoted(text),
                            o + " verlangt BREITExHÖHE von je 1..32768 Pixeln, nicht " + quoted(text)));
    }
}

TypeSelection type_list(Language language, std::string_view text)
{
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
            usage(language, say(language, "--types takes \"all\" or a comma list of " + type_names() + ", not " + quoted(type),
                      "--types verlangt \"all\" oder eine Komma-Liste aus " + type_names() + ", nicht " + quoted(type)));
        types.choose(*row);
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    }
    return types;
}

// Every option's code: its short letter where it has one.
enum : int {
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
    const ::option* o = long_option(code);
    if (long_form && o != nullptr)
        return std::string("--") + o->name;
    return std::string{'-', static_cast<char>(code)};
}

// Why getopt refused the argument it stopped at.
[[noreturn]] void refused(Language language, int result, const char* argument)
{
    const std::string_view typed = argument != nullptr ? argument : "";
    const bool long_form = typed.starts_with("--");
    if (result == ':')
        usage(language, option_name(::optopt, long_form) + say(language, " needs a value", " braucht einen Wert"));
    if (::optopt != 0 && long_option(::optopt) != nullptr && long_form)
        usage(language, option_name(::optopt, true) + say(language, " takes no value", " nimmt keinen Wert"));
    if (::optopt != 0)
        usage(language, say(language, "unknown option ", "unbekannte Option ") + option_name(::optopt, false));
    const std::string_view name = long_form ? typed.substr(2, typed.find('=') - 2) : std::string_view();
    int matches = 0;
    for (const ::option* o = long_options; o->name != nullptr; ++o)
        matches += std::string_view(o->name).starts_with(name) ? 1 : 0;
    if (!name.empty() && matches > 1)
        usage(language, say(language, "option --" + std::string(name) + " is ambiguous", "Option --" + std::string(name) + " ist mehrdeutig"));
    usage(language, say(language, "unknown option ", "unbekannte Option ") + std::string(typed));
}

}  // namespace

Options parse_options(std::span<const std::string_view> arguments, Language default_language)
{
    Options options;
    RunSettings& settings = options.settings;
    // The language of the messages so far, also of a usage error.
    Language& language = settings.language;
    language = default_language;
    bool folder_given = false, prefix_given = false, output_given = false, percent_given = false;
    bool keep_metadata = false, strip_metadata = false;
    int percent = Percentage{}.percent;
    Lengths lengths;
    // A size of --fit or --fill, or the first of --size, and the option that gave it.
    std::optional<SizeChoice> chosen_size;
    std::string chosen_by;
    // Every --size, in order.
    std::vector<LabelledSize> listed_sizes;

    // getopt works on a C argument vector, which it reorders.
    std::vector<std::string> storage{"verkleinern"};
    storage.insert(storage.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : storage)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    const int argc = static_cast<int>(storage.size());

    ::optind = 0;  // a fresh start, also for a second parse
    ::opterr = 0;
    for (;;) {
        int index = -1;
        const int code = ::getopt_long(argc, argv.data(), short_options, long_options, &index);
        if (code == -1)
            break;
        if (code == '?' || code == ':')
            refused(language, code, argv[static_cast<std::size_t>(::optind - 1)]);
        const std::string name = option_name(code, index >= 0);
        const std::string_view value = ::optarg != nullptr ? ::optarg : "";
        switch (code) {
        case 'r': settings.include_subfolders = true; break;
        case option_follow_links: settings.follow_links = true; break;
        case 't': settings.types = type_list(language, value); break;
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
                usage(language, say(language, name + " needs a folder", name + " braucht einen Ordner"));
            output_given = true;
            settings.output_mode = OutputMode::output_folder;
            settings.output_folder = std::string(value);
            break;
        case 'p':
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
            if (chosen_size && !again && chosen_by == name)
                usage(language, say(language, name + " can be given only once", name + " geht nur einmal"));
            if (chosen_size && !again)
                usage(language, say(language, chosen_by + " cannot be used with " + name, chosen_by + " geht nicht mit " + name));
            const SizeChoice size = size_value(language, name, value,
                                               code == 's' ? SizeKind::percent : code == option_fit ? SizeKind::fit : SizeKind::fill);
            if (code == 's') {
                const std::string label = size_label(size_geometry_of(size));
                // Two results of one size would take one name.
                if (std::ranges::any_of(listed_sizes, [&](const LabelledSize& listed) { return listed.label == label; }))
                    usage(language, say(language, name + " " + quoted(value) + " is given twice",
                                        name + " " + quoted(value) + " steht zweimal da"));
                listed_sizes.push_back({size, label});
            }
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
                usage(language, std::string("--name: ") + refused.what());
            }
            settings.name_pattern = std::string(value);
            break;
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
                usage(language, say(language, "--lang takes de or en, not ", "--lang verlangt de oder en, nicht ") + quoted(value));
            break;
        case option_auto_orient: settings.auto_orient = true; break;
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
            if (!row || !format_table()[*row].holds.written)
                usage(language, say(language, "--to takes ", "--to verlangt ") + result_format_names(language) +
                                    say(language, ", not ", ", nicht ") + quoted(value));
            settings.result_format = std::string(format_table()[*row].name);
            break;
        }
        case option_keep_transparency: settings.keep_transparency = true; break;
        case option_quality: settings.quality = whole_number(language, name, value, 1, 100); break;
        case option_max_size: settings.max_size = byte_count(language, name, value); break;
        case option_files_from:
            if (value.empty())
                usage(language, say(language, "--files-from needs a file name, or - for standard input",
                          "--files-from braucht einen Dateinamen oder - für die Standardeingabe"));
            options.files_from = std::string(value);
            break;
        case '0': options.null_separated = true; break;
        case 'q': options.quiet = true; break;
        case 'h': options.help = true; break;
        case option_version: options.version = true; break;
        default: usage(language, say(language, "unknown option ", "unbekannte Option ") + name);
        }
    }

    for (int i = ::optind; i < argc; ++i) {
        std::string path = argv[static_cast<std::size_t>(i)];
        if (path.empty())
            usage(language, say(language, "an empty path was given", "ein leerer Pfad wurde angegeben"));
        settings.sources.push_back(std::move(path));
    }

    // Each source has one result, in its place, by its own name.
    if (settings.replace && listed_sizes.size() > 1)
        usage(language, say(language, "--replace cannot be used with several sizes", "--replace geht nicht mit mehreren Größen"));
    if (settings.replace && !settings.name_pattern.empty())
        usage(language, say(language, "--replace cannot be used with --name", "--replace geht nicht mit --name"));
    // Which results are there already is known before anything is decoded; their sizes are not.
    if (settings.update && names_result_size(settings.name_pattern))
        usage(language, say(language, "--update cannot be used with {width} or {height} in --name",
                            "--update geht nicht mit {width} oder {height} in --name"));
    if (settings.replace && settings.update)
        usage(language, say(language, "--replace cannot be used with --update", "--replace geht nicht mit --update"));
    // A result in its source's place never takes another file's name.
    if (settings.replace && settings.overwrite)
        usage(language, say(language, "--replace cannot be used with --overwrite", "--replace geht nicht mit --overwrite"));
    if (settings.replace && (folder_given || prefix_given))
        usage(language, say(language, "--replace cannot be used with --folder or --prefix",
                  "--replace geht nicht mit --folder oder --prefix"));
    // One place for the results: the output folder, or beside each source.
    if (output_given && (folder_given || prefix_given || settings.replace))
        usage(language, say(language, "--output cannot be used with --folder, --prefix or --replace",
                            "--output geht nicht mit --folder, --prefix oder --replace"));
    if (folder_given && prefix_given)
        usage(language, say(language, "--folder and --prefix cannot be used together", "--folder und --prefix gehen nicht zusammen"));
    const bool fixed_size = lengths.width || lengths.height;
    if (percent_given && fixed_size)
        usage(language, say(language, "--percent cannot be used with --width or --height", "--percent geht nicht mit --width oder --height"));
    if (chosen_size && (percent_given || fixed_size))
        usage(language, say(language, chosen_by + " cannot be used with --percent, --width or --height",
                            chosen_by + " geht nicht mit --percent, --width oder --height"));
    if (keep_metadata && strip_metadata)
        usage(language, say(language, "--keep-metadata and --strip cannot be used together",
                  "--keep-metadata und --strip gehen nicht zusammen"));
    if (options.null_separated && !options.files_from)
        usage(language, say(language, "-0 only goes with --files-from", "-0 geht nur mit --files-from"));
    if (settings.sources.empty() && !options.files_from)
        settings.sources.push_back(".");
    if (listed_sizes.size() > 1)
        settings.sizes = std::move(listed_sizes);
    if (chosen_size)
        settings.size = *chosen_size;
    else if (fixed_size)
        settings.size = lengths;
    else
        settings.size = Percentage{percent};
    settings.metadata = strip_metadata  ? MetadataPolicy::none
                        : keep_metadata ? MetadataPolicy::all
                                        : MetadataPolicy::appearance;
    return options;
}

std::string help_text(Language language)
{
    if (language == Language::german)
        return R"(Aufruf: verkleinern [OPTIONEN] [PFAD...]

Verkleinert die genannten Bilder und alle Bilder der genannten Ordner
(ohne Angabe: der aktuelle Ordner) in der angegebenen Reihenfolge und
schreibt jedes Ergebnis im Format seines Originals (JPEG, PNG, GIF, BMP,
HEIC/HEIF, AVIF, WebP, JPEG XL) oder in dem, das --to nennt. Eine genannte
Datei wird verkleinert, was --types auch sagt; ein Ordner wird nach den
gewählten Typen durchsucht. Eine Datei wird nach ihrem Inhalt gelesen, nicht
nach ihrer Endung. Ein Ergebnis behält Orientierung und Farbprofil seines
Originals.

Optionen:
  -r, --subfolders        Unterordner einbeziehen; einer, der eine symbolische
                          Verknüpfung ist, und der Papierkorb bleiben außen vor
                            verkleinern -r ~/Bilder
      --follow-links      mit -r auch Unterordner durchsuchen, die
                          symbolische Verknüpfungen sind (ein genannter Ordner
                          wird immer genommen, wohin er führt)
                            verkleinern -r --follow-links ~/Bilder
  -t, --types LISTE       "all" (Vorgabe) oder eine Komma-Liste aus jpg, png,
                          gif, bmp, heic (HEIC und HEIF), avif, webp, jxl
                            verkleinern -t jpg,heic ~/Bilder
      --folder NAME       Ergebnisse in einen neuen Ordner NAME neben jedem
                          Bild schreiben (Vorgabe, mit NAME "Neu")
                            verkleinern --folder klein ~/Bilder
      --prefix TEXT       Ergebnisse neben jedes Bild als TEXT_Name schreiben
                            verkleinern --prefix klein ~/Bilder
  -o, --output ORDNER     Ergebnisse in ORDNER schreiben (mit seinen Eltern
                          angelegt, wo er fehlt), darunter der Baum der
                          Originale ab dem tiefsten Ordner, der alle
                          genannten enthält; ORDNER selbst wird nie
                          durchsucht; nicht mit --folder, --prefix, --replace
                            verkleinern -r -o ~/klein ~/Bilder
  -p, --percent N         auf N Prozent der Größe verkleinern, 1..99
                          (Vorgabe 50; auch 50%)
                            verkleinern -p 25 ~/Bilder
  -x, --width N           feste Breite von 1..32768 Pixeln, wie das Bild zu
                          sehen ist; allein behält die Höhe das
                          Seitenverhältnis
                            verkleinern -x 800 ~/Bilder
  -y, --height N          feste Höhe von 1..32768 Pixeln; allein behält die
                          Breite das Seitenverhältnis; mit -x wird das Bild
                          auf genau N mal M gestreckt
                            verkleinern -x 800 -y 600 ~/Bilder
      --fit BxH           die größte Größe innerhalb B mal H, wie das Bild zu
                          sehen ist, mit seinem Seitenverhältnis: 1920x1920
                          ist "lange Seite 1920" für Hoch- und Querformat
                            verkleinern --fit 1920x1920 ~/Bilder
      --fill BxH          B mal H mit dem Seitenverhältnis ganz bedecken und
                          um die Mitte auf genau B mal H beschneiden
                            verkleinern --fill 1080x1080 ~/Bilder
  -s, --size GRÖSSE       eine Größe, wie man sie schreibt: 50%, 800x (Breite),
                          x600 (Höhe), 1920x1080 (--fit), 1080x1080^ (--fill)
                          oder 640x480! (gestreckt); mehrmals gegeben, ein
                          Ergebnis je Größe aus einmal gelesenem Bild
                            verkleinern -s 1920x1920 -s 320x320^ ~/Bilder
      --name MUSTER       Name der Ergebnisse aus {name} (Name des Bildes
                          ohne Endung), {ext}, {width}, {height} (Größe des
                          Ergebnisses) und {size} (50%: 50pct, ^: fill,
                          !: exact); Vorgabe {name}, mit mehreren Größen
                          {name}-{size}
                            verkleinern -s 800x --name '{name}_{width}px' ~/Bilder
      --to FORMAT         jedes Ergebnis als jpg, png, webp, avif, heic, jxl,
                          bmp oder gif schreiben, mit dieser Endung (auch
                          jpeg, heif und jeder Name, den --types kennt)
                            verkleinern --to jpg ~/Bilder/iPhone
      --keep-transparency Transparenz in Ergebnissen behalten, deren Format
                          sie kennt (PNG, WebP, AVIF, HEIC, JPEG XL); ohne sie
                          und in JPEG, BMP und GIF werden transparente Pixel
                          auf Weiß gelegt
                            verkleinern --keep-transparency ~/Logos
      --quality N         Qualität verlustbehafteter Ergebnisse, 1..100
                          (Vorgabe 90): die Skala von JPEG, umgerechnet für
                          WebP, AVIF, HEIC und JPEG XL; PNG, GIF und BMP sind
                          verlustfrei und davon unberührt
                            verkleinern --quality 80 ~/Bilder
      --max-size GRÖSSE   die meisten Bytes, die ein Ergebnis haben darf (500K,
                          2M, 500KB, 2MB oder Bytes; K = 1024): ein verlustbehaftetes
                          Ergebnis bekommt die höchste Qualität bis --quality,
                          deren Datei passt; ein Ergebnis, das nicht passen
                          kann, verlustfreie eingeschlossen, schlägt fehl
                            verkleinern -x 1600 --max-size 500K ~/Upload
      --only-shrink       eine Breite oder Höhe größer als die des Bildes
                          lässt das Bild in seiner Größe, ebenso ein Bild,
                          das schon in die Box von --fit oder --fill passt
                            verkleinern --only-shrink -x 1600 ~/Bilder
      --auto-orient       jedes Foto nach seiner EXIF-Orientierung
                          aufrichten, auch wo sein Ergebnis die Markierung
                          behalten könnte
                            verkleinern --auto-orient -x 800 ~/Bilder
      --keep-metadata     auch EXIF (ohne Vorschaubild), XMP und Kommentare
                          behalten; EXIF kann den Aufnahmeort enthalten
                            verkleinern --keep-metadata ~/Bilder
      --strip             nichts als die Pixel behalten, aufgerichtet und
                          in sRGB
                            verkleinern --strip ~/Bilder
      --keep-times        jedem Ergebnis die Änderungszeit seines Originals
                          geben
                            verkleinern --keep-times ~/Bilder
      --update            ein Bild überspringen, dessen Ergebnis existiert und
                          nicht älter ist als das Bild, so dass ein
                          wiederholter oder abgebrochener Lauf über eine große
                          Sammlung nur tut, was fehlt
                            verkleinern -r --update ~/Bilder
      --replace           jedes Ergebnis an die Stelle seines Originals
                          setzen; das Original geht in den Papierkorb, aus
                          dem der Dateimanager es wiederherstellt (nicht mit
                          --update, --folder, --prefix, --name oder mehreren
                          Größen)
                            verkleinern --replace --to jpg ~/Bilder/Handy
      --overwrite         ein Ergebnis darf jede Datei seines Namens ersetzen,
                          nicht nur ein früheres Ergebnis (nicht mit
                          --replace)
                            verkleinern --overwrite --prefix klein ~/Bilder
      --files-from DATEI  auch die Pfade aus DATEI bearbeiten, einer je Zeile
                          ("-" liest die Standardeingabe); eine leere Liste
                          nennt keine Dateien
                            find ~/Bilder -name '*.jpg' | verkleinern --files-from -
  -0, --null              die Liste von --files-from ist durch NUL-Bytes
                          getrennt
                            find ~/Bilder -print0 | verkleinern -0 --files-from -
      --keep-going        eine Datei, die fehlschlägt, überspringen,
                          weitermachen und die Fehler am Ende auflisten
                            verkleinern -r --keep-going ~/Bilder
  -j, --jobs N            an N Dateien zugleich arbeiten (Vorgabe: eine je
                          Kern); die Ergebnisse sind für jedes N gleich
                            verkleinern -j 1 ~/Bilder
      --fast              JPEGs auf 1/2, 1/4 oder 1/8 ihrer Größe dekodieren,
                          wo das noch die doppelte Ergebnisgröße lässt:
                          schneller für kleine Ergebnisse, ganz leicht anders
                            verkleinern --fast -x 1200 ~/Bilder
      --max-megapixels N  Bilder ablehnen, die mit ihren Ergebnissen mehr
                          als N Megapixel brauchen, und die Bilder in Arbeit
                          zusammen darunter halten (Vorgabe 400), damit eine
                          kleine beschädigte Datei den Rechner nicht lahmlegt
                            verkleinern --max-megapixels 100 ~/Bilder
      --max-animation-megapixels N
                          Animationen ablehnen, deren Bilder zusammen mehr als
                          N Megapixel haben (Bilder × Fläche, Vorgabe 4000)
                            verkleinern --max-animation-megapixels 500 ~/Bilder
      --lang de|en        Sprache der Meldungen (Vorgabe: aus der Locale,
                          LANGUAGE eingeschlossen)
                            verkleinern --lang en ~/Bilder
  -q, --quiet             keine Fortschrittsanzeige
  -h, --help              dieser Text
      --version           die Version des Programms

Kurze Optionen lassen sich zusammenfassen (-rq, -p50), lange nehmen "="
(--percent=50) und dürfen gekürzt werden, solange sie eindeutig bleiben
(--perc 50); "--" beendet die Optionen.

Rückgabewert: 0, wenn jedes Bild verkleinert wurde (oder mit --update schon
aktuell war), 1, wenn kein Bild passte, eine Datei fehlschlug (vorher
geschriebene Ergebnisse bleiben; mit --keep-going nachdem die anderen fertig
sind) oder die Ausgabe nicht geschrieben werden konnte, 2 für eine falsche
Befehlszeile oder einen Pfad, den es nicht gibt.
)";
    return R"(Usage: verkleinern [OPTIONS] [PATH...]

Shrinks the images named and every image in the folders named (default: the
current folder), in the order given, and writes each result in the format of
its source (JPEG, PNG, GIF, BMP, HEIC/HEIF, AVIF, WebP, JPEG XL) or the one
--to names. A file named is resized whatever --types says; a folder is
searched for the types chosen. A file is read by what it holds, not by its
extension. A result keeps its source's orientation tag and colour profile.

Options:
  -r, --subfolders        include sub-folders; one that is a symbolic link,
                          and the trash, are left out
                            verkleinern -r ~/Bilder
      --follow-links      with -r, also search sub-folders that are symbolic
                          links (a folder named is always taken as what it
                          leads to)
                            verkleinern -r --follow-links ~/Bilder
  -t, --types LIST        "all" (default) or a comma list of jpg, png, gif,
                          bmp, heic (HEIC and HEIF), avif, webp, jxl
                            verkleinern -t jpg,heic ~/Bilder
      --folder NAME       write results into a new folder NAME beside each
                          image (the default, with NAME "Neu")
                            verkleinern --folder klein ~/Bilder
      --prefix TEXT       write results beside each image as TEXT_name
                            verkleinern --prefix klein ~/Bilder
  -o, --output FOLDER     write results into FOLDER (made with its parents
                          where missing), the originals' tree kept below it
                          from the deepest folder holding all those named;
                          FOLDER itself is never searched; not with --folder,
                          --prefix or --replace
                            verkleinern -r -o ~/klein ~/Bilder
  -p, --percent N         shrink to N percent of the size, 1..99 (default 50;
                          50% too)
                            verkleinern -p 25 ~/Bilder
  -x, --width N           fixed width of 1..32768 pixels, as the picture is
                          seen; alone, the height keeps the aspect ratio
                            verkleinern -x 800 ~/Bilder
  -y, --height N          fixed height of 1..32768 pixels; alone, the width
                          keeps the aspect ratio; with -x the picture is
                          stretched to exactly N by M
                            verkleinern -x 800 -y 600 ~/Bilder
      --fit WxH           the largest size inside W by H, as the picture is
                          seen, aspect ratio kept: 1920x1920 is "long side
                          1920" for portraits and landscapes alike
                            verkleinern --fit 1920x1920 ~/Bilder
      --fill WxH          cover W by H, aspect ratio kept, then cut to
                          exactly W by H around the centre
                            verkleinern --fill 1080x1080 ~/Bilder
  -s, --size SIZE         a size as written: 50%, 800x (width), x600
                          (height), 1920x1080 (--fit), 1080x1080^ (--fill) or
                          640x480! (stretch); given again, one result of
                          each size from one decode of the image
                            verkleinern -s 1920x1920 -s 320x320^ ~/Bilder
      --name PATTERN      results' names from {name} (the image's name
                          without extension), {ext}, {width}, {height} (the
                          result's size) and {size} (50%: 50pct, ^: fill,
                          !: exact); default {name}, with several sizes
                          {name}-{size}
                            verkleinern -s 800x --name '{name}_{width}px' ~/Bilder
      --to FORMAT         write every result as jpg, png, webp, avif, heic,
                          jxl, bmp or gif, with that extension (jpeg, heif
                          and every name --types knows too)
                            verkleinern --to jpg ~/Bilder/iPhone
      --keep-transparency keep transparency in results whose format holds it
                          (PNG, WebP, AVIF, HEIC, JPEG XL); without it, and
                          in JPEG, BMP and GIF results, transparent pixels
                          are laid over white
                            verkleinern --keep-transparency ~/Logos
      --quality N         quality of lossy results, 1..100 (default 90): JPEG's
                          own scale, mapped for WebP, AVIF, HEIC and JPEG XL;
                          PNG, GIF and BMP results are lossless and unaffected
                            verkleinern --quality 80 ~/Bilder
      --max-size SIZE     the most bytes a result may have (500K, 2M, 500KB,
                          2MB or bytes; K = 1024): a lossy result gets the highest
                          quality, up to --quality, whose file fits; a result
                          that cannot fit, lossless ones included, fails
                            verkleinern -x 1600 --max-size 500K ~/Upload
      --only-shrink       a width or height larger than the image's keeps
                          the image's size, and so does an image already
                          inside the box of --fit or --fill
                            verkleinern --only-shrink -x 1600 ~/Bilder
      --auto-orient       turn each photo upright by its EXIF orientation,
                          also where its result could keep the tag
                            verkleinern --auto-orient -x 800 ~/Bilder
      --keep-metadata     also keep EXIF (without its thumbnail), XMP and
                          comments; EXIF may hold where a photo was taken
                            verkleinern --keep-metadata ~/Bilder
      --strip             keep nothing but the pixels, turned upright and
                          in sRGB
                            verkleinern --strip ~/Bilder
      --keep-times        give each result its source's modification time
                            verkleinern --keep-times ~/Bilder
      --update            skip an image whose result exists and is not older
                          than the image, so a repeated or interrupted run
                          over a big library only does what is missing
                            verkleinern -r --update ~/Bilder
      --replace           put each result in its original's place; the
                          original goes to the trash, where the file manager
                          restores it from (not with --update, --folder,
                          --prefix, --name or several sizes)
                            verkleinern --replace --to jpg ~/Bilder/Handy
      --overwrite         a result may replace any file of its name, not
                          only an earlier result (not with --replace)
                            verkleinern --overwrite --prefix klein ~/Bilder
      --files-from FILE   also work on the paths listed in FILE, one a line
                          ("-" reads standard input); an empty list names
                          no files
                            find ~/Bilder -name '*.jpg' | verkleinern --files-from -
  -0, --null              the list of --files-from is separated by NUL bytes
                            find ~/Bilder -print0 | verkleinern -0 --files-from -
      --keep-going        skip a file that fails, go on, and list the
                          failures at the end
                            verkleinern -r --keep-going ~/Bilder
  -j, --jobs N            work on N files at once (default: one per core);
                          the results are the same for every N
                            verkleinern -j 1 ~/Bilder
      --fast              decode JPEGs at 1/2, 1/4 or 1/8 of their size where
                          that still leaves twice the result's size: faster
                          for small results, very slightly different
                            verkleinern --fast -x 1200 ~/Bilder
      --max-megapixels N  refuse pictures that take more than N megapixels
                          with their results, and keep the pictures in work
                          together below that (default 400), so that a small
                          damaged file cannot take the machine
                            verkleinern --max-megapixels 100 ~/Bilder
      --max-animation-megapixels N
                          refuse animations whose frames have more than N
                          megapixels together (frames × canvas, default 4000)
                            verkleinern --max-animation-megapixels 500 ~/Bilder
      --lang de|en        language of the messages (default: from the locale,
                          LANGUAGE included)
                            verkleinern --lang en ~/Bilder
  -q, --quiet             no progress output
  -h, --help              this text
      --version           the program's version

Short options combine (-rq, -p50), long ones take "=" (--percent=50) and
may be shortened while they stay unambiguous (--perc 50); "--" ends the
options.

Exit status: 0 when every image was resized (or, with --update, was up to
date), 1 when no image matched, a file failed (results written before stay;
with --keep-going, after the others were done) or the output could not be
written, 2 for a wrong command line or a path that does not exist.
)";
}

std::string version_text()
{
    std::string text = "verkleinern ";
    text += FV_VERSION;
    return text + "\n";
}

}  // namespace fv::cli
